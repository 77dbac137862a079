// The picture the page shows: every glyph of the PC's font in its cell, the
// ninth dot of the line-drawing characters, the 16 colours, the monochrome
// adapter's attributes, the cell of each adapter and the cursor's shape.
#include "web/frame_painter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "web/font.h"

namespace quire::web {
namespace {

// A page of 80 x 50 cells, every cell `character` in `attr`.
std::vector<uint8_t> PageOf(uint8_t character, uint8_t attr) {
  // A row is 80 cells of two bytes, character then attribute, so 160 bytes. The page is sized for
  // 50 rows, the most that a test here configures, and so serves 25 rows as well.
  std::vector<uint8_t> page(160 * 50);
  for (std::size_t i = 0; i < page.size(); i += 2) {
    page[i] = character;
    page[i + 1] = attr;
  }
  return page;
}

TEST(FramePainter, EveryGlyphStandsInItsCellDotForDot) {
  // At 25 rows the VGA cell is 16 lines high and at 50 rows it is 8, so two of the fonts are
  // checked.
  for (uint8_t rows : {25, 50}) {
    FramePainter painter;
    painter.Configure(GeometryFor(pc::Adapter::Vga, true, rows), rows);
    const CellGeometry& g = painter.Geometry();
    std::vector<uint8_t> page(160 * 50);
    // The cast wraps the cell number at 256, so cell 256 holds character 0 again. Only the first
    // 256 cells are compared below.
    for (int i = 0; i < 80 * rows; ++i) {
      page[2 * i] = static_cast<uint8_t>(i);
      page[2 * i + 1] = 0x1E;
    }
    // All bits are set because the 256 characters reach into the fourth row. The tests that look
    // at the top row alone pass 1.
    painter.Paint(page.data(), ~uint64_t{0}, false);
    for (int c = 0; c < 256; ++c) {
      // Character C8h, 200, stands in column 40 of row 2, so at 25 rows its top left dot is at x
      // 360, y 32.
      int x0 = (c % 80) * g.width, y0 = (c / 80) * g.Height();
      const uint8_t* glyph = FontGlyphs(g.glyphLines) + c * g.glyphLines;
      for (int line = 0; line < g.glyphLines; ++line) {
        for (int dot = 0; dot < 9; ++dot) {
          // Bit 7 is the leftmost dot. The ninth dot has no bit of its own: it repeats bit 0 for
          // C0h-DFh and is background for the rest. A glyph line of 81h lights dots 0 and 7, and
          // in character C4h dot 8 too.
          bool ink = dot < 8 ? (glyph[line] >> (7 - dot) & 1) != 0
                             : c >= 0xC0 && c <= 0xDF && (glyph[line] & 1) != 0;
          EXPECT_EQ(painter.PixelAt(x0 + dot, y0 + line), ink ? kCgaRgb[14] : kCgaRgb[1])
              << "character " << c << " line " << line << " dot " << dot << " at " << int{rows};
        }
      }
    }
  }
}

TEST(FramePainter, TheFontHasAGlyphForEveryCharacterButTheBlanks) {
  for (int lines : {8, 14, 16}) {
    for (int c = 0; c < 256; ++c) {
      const uint8_t* glyph = FontGlyphs(lines) + c * lines;
      bool blank = true;
      for (int line = 0; line < lines; ++line) blank = blank && glyph[line] == 0;
      // The comparison works both ways: a missing glyph fails, and so does a dot in one of the
      // three blanks.
      EXPECT_EQ(blank, c == 0 || c == 0x20 || c == 0xFF) << "character " << c << ", " << lines;
    }
  }
}

TEST(FramePainter, LinesAndBlocksRunOnIntoTheNextCell) {
  // ─ ═ █ ▄ ▀ reach the ninth dot and the first of the next cell on the same lines.
  for (uint8_t c : {0xC4, 0xCD, 0xDB, 0xDC, 0xDF, 0xC5, 0xCE}) {
    FramePainter painter;
    painter.Configure(GeometryFor(pc::Adapter::Vga, true, 25), 25);
    std::vector<uint8_t> page = PageOf(c, 0x07);
    painter.Paint(page.data(), 1, false);
    int lit = 0;
    // Dot 7 is the glyph's last, dot 8 the ninth and dot 9 the first of the next cell, which holds
    // the same character. All three must agree on every line, or a drawn line would show a gap.
    for (int y = 0; y < 16; ++y) {
      bool left = painter.PixelAt(7, y) == kCgaRgb[7];
      EXPECT_EQ(painter.PixelAt(8, y) == kCgaRgb[7], left) << int{c} << " line " << y;
      EXPECT_EQ(painter.PixelAt(9, y) == kCgaRgb[7], left) << int{c} << " line " << y;
      lit += left;
    }
    // A glyph with no dot at the right edge would pass the comparisons above without proving
    // anything, so at least one line must be lit.
    EXPECT_GT(lit, 0) << int{c};
  }
  // Outside C0h-DFh the ninth dot is the background: ░ and letters keep their gap.
  for (uint8_t c : {0xB0, 0xB1, 0xB2, 0x4D, 0xBF}) {
    FramePainter painter;
    painter.Configure(GeometryFor(pc::Adapter::Vga, true, 25), 25);
    std::vector<uint8_t> page = PageOf(c, 0x07);
    painter.Paint(page.data(), 1, false);
    // BFh is the last code before the range that repeats its eighth dot.
    for (int y = 0; y < 16; ++y) EXPECT_EQ(painter.PixelAt(8, y), kCgaRgb[0]) << int{c};
  }
}

TEST(FramePainter, ColoursAreThePcsWithBrightBackgroundsUnlessBlinking) {
  for (int attr = 0; attr < 256; ++attr) {
    for (bool blink : {false, true}) {
      FramePainter painter;
      painter.Configure(GeometryFor(pc::Adapter::Vga, true, 25), 25);
      std::vector<uint8_t> blank = PageOf(' ', static_cast<uint8_t>(attr));
      painter.Paint(blank.data(), 1, blink);
      // With blinking on, bit 7 of the attribute no longer belongs to the background. Attribute
      // 9Eh has background 9 without blinking and background 1 with it.
      int background = blink ? (attr >> 4) & 7 : attr >> 4;
      EXPECT_EQ(painter.PixelAt(4, 8), kCgaRgb[background]) << attr << " blink " << blink;
      // The full block fills its cell, so the dot that showed the background now shows the
      // foreground. The foreground keeps its four bits whether or not blinking is on.
      std::vector<uint8_t> block = PageOf(0xDB, static_cast<uint8_t>(attr));
      painter.Paint(block.data(), 1, blink);
      EXPECT_EQ(painter.PixelAt(4, 8), kCgaRgb[attr & 15]) << attr;
    }
  }
}

TEST(FramePainter, AMonochromeAdapterShowsAttributesAsItsOwn) {
  struct Case {
    uint8_t attr;
    uint32_t ink, paper;
    bool underline;
  };
  // Only the listed attributes differ in look: 07h normal, 0Fh bright, 70h reversed, 01h and 09h
  // underlined, 00h invisible. The blue that 01h means on a colour adapter must not appear.
  const Case cases[] = {
      {0x07, 0xAAAAAA, 0x000000, false}, {0x0F, 0xFFFFFF, 0x000000, false},
      {0x70, 0x000000, 0xAAAAAA, false}, {0x01, 0xAAAAAA, 0x000000, true},
      {0x09, 0xFFFFFF, 0x000000, true},  {0x00, 0x000000, 0x000000, false},
  };
  for (const Case& c : cases) {
    FramePainter painter;
    painter.Configure(GeometryFor(pc::Adapter::Mda, false, 25), 25);
    EXPECT_EQ(painter.Width(), 720);
    EXPECT_EQ(painter.Height(), 350);
    std::vector<uint8_t> block = PageOf(0xDB, c.attr), blank = PageOf(' ', c.attr);
    painter.Paint(block.data(), 1, false);
    EXPECT_EQ(painter.PixelAt(3, 5), c.ink) << int{c.attr};
    painter.Paint(blank.data(), 1, false);
    EXPECT_EQ(painter.PixelAt(3, 5), c.paper) << int{c.attr};
    EXPECT_EQ(painter.PixelAt(3, 13), c.underline ? c.ink : c.paper) << int{c.attr};
  }
}

TEST(FramePainter, EachAdapterHasItsOwnCell) {
  struct Case {
    pc::Adapter adapter;
    bool colour;
    uint8_t rows;
    int width, height;
  };
  // The sizes are 80 cells of 9 or 8 dots across, and the rows times the cell's height down: 43
  // rows of 8 lines give 344, and 25 rows of 14 give 350.
  const Case cases[] = {
      {pc::Adapter::Vga, true, 25, 720, 400},  {pc::Adapter::Vga, true, 50, 720, 400},
      {pc::Adapter::Vga, true, 43, 720, 344},  {pc::Adapter::Ega, true, 25, 640, 350},
      {pc::Adapter::Ega, true, 43, 640, 344},  {pc::Adapter::Cga, true, 25, 640, 400},
      {pc::Adapter::Mda, false, 25, 720, 350}, {pc::Adapter::Vga, false, 25, 720, 400},
  };
  for (const Case& c : cases) {
    FramePainter painter;
    painter.Configure(GeometryFor(c.adapter, c.colour, c.rows), c.rows);
    EXPECT_EQ(painter.Width(), c.width) << int(c.adapter) << " " << int{c.rows};
    EXPECT_EQ(painter.Height(), c.height) << int(c.adapter) << " " << int{c.rows};
  }
}

TEST(FramePainter, TheCursorTakesTheShapeAndTheColourOfItsCell) {
  FramePainter painter;
  painter.Configure(GeometryFor(pc::Adapter::Vga, true, 25), 25);
  std::vector<uint8_t> page = PageOf(' ', 0x1E);
  pc::VideoState state;
  state.cursorColumn = 10;
  state.cursorRow = 24;
  // The shape is given in lines of an 8-line cell, whatever the height of the real one.
  state.cursorStart = 6;
  state.cursorEnd = 7;
  CursorPlace underline = painter.Cursor(state, false, page.data());
  EXPECT_TRUE(underline.visible);
  EXPECT_EQ(underline.column, 10);
  EXPECT_EQ(underline.row, 24);
  // The VGA's underline: lines 13 and 14 of 16, in the cell's yellow.
  EXPECT_EQ(underline.top, 13);
  EXPECT_EQ(underline.bottom, 15);
  EXPECT_EQ(underline.rgb, kCgaRgb[14]);
  state.cursorStart = 0;
  CursorPlace block = painter.Cursor(state, false, page.data());
  EXPECT_EQ(block.top, 0);
  EXPECT_EQ(block.bottom, 16);
  // The state still asks for a full block, so the flag alone makes the cursor invisible.
  EXPECT_FALSE(painter.Cursor(state, true, page.data()).visible);
  // At 50 rows the 8-line cell takes the shape as it is.
  painter.Configure(GeometryFor(pc::Adapter::Vga, true, 50), 50);
  state.cursorStart = 6;
  CursorPlace small = painter.Cursor(state, false, page.data());
  EXPECT_EQ(small.top, 6);
  EXPECT_EQ(small.bottom, 8);
}

}  // namespace
}  // namespace quire::web
