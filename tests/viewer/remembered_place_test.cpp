/*
 * Checks that the reader's place, which is the top line, the left column and the bookmark, is
 * written to a state file at the end and taken up when the same book is started again. A test
 * plays two sessions by handing the state files of one simulated machine to the next. The file
 * name and its text both carry an identity computed from the book's bytes, so FileOf and PlaceText
 * give the expected name and content. The option and the files must be set before the reader
 * starts.
 */
#include "viewer/remembered_place.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "screen/keyboard.h"
#include "support/fixture_builder.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

using screen::scan::kPgDn;
using screen::scan::kRight;
using viewer::Place;

constexpr uint8_t kCtrlS = 0x13;

std::vector<uint8_t> Book(int lines = 200, std::string_view prefix = "Line ") {
  FixtureBuilder b;
  b.Title("Book").NumberedLines(lines, prefix);
  return b.Build();
}

std::string FileOf(const std::vector<uint8_t>& image) {
  return viewer::PlaceFileName(viewer::BookIdentity(image));
}

// Text and attributes are joined per row, so comparing two screens also catches a difference in
// colour alone.
std::vector<std::string> Screen(const pc::SimulatedMachine& m) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) rows.push_back(m.RowText(row) + m.RowAttrs(row));
  return rows;
}

using Files = std::map<std::string, std::string>;

// A machine that remembers places, with the given state files.
struct Remembering : pc::SimulatedMachine {
  // Files put in here do not count as writes, so a test can still expect StateFileWrites to be 0.
  explicit Remembering(const Files& files = {}) {
    Pc().Opts().rememberPlace = true;
    for (const auto& [name, text] : files) SetStateFile(name, text);
  }
};

// Two PgDn, two columns right, the bookmark, two more PgDn: lines 89 to 111,
// shifted by two, the bookmark at line 45.
void Read(pc::SimulatedMachine& m) {
  // A PgDn moves 22 lines: 1, 23, 45, where the bookmark is set, then 67 and 89. The bookmark thus
  // differs from the final place in its line but shares column 2.
  m.ExtendedKey(kPgDn);
  m.ExtendedKey(kPgDn);
  m.ExtendedKey(kRight);
  m.ExtendedKey(kRight);
  m.Key('S');
  m.ExtendedKey(kPgDn);
  m.ExtendedKey(kPgDn);
}

TEST(RememberedPlace, RoundTripShowsTheSamePageAndKeepsTheBookmark) {
  const auto image = Book();
  Remembering first;
  Read(first);
  ASSERT_FALSE(RunScript(first, image).ended);
  // The script ran out while the program waited for a key, so the page is still up. It must be
  // copied before the exit procedures run, because the end gives the screen back.
  const auto seen = Screen(first);
  first.Pc().RunExitProcedures();  // the end, as after Q
  ASSERT_EQ(first.StateFiles().size(), 1u);
  const std::string& text = first.StateFiles().at(FileOf(image));
  EXPECT_EQ(text, viewer::PlaceText(viewer::BookIdentity(image), Place{89, 2, {45, 2}}));

  Remembering second(Files{{FileOf(image), text}});
  Reader& r = StartReader(second, image);
  EXPECT_EQ(Screen(second), seen);
  EXPECT_EQ(r.nav.topLine, 89);
  EXPECT_EQ(r.nav.leftColumn, 2);
  second.Key(kCtrlS);
  // The loop handles the one queued key and then throws while waiting for the next, which leaves
  // the reader at the bookmark.
  EXPECT_THROW(app::MainLoop(r), pc::SimulatedMachine::OutOfKeys);
  EXPECT_EQ(r.nav.topLine, 45);
  EXPECT_EQ(r.nav.leftColumn, 2);
}

TEST(RememberedPlace, OffByDefaultNothingIsReadOrWritten) {
  const auto image = Book();
  pc::SimulatedMachine m;
  m.SetStateFile(FileOf(image), viewer::PlaceText(viewer::BookIdentity(image), Place{67, 0, {}}));
  m.ExtendedKey(kPgDn);
  m.Key('Q');
  ASSERT_EQ(RunScript(m, image).exitCode, 0);
  EXPECT_EQ(m.StateFileReads(), 0);
  EXPECT_EQ(m.StateFileWrites(), 0);
  // And the place was not taken up: a fresh start shows line 1.
  pc::SimulatedMachine again;
  again.SetStateFile(FileOf(image), m.StateFiles().at(FileOf(image)));
  EXPECT_EQ(StartReader(again, image).nav.topLine, 1);
}

