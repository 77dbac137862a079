/*
 * Drives the reader's main loop with scripted keys on a simulated PC and checks the screen,
 * cursor, position and exit code that result. The keys are queued before the loop runs. A script
 * that holds no quitting key runs dry while the loop waits: RunScript then reports `ended` as
 * false, and a direct call of MainLoop throws OutOfKeys. The screen and the reader can be examined
 * after that as the last key left them. Expected numbers rest on a document of 100 lines and,
 * unless a test sets other rows, a screen of 25.
 */
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <functional>

#include "screen/video.h"
#include "support/fixture_builder.h"
#include "viewer/colour_schemes.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

std::vector<uint8_t> Hundred(uint8_t menuEntries = 0) {
  FixtureBuilder b;
  b.Title("Manual").NumberedLines(100);
  // The sections are given 1, 11, 21 and so on, ten apart, so the 100 lines have room for ten.
  for (int i = 0; i < menuEntries; ++i)
    b.Section(static_cast<uint16_t>(1 + 10 * i)).MenuEntry("Part");
  return b.Build();
}

TEST(MainLoop, QuitKeyEndsAtOnceAndGivesTheScreenBack) {
  for (uint8_t key : {uint8_t{'Q'}, uint8_t{'q'}}) {
    pc::SimulatedMachine m;
    // Differs from the 07h and 70h seen on the reader's status row, so finding 1Eh afterwards
    // shows that the old attribute came back.
    m.Pc().Con().SetAttr(0x1E);  // the attribute the console had before the reader
    m.Key(key);
    Outcome out = RunScript(m, Hundred());
    ASSERT_TRUE(out.ended) << "key " << key;
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(m.RowText(1), Blanks(80));
    EXPECT_EQ(RowAttr(m, 1, 1, 80), 0x1E);
    EXPECT_EQ(RowAttr(m, 25, 1, 80), 0x1E);
    EXPECT_EQ(m.Pc().Con().Attr(), 0x1E);
    EXPECT_EQ(m.Pc().Con().WhereX(), 1);
    EXPECT_EQ(m.Pc().Con().WhereY(), 1);
    EXPECT_FALSE(m.Pc().Video().CursorHidden());
    EXPECT_TRUE(m.Pc().Video().State().blink);
  }
}

TEST(MainLoop, ExitProceduresRunAtTheEnd) {
  pc::SimulatedMachine m;
  int runs = 0;
  m.Pc().AddExitProcedure([&] { ++runs; });
  m.Key('Q');
  EXPECT_EQ(RunScript(m, Hundred()).exitCode, 0);
  // Exactly one run: a procedure called twice on the way out would fail here too.
  EXPECT_EQ(runs, 1);
}

TEST(MainLoop, CtrlBreakAtAKeyEndsWith255ThroughTheExitProcedures) {
  pc::SimulatedMachine m;
  int runs = 0;
  m.Pc().AddExitProcedure([&] { ++runs; });
  // PgDn comes first, so the break meets a loop that has already handled a key.
  m.ExtendedKey(0x51);
  m.CtrlBreak();
  Outcome out = RunScript(m, Hundred());
  ASSERT_TRUE(out.ended);
  // 255 tells a break from the quit key, which gives 0.
  EXPECT_EQ(out.exitCode, 255);
  EXPECT_EQ(runs, 1);
}

TEST(MainLoop, EscAsksTheQuitQuestionWithoutASectionMenu) {
  // A single entry counts as no menu; the next test shows that two entries make one.
  for (uint8_t entries : {uint8_t{0}, uint8_t{1}}) {
    pc::SimulatedMachine m;
    m.Key(27);
    Outcome out = RunScript(m, Hundred(entries));
    ASSERT_FALSE(out.ended);
    // The question covers just the first 17 columns, which is why the 63 others are compared with
    // the old status row.
    EXPECT_EQ(Cols(m, 25, 1, 17), "  Quit? (Y/N) Y  ") << "entries " << int(entries);
    EXPECT_EQ(RowAttr(m, 25, 1, 17), 0x07);
    // The rest of the status row stays as it was.
    EXPECT_EQ(Cols(m, 25, 18, 80),
              ", PgUp/Dn,Hm,End, <F>ind, <R>epeat, " + Blanks(19) + " <Q>uit ");
    EXPECT_EQ(m.AttrAt(18, 25), 0x70);
    // Column 15 is the Y offered as the answer, so the cursor stands on it.
    EXPECT_EQ(m.Pc().Con().WhereX(), 15);
    EXPECT_EQ(m.Pc().Con().WhereY(), 25);
    EXPECT_FALSE(m.Pc().Video().CursorHidden());
  }
}

