// Video memory on an ncurses screen: the cells ncurses holds after a render,
// read back, and what a render sends to the terminal.
#include "host/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "curses_fixture.h"
#include "host/cp437.h"

namespace quire::host {
namespace {

using Page = std::array<uint8_t, 80 * 50 * 2>;
constexpr uint64_t kAllRows = ~uint64_t{0};

void Put(Page& page, int column, int row, uint8_t character, uint8_t attr) {
  page[(row * 80 + column) * 2] = character;
  page[(row * 80 + column) * 2 + 1] = attr;
}

// Rows 0-15, columns 0-15: character and attribute r*16+c, so every glyph and
// every colour combination appears once.
Page GlyphGrid() {
  Page page{};
  for (int cell = 0; cell < 80 * 50; ++cell) Put(page, cell % 80, cell / 80, ' ', 0x07);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      Put(page, c, r, static_cast<uint8_t>(r * 16 + c), static_cast<uint8_t>(r * 16 + c));
  return page;
}

struct ReadBack {
  wchar_t glyph;
  attr_t attributes;
  int pair;
};

ReadBack CellAt(int column, int row) {
  cchar_t cell;
  mvwin_wch(stdscr, row, column, &cell);
  wchar_t text[CCHARW_MAX + 1] = {};
  attr_t attributes = 0;
  short shortPair = 0;
  int pair = 0;
  getcchar(&cell, text, &attributes, &shortPair, &pair);
  return {text[0], attributes & ~A_COLOR, pair};
}

TEST(Renderer, AllGlyphsAndColoursReachTheScreen) {
  testing::CursesOnPipe curses("tmux-256color", 25, 80);
  ASSERT_TRUE(curses.Ok());
  Renderer renderer(ColourModel::Ansi16);
  Page page = GlyphGrid();
  renderer.Render(page.data(), kAllRows, {25, false, true, 0, 0});
  for (int code = 0; code < 256; ++code) {
    ReadBack cell = CellAt(code % 16, code / 16);
    EXPECT_EQ(static_cast<char32_t>(cell.glyph), kCp437[code]) << "code " << code;
    EXPECT_EQ(cell.pair, 1 + code) << "code " << code;
    EXPECT_EQ(cell.attributes, A_NORMAL) << "code " << code;
  }
  // Spot checks against the PC's glyphs, the control codes among them.
  EXPECT_EQ(CellAt(1, 0).glyph, L'☺');
  EXPECT_EQ(CellAt(15, 7).glyph, L'⌂');
  EXPECT_EQ(CellAt(9, 12).glyph, L'╔');
  EXPECT_EQ(CellAt(0, 11).glyph, L'░');
}

TEST(Renderer, BlinkOnShowsBitSevenAsBlinkInsteadOfBrightBackground) {
  testing::CursesOnPipe curses("tmux-256color", 25, 80);
  ASSERT_TRUE(curses.Ok());
  Renderer renderer(ColourModel::Ansi16);
  Page page = GlyphGrid();
  renderer.Render(page.data(), kAllRows, {25, true, true, 0, 0});
  ReadBack cell = CellAt(15, 9);  // attribute 9Fh
  EXPECT_EQ(cell.pair, 1 + 0x1F);
  EXPECT_EQ(cell.attributes, A_BLINK);
  renderer.Render(page.data(), 0, {25, false, true, 0, 0});  // the switch alone redraws everything
  cell = CellAt(15, 9);
  EXPECT_EQ(cell.pair, 1 + 0x9F);
  EXPECT_EQ(cell.attributes, A_NORMAL);
}

TEST(Renderer, MonochromeTerminalShowsAttributesAsAMonochromeAdapter) {
  testing::CursesOnPipe curses("vt100", 25, 80);
  ASSERT_TRUE(curses.Ok());
  Renderer renderer(ColourModel::Mono);
  Page page = GlyphGrid();
  Put(page, 20, 0, 'A', 0x00);
  Put(page, 21, 0, 'B', 0x70);
  Put(page, 22, 0, 'C', 0x01);
  Put(page, 23, 0, 'D', 0x0F);
  renderer.Render(page.data(), kAllRows, {25, false, true, 0, 0});
  EXPECT_EQ(CellAt(20, 0).glyph, L' ');
  EXPECT_EQ(CellAt(21, 0).attributes, A_REVERSE);
  EXPECT_EQ(CellAt(22, 0).attributes, A_UNDERLINE);
  EXPECT_EQ(CellAt(23, 0).attributes, A_BOLD);
  EXPECT_EQ(CellAt(23, 0).pair, 0);
}

TEST(Renderer, EightColourTerminalFoldsBrightColours) {
  testing::CursesOnPipe curses("screen", 25, 80);
  ASSERT_TRUE(curses.Ok());
  Renderer renderer(ColourModel::Ansi8);
  ASSERT_GE(COLOR_PAIRS, 64);
  Page page = GlyphGrid();
  renderer.Render(page.data(), kAllRows, {25, false, true, 0, 0});
  EXPECT_EQ(CellAt(7, 0).pair, 0);    // 07h: the terminal's own white on black
  EXPECT_EQ(CellAt(0, 0).pair, 7);    // 00h takes the number pair 0 left free
  EXPECT_EQ(CellAt(14, 1).pair, 14);  // 1Eh: yellow on blue
  EXPECT_EQ(CellAt(14, 1).attributes, A_BOLD);
  EXPECT_EQ(CellAt(14, 9).pair, 14);  // 9Eh: the bright background folded
  EXPECT_EQ(CellAt(14, 9).attributes, A_BOLD);
  short foreground = 0, background = 0;
  pair_content(14, &foreground, &background);
  EXPECT_EQ(foreground, COLOR_YELLOW);
  EXPECT_EQ(background, COLOR_BLUE);
}

TEST(Renderer, DirectColourTerminalGetsTheExactCgaColours) {
  testing::CursesOnPipe curses("tmux-direct");
  if (!curses.Ok()) GTEST_SKIP() << "no terminfo entry tmux-direct (package ncurses-term)";
  Renderer renderer(ColourModel::Direct);
  struct Expected {
    uint8_t attr;
    int foreground, background;
  };
  for (Expected e : {Expected{0x1E, 0xFFFF55, 0x0000AA}, Expected{0x06, 0xAA5500, 0x000000},
                     Expected{0xF8, 0x555555, 0xFFFFFF}, Expected{0x3C, 0xFF5555, 0x00AAAA}}) {
    int foreground = -1, background = -1;
    extended_pair_content(1 + e.attr, &foreground, &background);
    EXPECT_EQ(foreground, e.foreground) << "attribute " << int{e.attr};
    EXPECT_EQ(background, e.background) << "attribute " << int{e.attr};
  }
}

TEST(Renderer, OnlyChangedCellsAreSent) {
  testing::CursesOnPipe curses("tmux-256color", 25, 80);
  ASSERT_TRUE(curses.Ok());
  Renderer renderer(ColourModel::Ansi16);
  Page page = GlyphGrid();
  renderer.Render(page.data(), kAllRows, {25, false, true, 0, 0});
  long first = curses.OutputBytes();
  EXPECT_GT(first, 2000);

  // Every row marked dirty but nothing changed: nothing reaches the terminal.
  renderer.Render(page.data(), kAllRows, {25, false, true, 0, 0});
  EXPECT_EQ(curses.OutputBytes(), first);

  // One cell changed: a few bytes.
  Put(page, 40, 20, 'X', 0x1E);
  renderer.Render(page.data(), uint64_t{1} << 20, {25, false, true, 0, 0});
  long one = curses.OutputBytes() - first;
  EXPECT_GT(one, 0);
  EXPECT_LT(one, 64);  // a cursor move, two colours, one glyph
  EXPECT_EQ(CellAt(40, 20).glyph, L'X');

  // A change in a row not marked dirty is not looked at (the dirty marks are the contract).
  Put(page, 41, 21, 'Y', 0x1E);
  renderer.Render(page.data(), 0, {25, false, true, 0, 0});
  EXPECT_EQ(CellAt(41, 21).glyph, L' ');
}

TEST(Renderer, CursorFollowsTheBiosPositionAndShape) {
  testing::CursesOnPipe curses("tmux-256color", 25, 80);
  ASSERT_TRUE(curses.Ok());
  Renderer renderer(ColourModel::Ansi16);
  Page page = GlyphGrid();
  renderer.Render(page.data(), kAllRows, {25, false, false, 14, 24});
  EXPECT_EQ(getcury(stdscr), 24);
  EXPECT_EQ(getcurx(stdscr), 14);
  long before = curses.OutputBytes();
  renderer.Render(page.data(), 0, {25, false, false, 14, 24});
  EXPECT_EQ(curses.OutputBytes(), before) << "an unchanged cursor costs nothing";
  renderer.Render(page.data(), 0, {25, false, false, 3, 5});
  EXPECT_EQ(getcury(stdscr), 5);
  EXPECT_EQ(getcurx(stdscr), 3);
}

TEST(Placement, CentredInLargerTerminalsAndWithoutTheTitleRowOneRowShort) {
  struct Case {
    int pictureRows, rows, columns;
    Alignment alignment;
    Placement want;
  };
  const Case cases[] = {
      {25, 25, 80, Alignment::Centre, {true, 0, 0, 0}},
      {25, 24, 80, Alignment::Centre, {true, 0, 0, 1}},
      {25, 24, 100, Alignment::Centre, {true, 0, 10, 1}},
      {25, 40, 120, Alignment::Centre, {true, 7, 20, 0}},
      {25, 30, 100, Alignment::Centre, {true, 2, 10, 0}},
      {25, 26, 81, Alignment::Centre, {true, 0, 0, 0}},  // odd spare room rounds towards the corner
      {43, 49, 80, Alignment::Centre, {true, 3, 0, 0}},
      {50, 50, 100, Alignment::Centre, {true, 0, 10, 0}},
      {25, 40, 120, Alignment::TopLeft, {true, 0, 0, 0}},
      {25, 24, 120, Alignment::TopLeft, {true, 0, 0, 1}},
      {25, 23, 80, Alignment::Centre, {false, 0, 0, 0}},
      {25, 25, 79, Alignment::Centre, {false, 0, 0, 0}},
      {50, 30, 80, Alignment::Centre, {false, 0, 0, 0}},  // rows not yet taken up from the new size
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlacePicture(c.pictureRows, c.rows, c.columns, c.alignment), c.want)
        << c.pictureRows << " rows on " << c.columns << " x " << c.rows;
}

// Every cell of the terminal as ncurses holds it.
std::vector<ReadBack> Screen() {
  std::vector<ReadBack> cells;
  for (int row = 0; row < LINES; ++row)
    for (int column = 0; column < COLS; ++column) cells.push_back(CellAt(column, row));
  return cells;
}

struct ModelCase {
  ColourModel model;
  const char* term;
};
const ModelCase kModels[] = {{ColourModel::Direct, "tmux-direct"},
                             {ColourModel::Ansi16, "tmux-256color"},
                             {ColourModel::Ansi8, "screen"},
                             {ColourModel::Mono, "vt100"}};

TEST(Renderer, OffsetPictureIsTheSamePictureOnEveryColourModel) {
  Page page = GlyphGrid();
  Put(page, 0, 24, 'S', 0x70);
  Put(page, 79, 24, 'E', 0x1E);
  for (const ModelCase& m : kModels) {
    SCOPED_TRACE(m.term);
    std::vector<ReadBack> reference;
    {
      testing::CursesOnPipe curses(m.term, 25, 80);
      if (!curses.Ok()) continue;  // tmux-direct needs ncurses-term
      Renderer renderer(m.model);
      renderer.Render(page.data(), kAllRows, {25, false, true, 0, 0});
      reference = Screen();
    }
    struct Size {
      int rows, columns;
      Alignment alignment;
    };
    for (Size size : {Size{40, 120, Alignment::Centre}, Size{24, 80, Alignment::Centre},
                      Size{31, 91, Alignment::Centre}, Size{40, 120, Alignment::TopLeft}}) {
      SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
      testing::CursesOnPipe curses(m.term, size.rows, size.columns);
      ASSERT_TRUE(curses.Ok());
      Renderer renderer(m.model, true, size.alignment);
      renderer.Render(page.data(), kAllRows, {25, false, true, 0, 0});
      Placement at = PlacePicture(25, size.rows, size.columns, size.alignment);
      int wrong = 0, stray = 0;
      for (int row = 0; row < size.rows; ++row)
        for (int column = 0; column < size.columns; ++column) {
          ReadBack cell = CellAt(column, row);
          int pictureRow = row - at.top + at.firstRow, pictureColumn = column - at.left;
          if (pictureRow >= at.firstRow && pictureRow < 25 && pictureColumn >= 0 &&
              pictureColumn < 80) {
            const ReadBack& want =
                reference[static_cast<std::size_t>(pictureRow * 80 + pictureColumn)];
            if (cell.glyph != want.glyph || cell.attributes != want.attributes ||
                cell.pair != want.pair)
              ++wrong;
          } else if (cell.glyph != L' ' || cell.attributes != A_NORMAL || cell.pair != 0) {
            ++stray;  // around the picture: blank in the terminal's own colours
          }
        }
      EXPECT_EQ(wrong, 0) << "picture cells that differ from the 80 x 25 picture";
      EXPECT_EQ(stray, 0) << "cells around the picture that are not blank";
    }
  }
}

TEST(Renderer, TooSmallATerminalShowsTheNoticeUntilThePictureFitsAgain) {
  testing::CursesOnPipe curses("tmux-256color", 25, 80);
  ASSERT_TRUE(curses.Ok());
  Renderer renderer(ColourModel::Ansi16);
  Page page = GlyphGrid();
  renderer.Render(page.data(), kAllRows, {25, false, false, 5, 10});
  resize_term(20, 60);
  renderer.Invalidate();
  renderer.Render(page.data(), kAllRows, {25, false, false, 5, 10});
  EXPECT_FALSE(renderer.Placed().fits);
  std::string notice = TooSmallNotice(20, 60);
  EXPECT_EQ(notice, "The terminal is 60 x 20: quire needs at least 80 x 24.");
  int wrong = 0;
  for (int row = 0; row < 20; ++row)
    for (int column = 0; column < 60; ++column) {
      wchar_t want = row == 0 && column < static_cast<int>(notice.size())
                         ? static_cast<wchar_t>(notice[static_cast<std::size_t>(column)])
                         : L' ';
      if (CellAt(column, row).glyph != want) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "the notice alone on the screen";
  EXPECT_EQ(curs_set(1), 0) << "the cursor is hidden behind the notice";
  curs_set(0);

  // Nothing more is sent while the notice stands, whatever video memory does.
  long before = curses.OutputBytes();
  Put(page, 3, 3, 'Z', 0x1E);
  renderer.Render(page.data(), kAllRows, {25, false, false, 5, 10});
  EXPECT_EQ(curses.OutputBytes(), before);

  resize_term(25, 80);
  renderer.Invalidate();
  renderer.Render(page.data(), kAllRows, {25, false, false, 5, 10});
  EXPECT_TRUE(renderer.Placed().fits);
  EXPECT_EQ(getcury(stdscr), 10);
  EXPECT_EQ(getcurx(stdscr), 5);
  EXPECT_EQ(CellAt(3, 3).glyph, L'Z');
  EXPECT_EQ(CellAt(0, 1).pair, 1 + 0x10);
}

TEST(Renderer, CursorFollowsTheOffsetAndHidesOnTheRowNotShown) {
  testing::CursesOnPipe curses("tmux-256color", 24, 100);
  ASSERT_TRUE(curses.Ok());
  Renderer renderer(ColourModel::Ansi16);
  Page page = GlyphGrid();
  renderer.Render(page.data(), kAllRows, {25, false, false, 14, 24});
  EXPECT_EQ(getcury(stdscr), 23);
  EXPECT_EQ(getcurx(stdscr), 24);
  EXPECT_EQ(curs_set(1), 1) << "shown";
  curs_set(1);
  renderer.Render(page.data(), 0, {25, false, false, 14, 0});  // on the title row, not shown
  EXPECT_EQ(curs_set(0), 0) << "hidden";
}

}  // namespace
}  // namespace quire::host
