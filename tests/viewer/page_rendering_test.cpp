/*
 * Checks how lines of a publication turn into screen text and attributes. A test builds a
 * publication byte by byte, Start brings up its first page, and Row and RowAttr read the cells
 * back. For another view the test sets the left column, the block or the menu flag in the reader
 * and calls DrawPage or DrawLine, since changing a field does not draw anything. The later tests
 * scroll the window and watch the port log and the row that becomes free.
 */
#include "viewer/page_rendering.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fixture_builder.h"
#include "viewer/block_marking.h"
#include "viewer/navigation.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

constexpr char kRight = '\xAF', kLeft = '\xAE';

// "1234567890" repeated to n characters.
std::string Digits(int n) {
  // Position i, counted from 1, holds the last digit of i, so a row that is off by one column does
  // not compare equal.
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + (i + 1) % 10));
  return s;
}

class PageRendering : public ::testing::Test {
 protected:
  // Line k of the publication is shown in row k + 1.
  Reader& Start(FixtureBuilder& b, const pc::VideoConfig& video = {}) {
    machine = std::make_unique<pc::SimulatedMachine>(video);
    image_ = b.Build();
    return StartReader(*machine, image_);
  }
  Reader& StartLines(std::initializer_list<std::string> lines, uint8_t margin = 0) {
    FixtureBuilder b;
    b.LeftMargin(margin);
    for (const std::string& line : lines) b.Line(line);
    return Start(b);
  }
  void Shift(Reader& r, uint8_t leftColumn) {
    r.nav.leftColumn = leftColumn;
    viewer::DrawPage(r);
  }
  std::string Row(int row) { return machine->RowText(row); }

  std::unique_ptr<pc::SimulatedMachine> machine;
  std::vector<uint8_t> image_;
};

// The margin takes column 1, which leaves room for 79 characters. One character too many is
// dropped silently; from two too many on, the marker takes column 80 and only 78 digits remain.
TEST_F(PageRendering, LineWidthsAtTheRightEdgeWithMargin1) {
  Reader& r = StartLines({Digits(79), Digits(80), Digits(81), Digits(200)}, 1);
  (void)r;
  EXPECT_EQ(Row(2), " " + Digits(79));
  EXPECT_EQ(Row(3), " " + Digits(79));  // the 80th is hidden, no marker
  EXPECT_EQ(Row(4), " " + Digits(78) + kRight);
  EXPECT_EQ(Row(5), " " + Digits(78) + kRight);
  EXPECT_EQ(RowAttr(*machine, 4, 1, 80), 0x07);
}

// After 73 characters 7 columns are left, fewer than the tab's 8 blanks, so the tab fills the row.
// A single "y" behind it is dropped without a marker, while "yz" puts the marker in column 80.
TEST_F(PageRendering, TabFillsToTheEdgeAndEndsTheRow) {
  StartLines({std::string(73, 'x') + "\ty", std::string(73, 'x') + "\tyz", "a\tb"});
  EXPECT_EQ(Row(2), std::string(73, 'x') + Blanks(7));
  EXPECT_EQ(Row(3), std::string(73, 'x') + Blanks(6) + kRight);
  EXPECT_EQ(Row(4).substr(0, 11), "a" + Blanks(8) + "b ");
}

// The left marker covers the first position in view. Shifted by 8, position 9 is under it and
// column 2 shows position 10, the "0". Lines with nothing left to show get the marker too.
TEST_F(PageRendering, ShiftedViewShowsLaterPositionsAndTheLeftMarker) {
  Reader& r = StartLines({"1234567890", "short", "", Digits(100)});
  Shift(r, 8);
  EXPECT_EQ(Row(2), std::string(1, kLeft) + "0" + Blanks(78));
  EXPECT_EQ(Row(3), kLeft + Blanks(79));  // wholly left of the window
  EXPECT_EQ(Row(4), kLeft + Blanks(79));
  EXPECT_EQ(Row(5), kLeft + Digits(100).substr(9, 78) + kRight);
  EXPECT_EQ(Row(6), Blanks(80));  // a row after the last line is only blank
}

TEST_F(PageRendering, ShiftedViewKeepsTheMargin) {
  Reader& r = StartLines({"abc"}, 4);
  Shift(r, 2);
  EXPECT_EQ(Row(2).substr(0, 6), std::string(1, kLeft) + " abc ");
}

// The formatting bytes take no column, so the 17 visible characters give 34 hex digits of
// attributes. The literal is cut after \x06 because a hex escape takes in following hex digits and
// would swallow the "b" of "bold".
TEST_F(PageRendering, FormattingBytesChooseTheColourRoles) {
  FixtureBuilder b;
  b.Line(
       "\x06"
       "bold\x05 normal \x10"
       "it\x11 \x03u\x04.")
      .NumberedLines(40);
  Reader& r = Start(b);
  EXPECT_EQ(Row(2).substr(0, 17), "bold normal it u.");
  const std::string attrs = machine->RowAttrs(2).substr(0, 34);
  EXPECT_EQ(attrs,
            "0E0E0E0E"
            "0707070707070707"
            "0A0A"
            "07"
            "0F"
            "07");
  // Inside the marked block every run shows in the block colour.
  viewer::ToggleMarking(r);  // marks line 23, the last in the window
  r.block.blockStart = 1;
  viewer::DrawPage(r);
  EXPECT_EQ(RowAttr(*machine, 2, 1, 80), r.colours.blockColour);
  EXPECT_EQ(r.colours.blockColour, 0x70);
  EXPECT_EQ(RowAttr(*machine, 24, 1, 80), 0x70);
}