TEST(MainLoop, EscWithASectionMenuOpensItInsteadOfAsking) {
  pc::SimulatedMachine m;
  // Without this key the Esc would go to the open menu and not to the main loop.
  m.Key('C');  // leaves the menu that opened at start
  m.Key(27);
  ASSERT_FALSE(RunScript(m, Hundred(2)).ended);
  EXPECT_EQ(Cols(m, 25, 1, 21), "\xC0\xC4\xC4 Select with arrow");
}

struct QuitAnswer {
  const char* name;
  // Adds the answer's keys after the Esc that brings up the question.
  std::function<void(pc::SimulatedMachine&)> keys;
  bool ends;
};

TEST(MainLoop, QuitQuestionKeys) {
  // The scan codes 59h and 79h have the values of the characters Y and y, so those two extended
  // keys count as a yes. Keys that are neither yes nor no leave the question waiting; with nothing
  // after them the script runs dry and `ended` is false.
  const QuitAnswer cases[] = {
      {"Enter", [](auto& m) { m.Key(13); }, true},
      {"y", [](auto& m) { m.Key('y'); }, true},
      {"Y", [](auto& m) { m.Key('Y'); }, true},
      {"Shift-F6 (scan 59h)", [](auto& m) { m.ExtendedKey(0x59); }, true},
      {"Alt-2 (scan 79h)", [](auto& m) { m.ExtendedKey(0x79); }, true},
      {"other keys ignored, then y",
       [](auto& m) {
         // The q matters here: it quits from the main loop but is no answer to the question.
         m.Keys("xq1");
         m.ExtendedKey(0x48);
         m.Key('y');
       },
       true},
      {"n", [](auto& m) { m.Key('n'); }, false},
      {"Esc", [](auto& m) { m.Key(27); }, false},
      {"other keys only", [](auto& m) { m.Keys("xq"); }, false},
  };
  for (const QuitAnswer& c : cases) {
    // A new machine for each case, so no key or screen is left over from the one before.
    pc::SimulatedMachine m;
    m.Key(27);
    c.keys(m);
    Outcome out = RunScript(m, Hundred());
    EXPECT_EQ(out.ended, c.ends) << c.name;
    if (c.ends) {
      EXPECT_EQ(out.exitCode, 0) << c.name;
      // Row 25 held the question, so blanks there show that it went with the rest of the screen.
      EXPECT_EQ(m.RowText(25), Blanks(80)) << c.name;
    }
  }
}

TEST(MainLoop, NoAtTheQuitQuestionRedrawsTheStatusRow) {
  for (uint8_t answer : {uint8_t{'n'}, uint8_t{27}}) {
    pc::SimulatedMachine m;
    m.Key(27);
    m.Key(answer);
    ASSERT_FALSE(RunScript(m, Hundred()).ended);
    EXPECT_EQ(Cols(m, 25, 1, 14), " L:   23  23% ") << int(answer);
    EXPECT_EQ(RowAttr(m, 25, 1, 80), 0x70);
    EXPECT_TRUE(m.Pc().Video().CursorHidden());
    // The question made the cursor visible and used its own attribute; both must be back as they
    // were.
    EXPECT_EQ(m.Pc().Con().Attr(), 0x07);
  }
}

// After PgDn (TopLine 23) and two shifts right (LeftColumn 16), each key's effect.
struct KeyCase {
  const char* name;
  bool extended;
  // A scan code if `extended` is set, otherwise a character.
  uint8_t code;
  uint16_t topLine;
  uint8_t leftColumn;
};