TEST(RememberedPlace, EveryEndThroughTheExitProceduresWritesThePlace) {
  struct Case {
    const char* name;
    std::function<void(pc::SimulatedMachine&)> end;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"Q", [](pc::SimulatedMachine& m) { m.Key('Q'); }, 0},
      {"Esc, Y", [](pc::SimulatedMachine& m) { m.Keys("\x1bY"); }, 0},
      {"Ctrl-Break", [](pc::SimulatedMachine& m) { m.CtrlBreak(); }, 255},
  };
  const auto image = Book();
  for (const Case& c : cases) {
    Remembering m;
    m.ExtendedKey(kPgDn);
    c.end(m);
    Outcome out = RunScript(m, image);
    ASSERT_TRUE(out.ended) << c.name;
    EXPECT_EQ(out.exitCode, c.exitCode) << c.name;
    ASSERT_EQ(m.StateFiles().count(FileOf(image)), 1u) << c.name;
    EXPECT_EQ(m.StateFiles().at(FileOf(image)),
              viewer::PlaceText(viewer::BookIdentity(image), Place{23, 0, {}}))
        << c.name;
  }
}

TEST(RememberedPlace, ARefusedColourParameterLeavesTheRememberedPlaceAlone) {
  const auto image = Book();
  const std::string kept = viewer::PlaceText(viewer::BookIdentity(image), Place{67, 0, {}});
  Remembering m(Files{{FileOf(image), kept}});
  m.Pc().SetParams({"99"});
  Outcome out = RunScript(m, image);
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(m.StateFileWrites(), 0);
  EXPECT_EQ(m.StateFiles().at(FileOf(image)), kept);
}

TEST(RememberedPlace, ADamagedStateFileIsPassedOverWithoutAWord) {
  const auto image = Book();
  const uint64_t id = viewer::BookIdentity(image);
  const std::string good = viewer::PlaceText(id, Place{67, 2, {23, 2}});
  // The text to replace must occur in the good file. Otherwise find returns npos and replace
  // throws std::out_of_range, so a case that no longer fits the format fails instead of testing an
  // undamaged file.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"binary", std::string("\0\xff\x13quire", 8)},
      {"cut short", good.substr(0, good.size() - 1)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"another book", viewer::PlaceText(id ^ 1, Place{67, 2, {23, 2}})},
      {"another format", edited("quire place 1", "quire place 2")},
      {"top line 0", edited("top 67", "top 0")},
      {"top line past the end", edited("top 67", "top 201")},
      {"top line past 16 bits", edited("top 67", "top 65603")},
      {"column past the furthest shift", edited("column 2", "column 194")},
      {"bookmark past the end", edited("bookmark 23 2", "bookmark 201 2")},
      {"bookmark column too large", edited("bookmark 23 2", "bookmark 23 300")},
      {"sign", edited("top 67", "top +67")},
      {"no number", edited("top 67", "top ")},
      {"two blanks", edited("top 67", "top  67")},
      {"a trailing word", edited("top 67", "top 67 x")},
      {"CR LF line ends", edited("top 67\n", "top 67\r\n")},
      {"a line more", good + "more 1\n"},
      {"lines swapped", edited("top 67\ncolumn 2", "column 2\ntop 67")},
  };
  pc::SimulatedMachine plain;
  StartReader(plain, image);
  const auto firstScreen = Screen(plain);
  for (const auto& [name, text] : damaged) {
    Remembering m(Files{{FileOf(image), text}});
    m.Key('Q');
    Outcome out = RunScript(m, image);
    ASSERT_TRUE(out.ended) << name;
    EXPECT_EQ(out.exitCode, 0) << name;
    EXPECT_EQ(m.Milliseconds(), 0u) << name << ": the start waited";
    EXPECT_EQ(m.ConsoleTranscript(), "") << name;
    // The damaged file is replaced by the place the reader left: the first line.
    EXPECT_EQ(m.StateFiles().at(FileOf(image)), viewer::PlaceText(id, Place{1, 0, {}})) << name;

    // The run above ended and gave its screen back, so a second machine with the same damaged file
    // is needed to look at the first page.
    Remembering look(Files{{FileOf(image), text}});
    StartReader(look, image);
    EXPECT_EQ(Screen(look), firstScreen) << name;
  }
}

