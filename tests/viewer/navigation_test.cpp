/*
 * Drives the reader's line, page, section, column and bookmark moves on a simulated machine and
 * checks where they end. Start and StartLines build a publication and bring up its first screen,
 * At draws a page at a chosen top line, and the move is then called directly. Results are read
 * from the nav fields and the screen cells. On 25 rows the text window is rows 2 to 24, so line n
 * stands in row n - topLine + 2, and the last row carries the position indicator.
 */
#include "viewer/navigation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "screen/video.h"
#include "support/fixture_builder.h"
#include "viewer/block_marking.h"
#include "viewer/page_rendering.h"
#include "viewer/reader_harness.h"
#include "viewer/status_line.h"

namespace quire::testing {
namespace {

using viewer::GoToEnd;
using viewer::PageDown;
using viewer::PageUp;

class Navigation : public ::testing::Test {
 protected:
  // Each call replaces the machine, so a test goes on with the Reader returned last. The old
  // machine is destroyed before image_ is overwritten, and image_ keeps the bytes alive after the
  // caller's temporary is gone.
  Reader& Start(const std::vector<uint8_t>& image, const pc::VideoConfig& video = {}) {
    machine = std::make_unique<pc::SimulatedMachine>(video);
    image_ = image;
    return StartReader(*machine, image_);
  }
  Reader& StartLines(int count, const pc::VideoConfig& video = {}) {
    return Start(FixtureBuilder().Title("Book").NumberedLines(count).Build(), video);
  }
  // The page is drawn at once because a scrolling move shifts the rows already on screen, which
  // must therefore match topLine.
  void At(Reader& r, uint16_t top) {
    r.nav.topLine = top;
    viewer::DrawPage(r);
  }
  std::string Indicator() { return Cols(*machine, machine->Pc().Video().State().rows, 4, 13); }

