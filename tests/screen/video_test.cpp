/*
 * Checks attribute arithmetic, direct writes to video memory, boxes and windows, video detection,
 * the CGA retrace wait and the blink switch on a simulated PC. The drawing tests mostly lay down a
 * known background, make a call and compare cells inside and outside its target. The target
 * segment and offset are settled while Screen is built, so adapter and mode are chosen in the
 * VideoConfig, and a test that wants another target or margin sets it after the constructor. The
 * port tests script or inspect port traffic instead, and clear the log before the call they
 * measure.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screen_fixture.h"
#include "support/screen_assertions.h"

namespace quire::screen {
namespace {

using pc::Adapter;
using pc::VideoConfig;
using testing::Letters;
using testing::Screen;
using testing::Video;

// --- Attributes and character runs ---------------------------------------------------

TEST(MakeAttr, CombinesForegroundAndBackgroundInEightBits) {
  // The results are those of fg | bg << 4 kept to eight bits. 12h with 3 is 12h | 30h = 32h, where
  // adding would give 42h. Background 16 shifts out to 0, and foreground 31 is not masked, so it
  // reaches into the background bits and gives 1Fh.
  struct Case {
    uint8_t fg, bg, attr;
  } cases[] = {
      {15, 1, 0x1F}, {0, 7, 0x70}, {0, 14, 0xE0},  {31, 0, 0x1F},
      {0, 16, 0x00}, {7, 8, 0x87}, {15, 15, 0xFF}, {0x12, 0x03, 0x32},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeAttr(c.fg, c.bg), c.attr) << "fg " << int(c.fg) << " bg " << int(c.bg);
}

// A caller that asks for 81 gets one character, not the first 80, so longer runs need CharString.
TEST(CharRun, GivesOneCharacterAboveEighty) {
  struct Case {
    uint8_t n;
    std::size_t length;
  } cases[] = {{0, 0}, {1, 1}, {79, 79}, {80, 80}, {81, 1}, {255, 1}};
  for (const Case& c : cases) {
    String255 run = CharRun(c.n, '-');
    EXPECT_EQ(run.size(), c.length) << "n " << int(c.n);
    EXPECT_EQ(run.view(), std::string(c.length, '-')) << "n " << int(c.n);
  }
}

TEST(CharString, GivesAnyLengthUpTo255) {
  // The character comes first and the count second, the reverse of CharRun. Both are small
  // integers, so swapped arguments would compile.
  EXPECT_EQ(CharString('x', 0).size(), 0u);
  EXPECT_EQ(CharString('x', 200).view(), std::string(200, 'x'));
  EXPECT_EQ(CharString(0xC4, 255).view(), std::string(255, '\xC4'));
}

// --- Direct writing --------------------------------------------------------------------

TEST(WriteAt, EmptyStringChangesNothing) {
  Screen s;
  s.Pattern();
  std::string before = s.Snapshot();
  WriteAt(s.r, 10, 5, 0x4E, String255());
  EXPECT_EQ(s.Snapshot(), before);
}

TEST(WriteAt, RunsPastColumn80IntoTheNextRow) {
  Screen s;
  s.Pattern();
  // 80 of the 100 letters fill row 3 and 20 go to row 4, so column 21 of row 4 is the first cell
  // that must stay as it was.
  uint8_t untouchedChar = s.machine.CharAt(21, 4), untouchedAttr = s.machine.AttrAt(21, 4);
  String255 text = Letters(100);
  WriteAt(s.r, 1, 3, 0x1E, text);
  for (int k = 0; k < 100; ++k) {
    int column = 1 + k % 80, row = 3 + k / 80;
    EXPECT_EQ(s.machine.CharAt(column, row), text[k]) << "cell " << k;
    EXPECT_EQ(s.machine.AttrAt(column, row), 0x1E) << "cell " << k;
  }
  EXPECT_EQ(s.machine.CharAt(21, 4), untouchedChar);
  EXPECT_EQ(s.machine.AttrAt(21, 4), untouchedAttr);
}

// A target near the end of its segment: the offsets wrap within the segment,
// for runs of characters and runs of one character alike.
TEST(WriteAt, WrapsAtTheEndOfTheTargetSegment) {
  Screen s;
  // 1000h:FFFCh is linear 1FFFCh, four bytes before the segment ends. ABCD needs eight, so A and B
  // fit and C and D continue at offset 0, linear 10000h. An address that simply kept counting
  // would put them at 20000h.
  s.r.screen.targetSegment = 0x1000;
  s.r.screen.targetOffset = 0xFFFC;
  WriteAt(s.r, 1, 1, 0x1E, std::string_view("ABCD"));
  const uint8_t written[] = {'A', 0x1E, 'B', 0x1E};
  const uint8_t wrapped[] = {'C', 0x1E, 'D', 0x1E};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(s.machine.Pc().Peek(0x1FFFC + k), written[k]);
    EXPECT_EQ(s.machine.Pc().Peek(0x10000 + k), wrapped[k]) << "within the segment, not past it";
    EXPECT_EQ(s.machine.Pc().Peek(0x20000 + k), 0) << "past the segment";
  }
  // Column 2 starts one cell later, at offset FFFEh, so the three cells lie at offsets FFFEh, 0
  // and 2, and the last attribute is at linear 10003h.
  FillAt(s.r, 2, 1, 0x2F, '#', 3);
  EXPECT_EQ(s.machine.Pc().Peek(0x1FFFE), '#');
  EXPECT_EQ(s.machine.Pc().Peek(0x10000), '#');
  EXPECT_EQ(s.machine.Pc().Peek(0x10002), '#');
  EXPECT_EQ(s.machine.Pc().Peek(0x10003), 0x2F);
  EXPECT_EQ(s.machine.Pc().Peek(0x20000), 0);
}

TEST(WriteAt, TakesFixedStringsOfOtherCapacities) {
  Screen s;
  String80 title("Title");
  WriteAt(s.r, 78, 1, 0x70, title);
  EXPECT_EQ(quire::testing::RowSlice(s.machine, 1, 78, 3), "Tit");
  EXPECT_EQ(quire::testing::RowSlice(s.machine, 2, 1, 2), "le");
  EXPECT_EQ(s.machine.AttrAt(2, 2), 0x70);
}

TEST(WriteCharsAt, KeepsTheAttributes) {
  Screen s;
  s.Pattern();
  std::string attrsBefore = s.machine.RowAttrs(7) + s.machine.RowAttrs(8);
  char third = static_cast<char>(s.machine.CharAt(3, 8));
  // Six of the eight characters fit in columns 75-80. The other two take columns 1 and 2 of row 8,
  // and column 3 must keep its character.
  WriteCharsAt(s.r, 75, 7, String255("wrapping"));
  EXPECT_EQ(quire::testing::RowSlice(s.machine, 7, 75, 6), "wrappi");
  EXPECT_EQ(quire::testing::RowSlice(s.machine, 8, 1, 3), std::string("ng") + third);
  EXPECT_EQ(s.machine.RowAttrs(7) + s.machine.RowAttrs(8), attrsBefore);
}

TEST(SetAttrAt, KeepsTheCharactersAndStoresCountCells) {
  Screen s;
  s.Pattern();
  std::string before = s.Snapshot();
  SetAttrAt(s.r, 5, 5, 0x2A, 0);
  EXPECT_EQ(s.Snapshot(), before);

  std::string textBefore = s.machine.RowText(5) + s.machine.RowText(6);
  uint8_t nextAttr = s.machine.AttrAt(6, 6);
  SetAttrAt(s.r, 5, 5, 0x2A, 81);
  // From column 5 the 81 cells are 76 on row 5 and five on row 6: k = 80 gives column 1 + 84 % 80
  // = 5. Cell 6,6 is the first one beyond.
  for (int k = 0; k < 81; ++k)
    EXPECT_EQ(s.machine.AttrAt(1 + (4 + k) % 80, 5 + (4 + k) / 80), 0x2A) << "cell " << k;
  EXPECT_EQ(s.machine.AttrAt(6, 6), nextAttr);
  EXPECT_EQ(s.machine.RowText(5) + s.machine.RowText(6), textBefore);
}

TEST(WriteColoured, WritesAtMostEightyCharacters) {
  Screen s;
  s.Pattern();
  // The 80 characters take 70 cells of row 10 and ten of row 11, so 11,11 would receive the 81st
  // letter if the text were not cut. That letter is C and Pattern has y there, so the two cannot
  // be confused.
  uint8_t after = s.machine.CharAt(11, 11);
  String255 text = Letters(120);
  WriteColoured(s.r, 11, 10, 14, 1, text);
  for (int k = 0; k < 80; ++k) {
    int column = 1 + (10 + k) % 80, row = 10 + (10 + k) / 80;
    EXPECT_EQ(s.machine.CharAt(column, row), text[k]) << "cell " << k;
    EXPECT_EQ(s.machine.AttrAt(column, row), 0x1E) << "cell " << k;
  }
  EXPECT_EQ(s.machine.CharAt(11, 11), after);
}

TEST(ShowMessage, CentresBetweenTwoColumnsAndTouchesNothingElse) {
  struct Case {
    uint8_t x1, x2;
    // The start is x1 plus half the surplus, rounded down: columns 1-80 with length 11 leave 69,
    // half is 34, so the text starts at 35. With a negative surplus it starts at x1, so 62 letters
    // from column 10 run to 71, one past x2.
    int length, column;
  } cases[] = {
      {1, 80, 10, 36},  {1, 80, 11, 35},  // an odd surplus leaves the extra column on the right
      {1, 80, 79, 1},   {1, 80, 80, 1},   {1, 80, 120, 1}, {10, 70, 61, 10},
      {10, 70, 62, 10}, {10, 70, 59, 11}, {10, 70, 1, 40}, {20, 10, 3, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("x1 " + std::to_string(c.x1) + " x2 " + std::to_string(c.x2) + " length " +
                 std::to_string(c.length));
    Screen s;
    s.Pattern();
    // Row 13 is kept along with row 12, so that text running past column 80 would show.
    std::string rowBefore = s.machine.RowText(12) + s.machine.RowText(13);
    std::string attrsBefore = s.machine.RowAttrs(12) + s.machine.RowAttrs(13);
    ShowMessage(s.r, c.x1, c.x2, 12, 15, 4, Letters(c.length));
    int written = c.length < 80 ? c.length : 80;
    std::string expected = rowBefore, expectedAttrs = attrsBefore;
    for (int k = 0; k < written; ++k) {
      std::size_t cell = static_cast<std::size_t>(c.column - 1 + k);
      expected[cell] = static_cast<char>('A' + k % 26);
      expectedAttrs.replace(cell * 2, 2, "4F");
    }
    EXPECT_EQ(s.machine.RowText(12) + s.machine.RowText(13), expected);
    EXPECT_EQ(s.machine.RowAttrs(12) + s.machine.RowAttrs(13), expectedAttrs);
  }
}

TEST(SetAreaAttr, SetsTheRectangleAndKeepsCharacters) {
  Screen s;
  s.Pattern();
  std::string before = s.Snapshot();
  SetAreaAttr(s.r, 5, 3, 4, 3, 1, 2);  // count 0
  SetAreaAttr(s.r, 5, 4, 9, 3, 1, 2);  // no rows
  EXPECT_EQ(s.Snapshot(), before);

  SetAreaAttr(s.r, 3, 2, 6, 4, 14, 1);
  for (int row = 1; row <= 5; ++row)
    for (int column = 1; column <= 8; ++column) {
      bool inside = column >= 3 && column <= 6 && row >= 2 && row <= 4;
      uint8_t old = static_cast<uint8_t>(row * 3 + column);
      EXPECT_EQ(s.machine.AttrAt(column, row), inside ? 0x1E : old) << column << "," << row;
    }
  // A Snapshot row begins with its 80 characters, so this compares the text alone, and over the
  // whole page rather than just around the rectangle.
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(s.machine.RowText(row), before.substr((row - 1) * 241, 80));
}

// --- Rectangles ------------------------------------------------------------------------

TEST(ClearArea, ClipsAtColumn80ButNotBelow) {
  // An x2 of 200 must stop at column 80, or the blanks would run on into rows 2 and 3. Columns 5
  // to 4 are a width of 0 and clear nothing, while 5 to 3 give -1 and still clear column 5.
  struct Case {
    int16_t x1, y1, x2, y2;
    int firstColumn, lastColumn;  // of the blanks on each row y1..y2; none when first > last
  } cases[] = {
      {1, 1, 200, 1, 1, 80},  {5, 1, 4, 1, 5, 4}, {5, 2, 9, 1, 5, 4},
      {10, 3, 12, 5, 10, 12}, {5, 2, 3, 2, 5, 5},  // a negative width becomes a run of one blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ClearArea(" + std::to_string(c.x1) + "," + std::to_string(c.y1) + "," +
                 std::to_string(c.x2) + "," + std::to_string(c.y2) + ")");
    Screen s;
    s.Pattern();
    std::string before = s.Snapshot();
    ClearArea(s.r, c.x1, c.y1, c.x2, c.y2, 7, 1);
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) {
        bool cleared =
            row >= c.y1 && row <= c.y2 && column >= c.firstColumn && column <= c.lastColumn;
        std::size_t at = static_cast<std::size_t>((row - 1) * 241 + column - 1);
        uint8_t oldAttr = static_cast<uint8_t>(row * 3 + column);
        ASSERT_EQ(s.machine.CharAt(column, row), cleared ? ' ' : static_cast<uint8_t>(before[at]))
            << column << "," << row;
        ASSERT_EQ(s.machine.AttrAt(column, row), cleared ? 0x17 : oldAttr) << column << "," << row;
      }
  }
}

// The box as rows of characters, '.' for cells left as they were.
std::vector<std::string> BoxRows(const Screen& s, int x1, int y1, int x2, int y2) {
  std::vector<std::string> rows;
  for (int row = y1; row <= y2; ++row) {
    std::string text;
    for (int column = x1; column <= x2; ++column)
      text.push_back(static_cast<char>(s.machine.CharAt(column, row)));
    rows.push_back(text);
  }
  return rows;
}

// Gives the box tests a uniform background. None of the styles they use draws with a dot, so a dot
// in BoxRows means an untouched cell.
void FillDots(Screen& s) {
  for (uint8_t row = 1; row <= 25; ++row)
    WriteAt(s.r, 1, row, 0x07, String255(std::string(80, '.')));
}

TEST(DrawBox, DrawsEachStyleAndLeavesTheInside) {
  struct Case {
    // Styles 1 to 4 select sets of line characters. 42 and 12Bh use their low byte, 2Ah or 2Bh, as
    // the character itself, and 0 draws blanks.
    uint16_t style;
    const char* chars;  // top left, top right, bottom left, bottom right, horizontal, vertical
  } cases[] = {
      {0, "      "},
      {1, "\xDA\xBF\xC0\xD9\xC4\xB3"},
      {2, "\xC9\xBB\xC8\xBC\xCD\xBA"},
      {3, "\xD6\xB7\xD3\xBD\xC4\xBA"},
      {4, "\xD5\xB8\xD4\xBE\xCD\xB3"},
      {42, "******"},
      {0x12B, "++++++"},  // only the low byte counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("style " + std::to_string(c.style));
    Screen s;
    FillDots(s);
    DrawBox(s.r, 10, 5, 14, 8, 14, 4, c.style);
    std::string tl(1, c.chars[0]), tr(1, c.chars[1]), bl(1, c.chars[2]), br(1, c.chars[3]);
    std::string h(3, c.chars[4]), v(1, c.chars[5]);
    std::vector<std::string> expected = {
        std::string(7, '.'),       "." + tl + h + tr + ".", "." + v + "..." + v + ".",
        "." + v + "..." + v + ".", "." + bl + h + br + ".", std::string(7, '.'),
    };
    // The view reaches one cell beyond the box on all four sides, so the ring of dots must survive
    // as well as the inside.
    EXPECT_EQ(BoxRows(s, 9, 4, 15, 9), expected);
    for (int row = 5; row <= 8; ++row) {
      EXPECT_EQ(s.machine.AttrAt(10, row), 0x4E);
      EXPECT_EQ(s.machine.AttrAt(14, row), 0x4E);
      // Column 12 lies between the sides, so only the top and bottom lines may recolour it; 14 on
      // 4 is 4Eh.
      EXPECT_EQ(s.machine.AttrAt(12, row), row == 5 || row == 8 ? 0x4E : 0x07);
    }
  }
}

// Corners are drawn even where no room is left between them. With y2 = y1 both lines fall on row
// 5, and corners C0h and D9h remain because the bottom line is drawn last.
TEST(DrawBox, DegenerateRectangles) {
  struct Case {
    const char* name;
    int16_t x1, y1, x2, y2;
    std::vector<std::string> rows;  // columns 9..14, rows 4..8
  } cases[] = {
      {"x2 = x1 + 1: corners side by side",
       10,
       5,
       11,
       7,
       {"......", ".\xDA\xBF...", ".\xB3\xB3...", ".\xC0\xD9...", "......"}},
      {"y2 = y1 + 1: no side rows",
       10,
       5,
       13,
       6,
       {"......", ".\xDA\xC4\xC4\xBF.", ".\xC0\xC4\xC4\xD9.", "......", "......"}},
      {"y2 = y1: the bottom line overwrites the top",
       10,
       5,
       13,
       5,
       {"......", ".\xC0\xC4\xC4\xD9.", "......", "......", "......"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    FillDots(s);
    DrawBox(s.r, c.x1, c.y1, c.x2, c.y2, 7, 0, 1);
    EXPECT_EQ(BoxRows(s, 9, 4, 14, 8), c.rows);
  }
}

TEST(DrawWindow, LeavesOneBlankColumnOnEachSide) {
  Screen s;
  FillDots(s);
  // The frame's sides stand one column in, at 9 and 71, while blanks and colour cover 8 to 72.
  // Rows have no margin, so the lines lie on 6 and 20 themselves.
  DrawWindow(s.r, 8, 6, 72, 20, 15, 1, 2);
  for (int row = 5; row <= 21; ++row)
    for (int column = 6; column <= 74; ++column) {
      bool inWindow = column >= 8 && column <= 72 && row >= 6 && row <= 20;
      uint8_t expected = '.';
      if (inWindow) {
        bool top = row == 6, bottom = row == 20, left = column == 9, right = column == 71;
        // Keeps the horizontal lines out of the margin columns 8 and 72, which stay blank on the
        // top and bottom rows too.
        bool frameColumn = column >= 9 && column <= 71;
        expected = ' ';
        if (top && left)
          expected = 0xC9;
        else if (top && right)
          expected = 0xBB;
        else if (bottom && left)
          expected = 0xC8;
        else if (bottom && right)
          expected = 0xBC;
        else if ((top || bottom) && frameColumn)
          expected = 0xCD;
        else if (left || right)
          expected = 0xBA;
      }
      ASSERT_EQ(s.machine.CharAt(column, row), expected) << column << "," << row;
      ASSERT_EQ(s.machine.AttrAt(column, row), inWindow ? 0x1F : 0x07) << column << "," << row;
    }
}

TEST(DrawWindow, WithoutMarginFramesTheOuterCells) {
  Screen s;
  FillDots(s);
  // Set after Screen is built, because starting the layer leaves the margin at 1. With 0 the frame
  // falls on columns 8 and 12 themselves.
  s.r.screen.windowMargin = 0;
  DrawWindow(s.r, 8, 6, 12, 9, 15, 1, 1);
  std::vector<std::string> expected = {
      ".......",       ".\xDA\xC4\xC4\xC4\xBF.", ".\xB3   \xB3.",
      ".\xB3   \xB3.", ".\xC0\xC4\xC4\xC4\xD9.", ".......",
  };
  EXPECT_EQ(BoxRows(s, 7, 5, 13, 10), expected);
}

// --- Detection -------------------------------------------------------------------------

struct DetectionCase {
  const char* name;
  VideoConfig config;
  // From 3 on the types in the table come in pairs, odd for monochrome and even for colour: 3 and
  // 4 for MCGA, 5 and 6 for EGA, 7 and 8 for VGA.
  uint8_t displayType;
  // egaOrVga holds for an MCGA as well. A colour type is not enough for colour: mode 2 makes it
  // false, while mode 7 leaves it true.
  bool egaOrVga, colour;
  // Follows the mode and not the adapter: B000h for mode 7, B800h for modes 2 and 3.
  uint16_t segment;
  // Set for a CGA with its screen at B800h, even when the equipment flags make the display type 1.
  // The same adapter in mode 7 gives 0.
  uint8_t snowCheck;
};

TEST(DetectVideo, ClassifiesEachAdapterDisplayAndMode) {
  const DetectionCase cases[] = {
      {"MDA", Video(Adapter::Mda, false, 7), 1, false, false, 0xB000, 0},
      {"CGA mode 3", Video(Adapter::Cga, true, 3), 2, false, true, 0xB800, 1},
      {"CGA mode 2", Video(Adapter::Cga, true, 2), 2, false, false, 0xB800, 1},
      {"CGA, equipment flags say monochrome", Video(Adapter::Cga, false, 3), 1, false, false,
       0xB800, 1},
      {"CGA in mode 7", Video(Adapter::Cga, true, 7), 2, false, true, 0xB000, 0},
      {"EGA colour", Video(Adapter::Ega, true, 3), 6, true, true, 0xB800, 0},
      {"EGA mono", Video(Adapter::Ega, false, 7), 5, true, false, 0xB000, 0},
      {"EGA colour mode 2", Video(Adapter::Ega, true, 2), 6, true, false, 0xB800, 0},
      {"MCGA colour", Video(Adapter::Mcga, true, 3), 4, true, true, 0xB800, 0},
      {"MCGA mono", Video(Adapter::Mcga, false, 3), 3, true, false, 0xB800, 0},
      {"VGA colour", Video(Adapter::Vga, true, 3), 8, true, true, 0xB800, 0},
      {"VGA colour mode 2", Video(Adapter::Vga, true, 2), 8, true, false, 0xB800, 0},
      {"VGA colour in mode 7", Video(Adapter::Vga, true, 7), 8, true, true, 0xB000, 0},
      {"VGA mono", Video(Adapter::Vga, false, 7), 7, true, false, 0xB000, 0},
      {"VGA 50 rows", Video(Adapter::Vga, true, 3, 50), 8, true, true, 0xB800, 0},
  };
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(c.config);
    EXPECT_EQ(DisplayType(s.r), c.displayType);
    EXPECT_EQ(HasEgaOrVga(s.r), c.egaOrVga);
    EXPECT_EQ(IsColour(s.r), c.colour);
    EXPECT_EQ(CurrentVideoMode(s.r), c.config.mode);
    EXPECT_EQ(s.r.screen.videoSegment, c.segment);
    EXPECT_EQ(s.r.screen.targetSegment, c.segment);
    EXPECT_EQ(s.r.screen.targetOffset, 0);
    EXPECT_EQ(s.r.screen.snowCheck, c.snowCheck);
    EXPECT_EQ(s.r.screen.windowMargin, 1);
    // The writes land on the page the display shows.
    WriteAt(s.r, 2, 3, 0x1E, String255("ok"));
    EXPECT_EQ(quire::testing::RowSlice(s.machine, 3, 2, 2), "ok");
  }
}

TEST(DisplayType, MapsTheDisplayCombinationCode) {
  // Codes 3, 6, 9, 13 and FFh fall back to type 2, while 0 stays 0. Codes 10 and 12 share type 4.
  struct Case {
    uint8_t code, type;
  } cases[] = {{0, 0}, {1, 1}, {2, 2},  {3, 2},  {4, 6},  {5, 5},  {6, 2},   {7, 7},
               {8, 8}, {9, 2}, {10, 4}, {11, 3}, {12, 4}, {13, 2}, {0xFF, 2}};
  for (const Case& c : cases) {
    VideoConfig config = Video(Adapter::Vga, true, 3);
    // Has to be in the config before Screen is built, since the screen layer starts inside the
    // constructor.
    config.displayCombinationCode = c.code;
    Screen s(config);
    EXPECT_EQ(DisplayType(s.r), c.type) << "code " << int(c.code);
    bool mono = c.type == 1 || c.type == 3 || c.type == 5 || c.type == 7;
    EXPECT_EQ(IsColour(s.r), !mono) << "code " << int(c.code);
  }
}

TEST(IsColour, AsksTheBiosAfreshEachTime) {
  Screen s(Video(Adapter::Vga, true, 3));
  EXPECT_TRUE(IsColour(s.r));
  pc::Registers setMode;
  // AH 0 is the BIOS call that sets a mode, with the mode number in AL. The display stays a colour
  // one, so only a fresh look at the mode can change the answer.
  setMode.ax = 0x0002;
  s.machine.Pc().Int10(setMode);
  EXPECT_FALSE(IsColour(s.r));
  setMode.ax = 0x0003;
  s.machine.Pc().Int10(setMode);
  EXPECT_TRUE(IsColour(s.r));
}

TEST(DetectVideo, IsNotRepeatedAfterAModeChange) {
  Screen s(Video(Adapter::Vga, true, 3));
  pc::Registers setMode;
  setMode.ax = 0x0007;
  s.machine.Pc().Int10(setMode);
  WriteAt(s.r, 1, 1, 0x07, String255("x"));
  // Mode 7 has its screen at B000h, but the target found at the start is kept. The x is therefore
  // looked for at B800h directly, not on the page now shown.
  EXPECT_EQ(s.r.screen.targetSegment, 0xB800);
  EXPECT_EQ(s.machine.Pc().Peek(pc::Linear(0xB800, 0)), 'x');
}

// --- The retrace wait of the CGA ---------------------------------------------------------

std::vector<uint8_t> StatusReads(const pc::SimulatedMachine& m) {
  // The checks are EXPECT because ASSERT returns without a value and would not compile in a
  // function that returns one.
  std::vector<uint8_t> reads;
  for (const auto& access : m.PortLog()) {
    EXPECT_FALSE(access.write) << "port " << access.port;
    EXPECT_EQ(access.port, 0x3DA);
    reads.push_back(access.value);
  }
  return reads;
}

TEST(RetraceWait, FollowsTheStatusPortBeforeEachStore) {
  struct Case {
    const char* name;
    // With 1, 1, 0, 0, 1 the two 1s are a retrace already under way, the first 0 ends it, and the
    // wait goes on until bit 0 is set again, so the store follows the fifth read. Bit 3, 08h,
    // releases the store in the first phase but is ignored in the second.
    std::vector<uint8_t> script;
    std::size_t reads;  // taken from the script before the store
  } cases[] = {
      {"vertical retrace: store at once", {0x08}, 1},
      {"vertical retrace during a horizontal one", {0x09}, 1},
      {"display on: wait for the next horizontal retrace", {0x00, 0x00, 0x00, 0x01}, 4},
      {"a horizontal retrace under way is let pass", {0x01, 0x01, 0x00, 0x00, 0x01}, 5},
      {"a vertical retrace ends the letting pass", {0x01, 0x01, 0x08}, 3},
      {"only bit 0 ends the wait for a horizontal retrace", {0x00, 0x08, 0x08, 0x01}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(Video(Adapter::Cga, true, 3));
    ASSERT_EQ(s.r.screen.snowCheck, 1);
    s.machine.ClearPortLog();
    std::vector<uint8_t> script = c.script;
    script.push_back(0x08);  // the next store's answer, to show where this one stopped
    s.machine.ScriptPort(0x3DA, script);
    // Character and attribute go out in one store, so one cell means one wait, and that wait must
    // use up the case's script exactly.
    WriteAt(s.r, 1, 1, 0x07, String255("a"));
    EXPECT_EQ(StatusReads(s.machine), c.script);
    EXPECT_EQ(s.machine.CharAt(1, 1), 'a');
    s.machine.ClearPortLog();
    WriteAt(s.r, 2, 1, 0x07, String255("b"));
    EXPECT_EQ(StatusReads(s.machine), std::vector<uint8_t>{0x08});
  }
}

TEST(RetraceWait, EveryStoreWaitsOnACga) {
  Screen s(Video(Adapter::Cga, true, 3));
  // 08h ends a wait after one read, so reads count stores. The steps need 5 + 3 + 4 + 6 = 18
  // values, and the 6 are three columns by two rows.
  s.machine.ScriptPort(0x3DA, std::vector<uint8_t>(64, 0x08));
  struct Step {
    const char* name;
    std::size_t stores;
    std::function<void()> run;
  } steps[] = {
      {"WriteAt", 5, [&] { WriteAt(s.r, 1, 1, 0x07, String255("abcde")); }},
      {"WriteCharsAt", 3, [&] { WriteCharsAt(s.r, 1, 2, String255("abc")); }},
      {"SetAttrAt", 4, [&] { SetAttrAt(s.r, 1, 2, 0x1E, 4); }},
      {"ClearArea", 6, [&] { ClearArea(s.r, 1, 3, 3, 4, 7, 0); }},
  };
  for (const Step& step : steps) {
    s.machine.ClearPortLog();
    step.run();
    EXPECT_EQ(StatusReads(s.machine).size(), step.stores) << step.name;
  }
}

TEST(RetraceWait, NoPortAccessWithoutSnowCheck) {
  // The CGA is here in mode 7, where snowCheck is 0, to show that the flag and not the adapter
  // brings on the wait.
  for (VideoConfig config : {Video(Adapter::Vga, true, 3), Video(Adapter::Ega, true, 3),
                             Video(Adapter::Cga, true, 7), Video(Adapter::Mda, false, 7)}) {
    Screen s(config);
    s.machine.ClearPortLog();
    WriteAt(s.r, 1, 1, 0x07, String255("abc"));
    WriteCharsAt(s.r, 1, 2, String255("abc"));
    SetAttrAt(s.r, 1, 3, 0x70, 3);
    DrawWindow(s.r, 1, 1, 20, 10, 7, 1, 1);
    EXPECT_TRUE(s.machine.PortLog().empty()) << "adapter " << int(config.adapter);
  }
}

// --- Blink switch ------------------------------------------------------------------------

TEST(Blink, SwitchesByAdapterClass) {
  struct Case {
    const char* name;
    VideoConfig config;
    // The class passed in decides, not the adapter: a VGA given class 1 or 0 must leave blinking
    // as it is.
    uint8_t kind;
    // 09h and 29h differ only in bit 5, 20h, the blink bit. Class 3 switches through the BIOS, so
    // no port writes are expected for it.
    std::vector<uint8_t> offWrites, onWrites;  // values written to port 3D8h
    bool biosSwitch;
  } cases[] = {
      {"CGA", Video(Adapter::Cga, true, 3), 2, {0x09}, {0x29}, false},
      {"EGA", Video(Adapter::Ega, true, 3), 3, {}, {}, true},
      {"VGA", Video(Adapter::Vga, true, 3), 3, {}, {}, true},
      {"monochrome class on a VGA", Video(Adapter::Vga, true, 3), 1, {}, {}, false},
      {"MDA", Video(Adapter::Mda, false, 7), 1, {}, {}, false},
      {"unknown class", Video(Adapter::Vga, true, 3), 0, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(c.config);
    // Hands over the logged writes and then empties the log, so that the second call sees only
    // what BlinkOn wrote.
    auto writes = [&] {
      std::vector<uint8_t> values;
      for (const auto& access : s.machine.PortLog()) {
        EXPECT_TRUE(access.write);
        EXPECT_EQ(access.port, 0x3D8);
        values.push_back(access.value);
      }
      s.machine.ClearPortLog();
      return values;
    };
    s.machine.ClearPortLog();
    ASSERT_TRUE(s.machine.Pc().Video().State().blink);
    BlinkOff(s.r, c.kind);
    EXPECT_EQ(writes(), c.offWrites);
    bool cgaSwitch = !c.offWrites.empty();
    // Blinking ends up off if either way of switching applied, so for classes 1 and 0 it must
    // still be on.
    EXPECT_EQ(s.machine.Pc().Video().State().blink, !(c.biosSwitch || cgaSwitch));
    BlinkOn(s.r, c.kind);
    EXPECT_EQ(writes(), c.onWrites);
    EXPECT_TRUE(s.machine.Pc().Video().State().blink);
  }
}

}  // namespace
}  // namespace quire::screen