TEST_F(PageRendering, FormattingLeftOfTheWindowHasNoEffect) {
  Reader& r =
      StartLines({"\x06"
                  "abcdefgh"});
  EXPECT_EQ(machine->AttrAt(6, 2), 0x0E);
  Shift(r, 4);
  EXPECT_EQ(Row(2).substr(0, 5), std::string(1, kLeft) + "fgh ");
  EXPECT_EQ(machine->AttrAt(2, 2), 0x07);
}

// A "]" directly behind "[X" does not end the reference. "[X]abc" therefore has no end and is
// hidden, while "[X]ab]cd" ends at the second "]" and shows "cd". The prefix counts only at the
// start of a line, so "x[Xy]z" is shown whole.
TEST_F(PageRendering, HiddenPrefixes) {
  StartLines({"-C-Screen only", "[Xgame]Play", "[Xgame", "[X]abc", "[X", "[X]ab]cd", "x[Xy]z"}, 2);
  EXPECT_EQ(Row(2).substr(0, 14), "  Screen only ");
  EXPECT_EQ(Row(3).substr(0, 7), "  Play ");
  // A reference without "]" hides the whole line, as its measured width says.
  EXPECT_EQ(Row(4), Blanks(80));
  EXPECT_EQ(Row(5), Blanks(80));
  EXPECT_EQ(Row(6), Blanks(80));
  EXPECT_EQ(Row(7).substr(0, 5), "  cd ");
  EXPECT_EQ(Row(8).substr(0, 9), "  x[Xy]z ");
}

TEST_F(PageRendering, PageBreakCharTakesNoColumnAndControlCodesShow) {
  FixtureBuilder b;
  b.PageBreakChar('~').Line("a~b").Line("~").Line(
      "a\x0c"
      "b\x01");
  Start(b);
  EXPECT_EQ(Row(2).substr(0, 3), "ab ");
  EXPECT_EQ(Row(3), Blanks(80));
  EXPECT_EQ(Row(4).substr(0, 4), "a b\x01");
}

// A first byte of 27 is followed by groups of attribute, character and count; a first byte of 0 by
// pairs of character and count in text colour. A run cut at the right edge, such as 100 "x" in 80
// columns, shows no marker.
TEST_F(PageRendering, RunLines) {
  FixtureBuilder b;
  b.Line(Bytes({27, 0x4E, 'x', 100}))
      .Line("next")
      .Line(Bytes({0, '-', 5, '=', 3}))
      .Line(Bytes({27, 0x1E, 'a', 10, 0x2F, 'b', 5}));
  Reader& r = Start(b);
  EXPECT_EQ(Row(2), std::string(80, 'x'));
  EXPECT_EQ(RowAttr(*machine, 2, 1, 80), 0x4E);
  EXPECT_EQ(Row(3).substr(0, 5), "next ");
  EXPECT_EQ(Row(4).substr(0, 9), "-----=== ");
  EXPECT_EQ(RowAttr(*machine, 4, 1, 80), 0x07);
  EXPECT_TRUE(r.pub.kind.isRunLine);  // the last line drawn, row 24, is blank: kind stays
  // Shifted by 6: the element crossing the left edge fills the edge in its own colour.
  Shift(r, 6);
  // Positions 1 to 10 are "a". The marker covers position 7, so three "a" remain before the five
  // "b".
  EXPECT_EQ(Row(5).substr(0, 10), std::string(1, kLeft) + "aaabbbbb ");
  EXPECT_EQ(machine->RowAttrs(5).substr(0, 20), "071E1E1E2F2F2F2F2F07");
}

TEST_F(PageRendering, RunLineInsideTheBlockTakesTheBlockColour) {
  FixtureBuilder b;
  b.Line(Bytes({27, 0x4E, 'x', 10})).NumberedLines(30);
  Reader& r = Start(b);
  r.block = {true, false, 1, 1, 1, 0};
  viewer::DrawPage(r);
  EXPECT_EQ(RowAttr(*machine, 2, 1, 80), 0x70);
}

