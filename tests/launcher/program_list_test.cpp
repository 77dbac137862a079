/*
 * Tests how key X finds the program lines on the visible page, lets the user pick one and runs it,
 * and how a line is recognised as a program line. Keys are queued on a simulated machine first and
 * RunScript then plays them against a book, so a test's queue order is the order the reader gets.
 * When the queue is empty the reader is left waiting, and the checks look at the screen and the
 * recorded child runs at that point. On an unscrolled page line n stands on row n + 1.
 */
#include "launcher/program_list.h"

#include <gtest/gtest.h>

#include "support/fixture_builder.h"
#include "support/screen_assertions.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

// Exactly 80 characters, the full width of row 25, so the tests can compare it with the whole row.
constexpr char kPrompt[] =
    " Select program to execute with arrow keys, Press Enter or X to execute, or Esc ";
constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;

// Lines 2, 5 and 9 are program lines; 3 only mentions "[X", 4 is a drawing
// whose characters read "[X"; more program lines lie below the first screen.
std::vector<uint8_t> Book() {
  FixtureBuilder b;
  b.Title("Programs");
  b.Line("Intro");
  b.Line("[X:ONE]Run one");
  b.Line("Mentions [X:FAKE] further on");
  b.Line(Bytes({0, '[', 1, 'X', 1, '-', 10}));
  b.Line("[X -P:TWO]Run two");
  for (int i = 6; i <= 8; ++i) b.Line("Text " + std::to_string(i));
  b.Line("[X:THREE arg]Run three");
  for (int i = 10; i <= 40; ++i) b.Line("Text " + std::to_string(i));
  b.Line("[X:BELOW]Below the first screen");
  for (int i = 42; i <= 80; ++i) b.Line("Text " + std::to_string(i));
  return b.Build();
}

struct ProgramListTest : ::testing::Test {
  pc::SimulatedMachine m;
  ProgramListTest() : ProgramListTest(pc::VideoConfig()) {}
  explicit ProgramListTest(const pc::VideoConfig& video) : m(video) {
    for (const char* name : {"ONE", "TWO", "THREE", "BELOW", "FAKE"})
      m.AddProgram(std::string("C:\\BIN\\") + name + ".COM", {});
    m.SetEnv("PATH", "C:\\BIN");
  }
  std::vector<std::string> Ran() const {
    std::vector<std::string> names;
    for (const auto& run : m.ChildRuns()) names.push_back(run.path);
    return names;
  }
  // The row of every line whose 80 cells all have the bar colour.
  std::vector<int> BarRows(uint8_t bar) const {
    std::vector<int> rows;
    for (int row = 2; row <= 24; ++row)
      if (RowAttr(m, row, 1, 80) == bar) rows.push_back(row);
    return rows;
  }
};

TEST_F(ProgramListTest, NoProgramLineInTheWindowRunsNothingAndRedraws) {
  FixtureBuilder b;
  b.Title("Plain").NumberedLines(30).Line("[X:ONE]Far below");
  m.Key('x');
  Outcome out = RunScript(m, b.Build());
  ASSERT_FALSE(out.ended);
  EXPECT_TRUE(m.ChildRuns().empty());
  EXPECT_ROW(m, 2, "Line 1");
  EXPECT_NE(m.RowText(25), std::string(kPrompt));
  EXPECT_EQ(m.HandOvers(), 0);
}

TEST_F(ProgramListTest, ProgramLinesAboveTheWindowAreNotOffered) {
  // A page down shows lines 23 to 45: the only program line there is line 41.
  m.ExtendedKey(0x51);
  m.Key('X');
  m.Key(' ');  // the key after the run
  RunScript(m, Book());
  EXPECT_EQ(Ran(), std::vector<std::string>{"C:\\BIN\\BELOW.COM"});
}

TEST_F(ProgramListTest, OneProgramLineRunsAtOnce) {
  FixtureBuilder b;
  b.Title("One").NumberedLines(12).Line("[X:ONE]Only one").NumberedLines(5, "After ");
  m.Key('X');
  Outcome out = RunScript(m, b.Build());
  ASSERT_FALSE(out.ended);  // waiting at "Press any key to return to text viewer"
  EXPECT_EQ(Ran(), std::vector<std::string>{"C:\\BIN\\ONE.COM"});
  EXPECT_ROW(m, 25, Blanks(21) + "Press any key to return to text viewer");
}

TEST_F(ProgramListTest, SeveralShowThePromptAndHighlightTheFirst) {
  m.Key('X');
  Outcome out = RunScript(m, Book());
  ASSERT_FALSE(out.ended);
  EXPECT_EQ(m.RowText(25), kPrompt);
  EXPECT_EQ(RowAttr(m, 25, 1, 80), 0x4E);
  EXPECT_EQ(BarRows(0x30), std::vector<int>{3});  // line 2, row 3
  // The characters of the highlighted row stay as drawn.
  EXPECT_ROW(m, 3, "Run one");
  EXPECT_TRUE(m.ChildRuns().empty());
}