TEST(MainLoop, KeyTablesByCodeAfterUpperCasing) {
  const KeyCase cases[] = {
      {"Up", true, 0x48, 22, 16},
      {"Alt-F1", true, 0x68, 22, 16},
      {"Down", true, 0x50, 24, 16},
      {"Alt-F9", true, 0x70, 24, 16},
      {"Space", false, ' ', 24, 16},
      {"Left", true, 0x4B, 23, 15},
      {"Alt-F4", true, 0x6B, 23, 15},
      {"Right", true, 0x4D, 23, 17},
      {"Alt-F6", true, 0x6D, 23, 17},
      {"Ctrl-Right", true, 0x74, 23, 24},
      {"Shift-F1", true, 0x54, 23, 24},
      {"Tab", false, 9, 23, 24},
      {"Ctrl-Left", true, 0x73, 23, 8},
      {"Del", true, 0x53, 23, 8},
      {"Shift-Tab", true, 0x0F, 23, 8},
      {"PgDn", true, 0x51, 45, 16},
      {"Alt-F10", true, 0x71, 45, 16},
      {"PgUp", true, 0x49, 1, 16},
      {"Alt-F2", true, 0x69, 1, 16},
      {"Home", true, 0x47, 1, 16},
      {"Ctrl-F10", true, 0x67, 1, 16},
      {"Ctrl-PgUp", true, 0x84, 1, 16},
      {"End", true, 0x4F, 78, 16},
      {"Alt-F8", true, 0x6F, 78, 16},
      {"Ctrl-PgDn", true, 0x76, 78, 16},
      {"Shift-F3", true, 0x56, 78, 16},
      {"plain G is no key", false, 'G', 23, 16},
      {"scan 35h is no key", true, 0x35, 23, 16},
  };
  for (const KeyCase& c : cases) {
    pc::SimulatedMachine m;
    m.ExtendedKey(0x51);
    // Two steps of 8 columns give the left column of 16.
    m.Key(9);
    m.Key(9);
    if (c.extended) {
      m.ExtendedKey(c.code);
    } else {
      m.Key(c.code);
    }
    ASSERT_FALSE(RunScript(m, Hundred()).ended) << c.name;
    Reader& r = app::ReaderOf(m);
    EXPECT_EQ(r.nav.topLine, c.topLine) << c.name;
    EXPECT_EQ(r.nav.leftColumn, c.leftColumn) << c.name;
  }
}

TEST(MainLoop, KeyTablesMapEachCodeOnce) {
  // Q ends the reader but is not in the table, so the loop must deal with it elsewhere.
  EXPECT_EQ(app::PlainKeyCommand('Q'), nullptr);
  EXPECT_EQ(app::ExtendedKeyCommand(0x44), nullptr);  // F10 became "M" before the tables
  EXPECT_NE(app::ExtendedKeyCommand(0x56), nullptr);
}

TEST(MainLoop, PositionIsRewrittenAfterAKeyThatDoesNothing) {
  pc::SimulatedMachine m2;
  m2.Key('Z');
  std::vector<uint8_t> image = Hundred();
  Reader& r = StartReader(m2, image);
  // Spoils the ten columns of the position, 4 to 13, so that the check below can pass only if the
  // loop writes them again.
  screen::WriteAt(r, 4, 25, 0x70, std::string_view("xxxxxxxxxx"));
  // Z is the only key, so the loop leaves by this exception when it asks for another.
  try {
    app::MainLoop(r);
  } catch (const pc::SimulatedMachine::OutOfKeys&) {
  }
  EXPECT_EQ(Cols(m2, 25, 4, 13), "   23  23%");
}