  std::unique_ptr<pc::SimulatedMachine> machine;
  std::vector<uint8_t> image_;
};

TEST_F(Navigation, IndicatorAtStartAndAtTheEnd) {
  Reader& r = StartLines(100);
  EXPECT_EQ(Indicator(), "   23  23%");
  GoToEnd(r);
  viewer::ShowPosition(r);
  EXPECT_EQ(r.nav.topLine, 78);
  EXPECT_EQ(Cols(*machine, 2, 1, 7), "Line 78");
  EXPECT_EQ(Cols(*machine, 24, 1, 8), "Line 100");
  EXPECT_EQ(Indicator(), "  100 100%");
}

// With 50 rows the window holds 48 lines, in rows 2 to 49. PageDown moves one line less than that,
// 1 + 47 = 48, so the former bottom line becomes the top line.
TEST_F(Navigation, IndicatorUsesAll50Rows) {
  Reader& r = StartLines(200, Rows50());
  EXPECT_EQ(r.core.screenRows, 50);
  EXPECT_EQ(Cols(*machine, 49, 1, 7), "Line 48");
  EXPECT_EQ(Cols(*machine, 50, 1, 14), " L:   48  24% ");
  PageDown(r);
  EXPECT_EQ(r.nav.topLine, 48);
}

TEST_F(Navigation, PercentRoundsHalvesUp) {
  // 23 of 200 lines is 11.5%, 23 of 46 is 50%, 23 of 69 is 33.3%; 23 of 40 is 57.5%,
  // which a plain double quotient puts a hair below the half.
  const std::pair<int, const char*> cases[] = {{200, "   23  12%"},
                                               {46, "   23  50%"},
                                               {69, "   23  33%"},
                                               {15, "   15 100%"},
                                               {40, "   23  58%"}};
  for (auto [lines, expected] : cases) {
    StartLines(lines);
    EXPECT_EQ(Indicator(), expected) << lines << " lines";
  }
}

TEST_F(Navigation, PublicationWithoutLinesShowsNoDivisionByZero) {
  Reader& r = Start(FixtureBuilder().Title("Empty").Build());
  EXPECT_EQ(r.core.lineCount, 0);
  EXPECT_EQ(Indicator(), "    0 100%");
  viewer::PageDown(r);
  viewer::LineDown(r);
  viewer::GoToEnd(r);
  EXPECT_EQ(r.nav.topLine, 1);
}

struct Move {
  const char* name;
  uint16_t from;
  std::function<void(Reader&)> move;
  uint16_t to;
};

TEST_F(Navigation, VerticalMovesAndTheirLimits) {
  const Move cases[] = {
      {"LineDown at 78 stops", 78, viewer::LineDown, 78},
      {"LineDown at 77", 77, viewer::LineDown, 78},
      {"LineUp at 1 stops", 1, viewer::LineUp, 1},
      {"LineUp at 40", 40, viewer::LineUp, 39},
      {"PageDown at 70", 70, PageDown, 92},
      {"PageDown at 92 stops", 92, PageDown, 92},
      {"PageDown at 78 stops", 78, PageDown, 78},
      {"PageDown at 77", 77, PageDown, 99},
      {"PageUp at 10", 10, PageUp, 1},
      {"PageUp at 30", 30, PageUp, 8},
      {"PageUp at 23", 23, PageUp, 1},
      {"PageUp at 22", 22, PageUp, 1},
      {"GoToTop", 50, viewer::GoToTop, 1},
      {"GoToEnd", 5, GoToEnd, 78},
  };
  for (const Move& c : cases) {
    Reader& r = StartLines(100);
    At(r, c.from);
    c.move(r);
    EXPECT_EQ(r.nav.topLine, c.to) << c.name;
    EXPECT_EQ(Cols(*machine, 2, 1, 5 + static_cast<int>(std::to_string(c.to).size())),
              "Line " + std::to_string(c.to))
        << c.name;
  }
}

TEST_F(Navigation, PagingPastTheEndLeavesBlankRowsInTextColour) {
  Reader& r = StartLines(100);
  At(r, 70);
  PageDown(r);
  EXPECT_EQ(Cols(*machine, 10, 1, 8), "Line 100");
  for (int row = 11; row <= 24; ++row) {
    EXPECT_EQ(machine->RowText(row), Blanks(80)) << row;
    EXPECT_EQ(RowAttr(*machine, row, 1, 80), r.colours.textColour) << row;
  }
}

// The end position is the line count less 22, but at least 1: 23 lines just fit and give 1, 24
// lines give 2.
TEST_F(Navigation, ShortPublicationDoesNotMoveToItsEnd) {
  Reader& r = StartLines(15);
  GoToEnd(r);
  EXPECT_EQ(r.nav.topLine, 1);
  Reader& r2 = StartLines(23);
  GoToEnd(r2);
  EXPECT_EQ(r2.nav.topLine, 1);
  Reader& r3 = StartLines(24);
  GoToEnd(r3);
  EXPECT_EQ(r3.nav.topLine, 2);
}

TEST_F(Navigation, LineDownScrollsAndDrawsOnlyTheNewBottomRow) {
  Reader& r = StartLines(100);
  // A mark on row 5 moves with the scroll: the rows were moved, not redrawn.
  screen::WriteAt(r, 70, 5, 0x4F, std::string_view("#"));
  viewer::LineDown(r);
  EXPECT_EQ(machine->CharAt(70, 4), '#');
  EXPECT_EQ(Cols(*machine, 2, 1, 6), "Line 2");
  EXPECT_EQ(Cols(*machine, 24, 1, 7), "Line 24");
  EXPECT_EQ(Cols(*machine, 1, 1, 4), "Book");  // the frame rows stay
  viewer::LineUp(r);
  EXPECT_EQ(machine->CharAt(70, 5), '#');
  EXPECT_EQ(Cols(*machine, 2, 1, 6), "Line 1");
  EXPECT_EQ(Cols(*machine, 24, 1, 7), "Line 23");
  // The console's window is the whole screen again.
  EXPECT_EQ(machine->Pc().Con().State().windowTop, 1);
  EXPECT_EQ(machine->Pc().Con().State().windowBottom, 25);
}

struct ColumnMove {
  const char* name;
  uint8_t from;
  std::function<void(Reader&)> move;
  uint8_t to;
};

// ShiftRight goes 8 columns or not at all: 185 + 8 = 193 is allowed, 186 + 8 = 194 is not, and the
// view stays at 186 instead of being cut to 193. ColumnRight ends earlier, at 186. ShiftLeft does
// shorten its step, so from 5 it ends at 0.
TEST_F(Navigation, HorizontalMovesAndTheirLimits) {
  const ColumnMove cases[] = {
      {"ShiftRight from 185", 185, viewer::ShiftRight, 193},
      {"ShiftRight from 186", 186, viewer::ShiftRight, 186},
      {"ShiftRight from 193", 193, viewer::ShiftRight, 193},
      {"ColumnRight from 185", 185, viewer::ColumnRight, 186},
      {"ColumnRight from 186", 186, viewer::ColumnRight, 186},
      {"ColumnLeft from 0", 0, viewer::ColumnLeft, 0},
      {"ColumnLeft from 9", 9, viewer::ColumnLeft, 8},
      {"ShiftLeft from 5", 5, viewer::ShiftLeft, 0},
      {"ShiftLeft from 8", 8, viewer::ShiftLeft, 0},
      {"ShiftLeft from 20", 20, viewer::ShiftLeft, 12},
  };
  for (const ColumnMove& c : cases) {
    Reader& r = StartLines(30);
    r.nav.leftColumn = c.from;
    c.move(r);
    EXPECT_EQ(r.nav.leftColumn, c.to) << c.name;
  }
}

TEST_F(Navigation, ShiftLeftAtZeroStillRedraws) {
  Reader& r = StartLines(30);
  screen::WriteAt(r, 1, 3, 0x4F, std::string_view("garbage"));
  viewer::ShiftLeft(r);
  EXPECT_EQ(Cols(*machine, 3, 1, 7), "Line 2 ");
}

std::vector<uint8_t> Sectioned(std::initializer_list<uint16_t> starts) {
  FixtureBuilder b;
  b.Title("Book").NumberedLines(100);
  for (uint16_t s : starts) b.Section(s);
  return b.Build();
}

// Previous goes back to the start of the section that holds the top line, 40 to 29, and from such
// a start to the one before, 29 to 3. At the first section's start, and for Next in the last
// section, the position stays.
TEST_F(Navigation, SectionJumps) {
  const Move cases[] = {
      {"Previous at 29", 29, viewer::PreviousSection, 3},
      {"Previous at 40", 40, viewer::PreviousSection, 29},
      {"Previous at 3", 3, viewer::PreviousSection, 3},
      {"Previous at 51", 51, viewer::PreviousSection, 29},
      {"Next at 40", 40, viewer::NextSection, 51},
      {"Next at 51 (last)", 51, viewer::NextSection, 51},
      {"Next at 60 (last)", 60, viewer::NextSection, 60},
      {"Next at 3", 3, viewer::NextSection, 29},
      // Before the first section: the next is section 1, the previous the start.
      {"Next at 1", 1, viewer::NextSection, 3},
      {"Next at 2", 2, viewer::NextSection, 3},
      {"Previous at 2", 2, viewer::PreviousSection, 1},
  };
  for (const Move& c : cases) {
    Reader& r = Start(Sectioned({3, 29, 51}));
    At(r, c.from);
    c.move(r);
    EXPECT_EQ(r.nav.topLine, c.to) << c.name;
  }
}

TEST_F(Navigation, BeforeTheFirstSectionAnEarlierSectionNumberIsNotUsed) {
  Reader& r = Start(Sectioned({3, 29, 51}));
  At(r, 40);
  viewer::SectionStartLine(r);
  EXPECT_EQ(r.block.currentSection, 2);
  At(r, 1);
  viewer::NextSection(r);
  EXPECT_EQ(r.nav.topLine, 3);
  At(r, 2);
  viewer::PreviousSection(r);
  EXPECT_EQ(r.nav.topLine, 1);
}

TEST_F(Navigation, OneSectionOrNone) {
  const Move one[] = {{"Previous at 60", 60, viewer::PreviousSection, 1},
                      {"Previous at 2", 2, viewer::PreviousSection, 1},
                      {"Next at 2", 2, viewer::NextSection, 10},
                      {"Next at 10", 10, viewer::NextSection, 10}};
  for (const Move& c : one) {
    Reader& r = Start(Sectioned({10}));
    At(r, c.from);
    c.move(r);
    EXPECT_EQ(r.nav.topLine, c.to) << "one section: " << c.name;
  }
  const Move none[] = {{"Previous at 60", 60, viewer::PreviousSection, 1},
                       {"Next at 60", 60, viewer::NextSection, 60}};
  for (const Move& c : none) {
    Reader& r = Start(Sectioned({}));
    At(r, c.from);
    c.move(r);
    EXPECT_EQ(r.nav.topLine, c.to) << "no section: " << c.name;
  }
}

// A bookmark holds both the top line and the left column, so both are changed before the jump
// back. The marker in column 1 shows that the page was redrawn shifted.
TEST_F(Navigation, BookmarkRoundTrip) {
  Reader& r = StartLines(100);
  viewer::GoToBookmark(r);  // none yet
  EXPECT_EQ(r.nav.topLine, 1);
  At(r, 40);
  r.nav.leftColumn = 8;
  viewer::SetBookmark(r);
  viewer::GoToTop(r);
  viewer::ShiftLeft(r);
  EXPECT_EQ(r.nav.topLine, 1);
  EXPECT_EQ(r.nav.leftColumn, 0);
  viewer::GoToBookmark(r);
  EXPECT_EQ(r.nav.topLine, 40);
  EXPECT_EQ(r.nav.leftColumn, 8);
  EXPECT_EQ(machine->CharAt(1, 2), 0xAE);
}

// The keys are queued before the program starts. It stops when the script is empty, so ended is
// false and the reader can still be inspected.
TEST_F(Navigation, BookmarkKeysInTheLoop) {
  machine = std::make_unique<pc::SimulatedMachine>();
  machine->ExtendedKey(0x51);  // to line 23
  machine->Key('s');
  machine->ExtendedKey(0x47);  // Home
  machine->Key(0x13);          // Ctrl-S
  image_ = FixtureBuilder().NumberedLines(100).Build();
  ASSERT_FALSE(RunScript(*machine, image_).ended);
  EXPECT_EQ(app::ReaderOf(*machine).nav.topLine, 23);
  EXPECT_EQ(Cols(*machine, 2, 1, 7), "Line 23");
}

}  // namespace
}  // namespace quire::testing