TEST_F(ProgramListTest, ArrowsStepWithWrapAround) {
  struct Case {
    std::vector<uint8_t> scans;
    int row;  // where the bar stands
  };
  const Case cases[] = {
      {{kDown}, 6},                // line 5
      {{kDown, kDown}, 10},        // line 9
      {{kDown, kDown, kDown}, 3},  // wraps to the first
      {{kUp}, 10},                 // wraps to the last
      {{kUp, kUp}, 6},
      {{kRight, kRight}, 10},
      {{kLeft}, 10},
      {{kDown, 0x47, 0x51}, 6},  // other extended keys do nothing
  };
  // A fresh machine for each case keeps queued keys and the bar's place from carrying over. The
  // bar stops at rows 3, 6 and 10. Down and Right go forward, Up and Left go back, so Up from row
  // 3 lands on row 10.
  for (const Case& c : cases) {
    pc::SimulatedMachine sm;
    sm.Key('X');
    for (uint8_t scan : c.scans) sm.ExtendedKey(scan);
    RunScript(sm, Book());
    std::vector<int> rows;
    for (int row = 2; row <= 24; ++row)
      if (RowAttr(sm, row, 1, 80) == 0x30) rows.push_back(row);
    EXPECT_EQ(rows, std::vector<int>{c.row}) << "after " << c.scans.size() << " keys";
  }
}

TEST_F(ProgramListTest, EnterXAndLowerCaseXRunTheHighlightedLine) {
  for (uint8_t key : {uint8_t{13}, uint8_t{'X'}, uint8_t{'x'}}) {
    pc::SimulatedMachine sm;
    sm.AddProgram("C:\\BIN\\TWO.COM", {});
    sm.SetEnv("PATH", "C:\\BIN");
    sm.Key('X');
    sm.ExtendedKey(kDown);
    sm.Key(key);
    RunScript(sm, Book());
    ASSERT_EQ(sm.ChildRuns().size(), 1u) << "key " << int(key);
    EXPECT_EQ(sm.ChildRuns()[0].path, "C:\\BIN\\TWO.COM");
  }
}

TEST_F(ProgramListTest, EscAndExtendedKeysWithTheEndCodesRunNothing) {
  // Keystroke takes the scan code first. The last three have character 0 and scan codes equal to
  // 'X' (88), Enter (13) and Esc (27): they close the prompt as those keys do, yet must not start
  // the program.
  const pc::ScriptedKey ends[] = {{pc::Keystroke(0, 27)},
                                  {pc::Keystroke(88, 0)},  // Shift-F5
                                  {pc::Keystroke(13, 0)},
                                  {pc::Keystroke(27, 0)}};
  for (const pc::ScriptedKey& end : ends) {
    pc::SimulatedMachine sm;
    sm.AddProgram("C:\\BIN\\ONE.COM", {});
    sm.SetEnv("PATH", "C:\\BIN");
    sm.Key('X');
    sm.ExtendedKey(kDown);
    sm.Script(end);
    Outcome out = RunScript(sm, Book());
    ASSERT_FALSE(out.ended);
    EXPECT_TRUE(sm.ChildRuns().empty()) << std::hex << end.keystroke;
    // The status line is back over the prompt, and the bar is gone.
    EXPECT_NE(sm.RowText(25), std::string(kPrompt));
    EXPECT_EQ(sm.RowText(25).substr(0, 3), " L:");
    for (int row = 2; row <= 24; ++row) EXPECT_NE(RowAttr(sm, row, 1, 80), 0x30) << "row " << row;
    EXPECT_ROW(sm, 6, "Run two");
  }
}

struct MonoProgramList : ProgramListTest {
  MonoProgramList() : ProgramListTest(Mono()) {}
};

TEST_F(MonoProgramList, PromptAndBarInBlackOnLightGrey) {
  m.Key('X');
  m.ExtendedKey(kDown);
  RunScript(m, Book());
  EXPECT_EQ(m.RowText(25), kPrompt);
  EXPECT_EQ(RowAttr(m, 25, 1, 80), 0x70);
  EXPECT_EQ(RowAttr(m, 6, 1, 80), 0x70);
  EXPECT_NE(RowAttr(m, 3, 1, 80), 0x70);
}

TEST_F(ProgramListTest, IsProgramLineLooksAtTheDecodedStartOnly) {
  StartReader(m, Book());
  Reader& r = app::ReaderOf(m);
  const std::pair<uint16_t, bool> cases[] = {{1, false},  {2, true},      {3, false}, {4, false},
                                             {5, true},   {9, true},      {41, true}, {80, false},
                                             {81, false}, {0xFFFF, false}};
  for (auto [line, want] : cases) EXPECT_EQ(launcher::IsProgramLine(r, line), want) << line;
}

}  // namespace
}  // namespace quire::testing