// Characters typed with Meta, as the host gives them (the Alt key in the scan
// byte): Alt keys in the key loop and in the questions, characters at the
// prompts, where one that code page 437 lacks rings the bell.
TEST(MainLoop, CharactersTypedWithMetaAreAltKeysWhereNoTextIsTyped) {
  // The high byte is the key's scan code, 2Eh for C and 17h for I; 82h is the e acute of code page
  // 437.
  constexpr uint16_t kATilde = pc::Keystroke(0x2E, pc::kNoCharacter), kEAcute = 0x1782;
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    // The default scheme expected afterwards: Alt-C steps from 0 to 1, and the other cases leave
    // it at 0.
    uint8_t scheme;
    int bells;
    std::string searchText;
  } cases[] = {
      {"a tilde in the key loop is Alt-C", {kATilde}, 1, 0, ""},
      {"e acute in the key loop is Alt-I, which does nothing", {kEAcute}, 0, 0, ""},
      {"at the find prompt e acute is typed and a tilde rings; the scope question ignores both",
       {'F', kEAcute, kATilde, 13, kATilde, kEAcute, 13},
       0,
       1,
       "\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::SimulatedMachine m;
    // Values below 100h, such as 'F' and 13, are characters and get the scan code 0; the others
    // are whole keystrokes already.
    for (uint16_t key : c.keys)
      m.Script({key < 0x100 ? pc::Keystroke(0, static_cast<uint8_t>(key)) : key});
    ASSERT_FALSE(RunScript(m, Hundred()).ended);
    Reader& r = app::ReaderOf(m);
    EXPECT_EQ(r.record().DefaultScheme(), c.scheme);
    // Checks the top row's colour as well as the record, since the new scheme must be on the
    // screen at once.
    EXPECT_EQ(RowAttr(m, 1, 1, 80), viewer::SchemeColours(r, c.scheme, true).bar);
    EXPECT_EQ(m.Bells(), c.bells);
    EXPECT_EQ(std::string(r.search.searchText.view()), c.searchText);
    // No line of the document holds the text typed, so the search leaves the page where it was.
    EXPECT_EQ(r.nav.topLine, 1);
  }
}

TEST(MainLoop, F10AndMWithoutAMenuAndEnterWithoutSearchTextDoNothing) {
  pc::SimulatedMachine m;
  // 44h is F10, which acts as M; with one entry there is no menu for either to open.
  m.ExtendedKey(0x44);
  m.Key('m');
  m.Key(13);
  m.Key(0x0C);
  // The r asks for a repeat, which has no search text to work with here.
  m.Keys("rptx");
  ASSERT_FALSE(RunScript(m, Hundred(1)).ended);
  Reader& r = app::ReaderOf(m);
  EXPECT_EQ(r.nav.topLine, 1);
  EXPECT_EQ(Cols(m, 2, 1, 6), "Line 1");
  EXPECT_EQ(Cols(m, 25, 1, 14), " L:   23  23% ");
}

}  // namespace
}  // namespace quire::testing

namespace quire::testing {
namespace {

// A terminal resized while the reader waits: the loop takes up the new rows
// before the next key, with the frame rows and the page drawn for them.
TEST(MainLoop, TakesUpANewRowCountWhileWaiting) {
  struct Case {
    uint8_t from, to;
  };
  // Covers growing, shrinking and the middle size, since rows must be both filled and given up.
  for (Case c : {Case{25, 50}, Case{50, 25}, Case{25, 43}}) {
    pc::SimulatedMachine m(Video(pc::Adapter::Vga, true, 3, c.from));
    Reader& r = StartReader(m, Hundred());
    // Changed after the reader has set itself up for `from`, so only the loop can notice the new
    // count.
    m.Pc().Video().SetRows(c.to);
    // Lets MainLoop return by itself, so no exception needs catching; the page is still on the
    // screen for the checks.
    m.Key('Q');
    app::MainLoop(r);
    EXPECT_EQ(r.core.screenRows, c.to) << int(c.from) << " -> " << int(c.to);
    EXPECT_EQ(Cols(m, c.to, 1, 4), " L: ") << int(c.to);
    std::string lastLine = "Line " + std::to_string(c.to - 2);
    EXPECT_EQ(Cols(m, c.to - 1, 1, static_cast<int>(lastLine.size())), lastLine) << int(c.to);
    // The console's window must follow too, or text written through it would keep to the old
    // height.
    EXPECT_EQ(m.Pc().Con().State().windowBottom, c.to);
  }
}

}  // namespace
}  // namespace quire::testing