TEST_F(PageRendering, WideLinesDoNotWrapAroundTheRow) {
  FixtureBuilder b;
  // A run element crossing the left edge far to the right of position 255.
  b.Line(Bytes({0, 'a', 150, 'b', 255, 'c', 10}));
  // Tabs past the right edge, more than an 8-bit column can count.
  b.Line(std::string(80, 'x') + std::string(30, '\t') + "yz");
  b.Line(Digits(300));
  Reader& r = Start(b);
  EXPECT_EQ(Row(3), std::string(79, 'x') + kRight);
  // The "b" run covers positions 151 to 405, and the window now shows 195 to 273 behind the
  // marker. A position kept in 8 bits would wrap inside it.
  Shift(r, 193);
  EXPECT_EQ(Row(2), kLeft + std::string(79, 'b'));
  EXPECT_EQ(Row(4), kLeft + Digits(300).substr(194, 78) + kRight);
}

// Byte 132 expands to " the ", and a leading 1 switches this off for its line. Behind 78 dots only
// " t" fits. The cut-off rest of the expansion raises no marker, nor does one more byte; two more
// bytes do.
TEST_F(PageRendering, CompressedLines) {
  FixtureBuilder b;
  b.Compression(true)
      .Line(Bytes({'A', 132, 'B'}))
      .Line(Bytes({1, 132, 'x'}))
      .Line(Bytes({1, 0, 'x'}))
      .Line(Bytes({1, 27, 'y'}))
      .Line(std::string(78, '.') + "\x84")
      .Line(std::string(78, '.') + "\x84z")
      .Line(std::string(78, '.') + "\x84zz");
  Reader& r = Start(b);
  EXPECT_EQ(Row(2).substr(0, 8), "A the B ");
  EXPECT_EQ(Row(3).substr(0, 3), "\x84x ");
  // A line marked uncompressed is a text line, whatever byte follows the marker.
  EXPECT_EQ(Row(4).substr(0, 3), std::string("\0x ", 3));
  EXPECT_EQ(Row(5).substr(0, 3), "\x1by ");
  EXPECT_EQ(Row(6), std::string(78, '.') + " t");
  EXPECT_EQ(Row(7), std::string(78, '.') + " t");  // nothing behind the "z" that did not fit
  EXPECT_EQ(Row(8), std::string(78, '.') + " " + kRight);
  viewer::DrawLine(r, 3, 4);
  EXPECT_FALSE(r.pub.kind.isRunLine);
}

TEST_F(PageRendering, UncompressedPublicationShowsHighBytesAsCharacters) {
  StartLines(
      {"\x84\xfe\x01"
       "a"});
  EXPECT_EQ(Row(2).substr(0, 5),
            "\x84\xfe\x01"
            "a ");
}

TEST_F(PageRendering, MenuScreenLinesOnlyWhileTheMenuScreenIsDrawn) {
  FixtureBuilder b;
  b.Line("text").MenuScreenLine("menu screen");
  Reader& r = Start(b);
  EXPECT_EQ(Row(3), Blanks(80));
  r.menu.drawingMenuScreen = true;
  viewer::DrawLine(r, 2, 3);
  EXPECT_EQ(Row(3).substr(0, 12), "menu screen ");
}

TEST_F(PageRendering, ScrollOnACgaSwitchesBlinkingOffAgain) {
  FixtureBuilder b;
  b.DefaultScheme(17).NumberedLines(100);
  Reader& r = Start(b, Cga());
  EXPECT_EQ(r.screen.adapterClass, 2);
  // Start-up may write to the port as well, so the log is emptied to count only the two scrolls.
  // Port 0x3D8 is the CGA mode control register, where bit 5 turns blinking on; 0x09 has it clear,
  // so attribute 0x8F shows a bright background instead.
  machine->ClearPortLog();
  viewer::LineDown(r);
  viewer::LineUp(r);
  int blinkOffs = 0;
  for (const auto& access : machine->PortLog()) {
    if (access.write && access.port == 0x3D8) {
      EXPECT_EQ(access.value, 0x09);
      ++blinkOffs;
    }
  }
  EXPECT_EQ(blinkOffs, 2);
  EXPECT_FALSE(machine->Pc().Video().State().blink);
  EXPECT_EQ(machine->AttrAt(1, 2), 0x8F);
}

TEST_F(PageRendering, ScrollElsewhereLeavesThePortAlone) {
  FixtureBuilder b;
  b.NumberedLines(100);
  Reader& r = Start(b);
  machine->ClearPortLog();
  viewer::LineDown(r);
  for (const auto& access : machine->PortLog()) EXPECT_NE(access.port, 0x3D8);
}

TEST_F(PageRendering, ScrollRowsAreNewInTextColour) {
  FixtureBuilder b;
  b.DefaultScheme(12).NumberedLines(100);
  Reader& r = Start(b, Rows50());
  viewer::ScrollWindow(r, false);
  EXPECT_EQ(Row(49), Blanks(80));
  EXPECT_EQ(RowAttr(*machine, 49, 1, 80), 0x1F);
  EXPECT_EQ(Row(2).substr(0, 7), "Line 2 ");
  EXPECT_EQ(Row(1).substr(0, 2), "  ");  // the title row does not move
  viewer::ScrollWindow(r, true);
  EXPECT_EQ(Row(2), Blanks(80));
  EXPECT_EQ(Row(3).substr(0, 7), "Line 2 ");
}

}  // namespace
}  // namespace quire::testing