TEST(RememberedPlace, AnUnwritableDirectoryLosesThePlaceQuietly) {
  const auto image = Book();
  const std::string kept = viewer::PlaceText(viewer::BookIdentity(image), Place{67, 0, {}});
  Remembering m(Files{{FileOf(image), kept}});
  m.SetStateFilesWritable(false);
  m.ExtendedKey(kPgDn);
  m.Key('Q');
  Outcome out = RunScript(m, image);
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.exitCode, 0);
  EXPECT_EQ(m.StateFileWrites(), 1);
  EXPECT_EQ(m.StateFiles().at(FileOf(image)), kept);
  EXPECT_EQ(m.ConsoleTranscript(), "");
  EXPECT_EQ(m.RowText(25), Blanks(80));  // the screen given back, no message
}

TEST(RememberedPlace, TwoCopiesOfABookShareAPlaceAndAChangedBookStartsAfresh) {
  const auto book = Book();
  const auto copy = Book();  // built again: the same bytes, another buffer
  auto changed = Book();
  changed[changed.size() - 1] ^= 1;  // one byte at the very end of the text block
  Remembering m;
  m.ExtendedKey(kPgDn);
  m.ExtendedKey(kPgDn);
  m.Key('Q');
  ASSERT_EQ(RunScript(m, book).exitCode, 0);

  Remembering withCopy(m.StateFiles());
  EXPECT_EQ(StartReader(withCopy, copy).nav.topLine, 45);

  Remembering withChanged(m.StateFiles());
  withChanged.Key('Q');
  ASSERT_EQ(RunScript(withChanged, changed).exitCode, 0);
  EXPECT_NE(FileOf(changed), FileOf(book));
  EXPECT_EQ(withChanged.StateFiles().at(FileOf(changed)),
            viewer::PlaceText(viewer::BookIdentity(changed), Place{1, 0, {}}));
  // The first book's place is still there for it.
  EXPECT_EQ(withChanged.StateFiles().at(FileOf(book)), m.StateFiles().at(FileOf(book)));
}

TEST(RememberedPlace, ABookWithASectionMenuOpensOnItAndCancelShowsTheRememberedPlace) {
  FixtureBuilder b;
  b.Title("Book").NumberedLines(200);
  b.Section(1).MenuEntry("First part").Section(100).MenuEntry("Second part");
  const auto image = b.Build();
  const std::string place = viewer::PlaceText(viewer::BookIdentity(image), Place{67, 0, {}});

  Remembering menu(Files{{FileOf(image), place}});
  EXPECT_FALSE(RunScript(menu, image).ended);
  EXPECT_NE(menu.RowText(25).find("Select with arrow keys"), std::string::npos);

  Remembering cancelled(Files{{FileOf(image), place}});
  cancelled.Key('C');
  EXPECT_FALSE(RunScript(cancelled, image).ended);
  EXPECT_EQ(app::ReaderOf(cancelled).nav.topLine, 67);
  EXPECT_EQ(Cols(cancelled, 2, 1, 8), "Line 67 ");
  EXPECT_NE(cancelled.RowText(25).find(" L:   89 "), std::string::npos);

  Remembering chosen(Files{{FileOf(image), place}});
  chosen.ExtendedKey(screen::scan::kDown);
  chosen.Key(13);
  EXPECT_FALSE(RunScript(chosen, image).ended);
  EXPECT_EQ(app::ReaderOf(chosen).nav.topLine, 100);
}

TEST(RememberedPlace, PlaceTextReadsBackAtItsLimits) {
  const std::vector<std::pair<Place, uint16_t>> places = {
      {Place{1, 0, {}}, 1},
      {Place{65535, 193, {65535, 193}}, 65535},
      {Place{5, 0, {5, 0}}, 5},
  };
  for (const auto& [place, lines] : places) {
    auto back = viewer::ParsePlace(viewer::PlaceText(42, place), 42, lines);
    ASSERT_TRUE(back.has_value()) << viewer::PlaceText(42, place);
    EXPECT_EQ(back->topLine, place.topLine);
    EXPECT_EQ(back->leftColumn, place.leftColumn);
    EXPECT_EQ(back->bookmark.line, place.bookmark.line);
    EXPECT_EQ(back->bookmark.column, place.bookmark.column);
  }
  // A place inside a longer book is outside a shorter one.
  EXPECT_FALSE(viewer::ParsePlace(viewer::PlaceText(42, Place{6, 0, {}}), 42, 5));
  // The name is the 64-bit identity in 16 lower-case hex digits, padded with zeros.
  EXPECT_EQ(viewer::PlaceFileName(0xABC), "0000000000000abc.place");
}

}  // namespace
}  // namespace quire::testing
