// Video memory on a terminal: what the renderer sends, read back through a
// model of the terminal, against the picture the PC shows, on every kind of
// terminal; and how few bytes a change costs.
#include "host/renderer.h"

#include <curses.h>  // the colour numbers
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/cell_style.h"
#include "host/cp437.h"
#include "terminfo_fixture.h"
#include "vt_screen.h"

namespace quire::host {
namespace {

using Page = std::array<uint8_t, 80 * 50 * 2>;
using testing::VtCell;
using testing::VtScreen;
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

// A page of text as the reader shows it: a bar, text lines of varying length
// with coloured words, a status row.
Page TextPage(int firstLine, int rows) {
  Page page{};
  for (int cell = 0; cell < 80 * 50; ++cell) Put(page, cell % 80, cell / 80, ' ', 0x07);
  for (int c = 0; c < 80; ++c) Put(page, c, 0, c < 11 ? "Sample Book"[c] : ' ', 0x70);
  for (int row = 1; row < rows - 1; ++row) {
    std::string text = "Line " + std::to_string(firstLine + row) + " of the text";
    for (int i = 0; i < (firstLine + row) % 7; ++i) text += " and more";
    for (std::size_t c = 0; c < text.size() && c < 80; ++c)
      Put(page, static_cast<int>(c), row, static_cast<uint8_t>(text[c]),
          (c / 9) % 3 == 2 ? 0x0E : 0x07);
  }
  std::string status = " L: " + std::to_string(firstLine + rows - 2);
  for (int c = 0; c < 80; ++c)
    Put(page, c, rows - 1, c < static_cast<int>(status.size()) ? status[c] : ' ', 0x70);
  return page;
}

// The cell the user should see for one cell of video memory.
VtCell Expected(const Page& page, int column, int row, ColourModel model, bool blink) {
  uint8_t character = page[(row * 80 + column) * 2], attr = page[(row * 80 + column) * 2 + 1];
  CellStyle style = StyleOf(attr, model, blink);
  VtCell cell;
  cell.glyph = style.blank ? U' ' : kCp437[character];
  cell.flags = style.flags;
  if (model != ColourModel::Mono) {
    PairColours colours = ColoursOfPair(style.pair, model);
    cell.foreground = colours.foreground;
    cell.background = colours.background;
  }
  return cell;
}

bool Same(const VtCell& got, const VtCell& want) {
  // The foreground of a blank is not seen.
  bool blank = want.glyph == U' ' || want.glyph == U'\u00A0';
  return got.glyph == want.glyph && got.flags == want.flags && got.background == want.background &&
         (blank || got.foreground == want.foreground);
}

std::string Describe(const VtCell& cell) {
  return "U+" + std::to_string(static_cast<uint32_t>(cell.glyph)) + " fg " +
         std::to_string(cell.foreground) + " bg " + std::to_string(cell.background) + " flags " +
         std::to_string(cell.flags);
}

// The terminal shows the picture at its placement and nothing around it; the
// first difference is described in `first`.
int Differences(const VtScreen& screen, const Page& page, int pictureRows, int rows, int columns,
                const Placement& at, ColourModel model, bool blink, std::string& first) {
  int wrong = 0;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      int pictureRow = row - at.top + at.firstRow, pictureColumn = column - at.left;
      VtCell want;
      if (pictureRow >= at.firstRow && pictureRow < pictureRows && pictureColumn >= 0 &&
          pictureColumn < 80)
        want = Expected(page, pictureColumn, pictureRow, model, blink);
      const VtCell& got = screen.At(row, column);
      if (Same(got, want)) continue;
      if (wrong++ == 0)
        first = "row " + std::to_string(row) + " column " + std::to_string(column) + ": got " +
                Describe(got) + ", want " + Describe(want);
    }
  return wrong;
}

struct ModelCase {
  ColourModel model;
  const char* term;
};
// Every terminal description people have, with the colours the reader
// chooses for it; and a few that have less.
const ModelCase kModels[] = {
    {ColourModel::Direct, "tmux-direct"},     // its own direct colour strings
    {ColourModel::Direct, "xterm-256color"},  // direct colour as COLORTERM says, by our strings
    {ColourModel::Ansi16, "tmux-256color"},
    {ColourModel::Ansi16, "xterm-256color"},  // erases in colour (bce)
    {ColourModel::Ansi8, "xterm"},            // Debian's TERM for xterm: eight colours
    {ColourModel::Ansi16, "rxvt-unicode-256color"},
    {ColourModel::Ansi8, "screen"},
    {ColourModel::Ansi16, "screen-256color"},
    {ColourModel::Ansi16, "st-256color"},
    {ColourModel::Ansi8, "linux"},  // no alternate screen
    {ColourModel::Mono, "vt220"},
    {ColourModel::Ansi8, "ansi"},  // lines inserted and deleted, no region
    {ColourModel::Mono, "vt100"},  // no way to hide the cursor
};

// One terminal with the renderer on it, and the screen the user sees.
struct Rig {
  Rig(const ModelCase& m, int rows, int columns, Alignment alignment = Alignment::Centre,
      const std::string& charset = "UTF-8")
      : curses(m.term), screen(rows, columns) {
    if (!curses.Ok()) return;
    renderer.emplace(TerminalDescription::Current(), m.model, charset, alignment,
                     curses.OutputFd());
    screen.SetUtf8(charset == "UTF-8");
    renderer->SetTerminalSize(rows, columns);
    screen.SetBackColourErase(tigetflag("bce") > 0);
  }
  bool Ok() const { return curses.Ok(); }
  // The terminal changes its size: so does the screen the user sees.
  void Resize(int rows, int columns) {
    renderer->SetTerminalSize(rows, columns);
    screen.Resize(rows, columns);
  }
  void Render(const Page& page, uint64_t dirty, const DisplayState& state) {
    renderer->Render(page.data(), dirty, state);
    Sync();
  }
  // The screen takes what the renderer sent since the last look; returns it.
  std::string Sync() {
    std::string all = curses.Output();
    std::string fresh = all.substr(seen);
    screen.Feed(fresh);
    seen = all.size();
    return fresh;
  }
  long Bytes() { return curses.OutputBytes(); }
  testing::DescriptionOnFile curses;
  VtScreen screen;
  std::optional<Renderer> renderer;
  std::size_t seen = 0;
};

TEST(Renderer, AllGlyphsAndColoursReachTheScreen) {
  Rig rig({ColourModel::Ansi16, "tmux-256color"}, 25, 80);
  ASSERT_TRUE(rig.Ok());
  Page page = GlyphGrid();
  rig.Render(page, kAllRows, {25, false, true, 0, 0});
  for (int code = 0; code < 256; ++code) {
    const VtCell& cell = rig.screen.At(code / 16, code % 16);
    EXPECT_EQ(cell.glyph, code == 0 ? U' ' : kCp437[code]) << "code " << code;
    EXPECT_EQ(cell.foreground, kCgaToAnsi[code & 0x0F]) << "code " << code;
    EXPECT_EQ(cell.background, kCgaToAnsi[code >> 4]) << "code " << code;
    EXPECT_EQ(cell.flags, 0) << "code " << code;
  }
  // Spot checks against the PC's glyphs, the control codes among them.
  EXPECT_EQ(rig.screen.At(0, 1).glyph, U'☺');
  EXPECT_EQ(rig.screen.At(7, 15).glyph, U'⌂');
  EXPECT_EQ(rig.screen.At(12, 9).glyph, U'╔');
  EXPECT_EQ(rig.screen.At(11, 0).glyph, U'░');
}

TEST(Renderer, BlinkOnShowsBitSevenAsBlinkInsteadOfBrightBackground) {
  Rig rig({ColourModel::Ansi16, "tmux-256color"}, 25, 80);
  ASSERT_TRUE(rig.Ok());
  Page page = GlyphGrid();
  rig.Render(page, kAllRows, {25, true, true, 0, 0});
  VtCell cell = rig.screen.At(9, 15);  // attribute 9Fh
  EXPECT_EQ(cell.background, kCgaToAnsi[1]);
  EXPECT_EQ(cell.flags, testing::kVtBlink);
  rig.Render(page, 0, {25, false, true, 0, 0});  // the switch alone redraws everything
  cell = rig.screen.At(9, 15);
  EXPECT_EQ(cell.background, kCgaToAnsi[9]);
  EXPECT_EQ(cell.flags, 0);
}

TEST(Renderer, MonochromeTerminalShowsAttributesAsAMonochromeAdapter) {
  Rig rig({ColourModel::Mono, "vt100"}, 25, 80);
  ASSERT_TRUE(rig.Ok());
  Page page = GlyphGrid();
  Put(page, 20, 0, 'A', 0x00);
  Put(page, 21, 0, 'B', 0x70);
  Put(page, 22, 0, 'C', 0x01);
  Put(page, 23, 0, 'D', 0x0F);
  rig.Render(page, kAllRows, {25, false, true, 0, 0});
  EXPECT_EQ(rig.screen.At(0, 20).glyph, U' ');
  EXPECT_EQ(rig.screen.At(0, 21).flags, testing::kVtReverse);
  EXPECT_EQ(rig.screen.At(0, 22).flags, testing::kVtUnderline);
  EXPECT_EQ(rig.screen.At(0, 23).flags, testing::kVtBold);
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      EXPECT_EQ(rig.screen.At(row, column).foreground, -1) << "no colour is ever sent";
      EXPECT_EQ(rig.screen.At(row, column).background, -1) << "no colour is ever sent";
    }
}

TEST(Renderer, EightColourTerminalFoldsBrightColours) {
  for (const char* term : {"screen", "xterm", "linux"}) {
    SCOPED_TRACE(term);
    Rig rig({ColourModel::Ansi8, term}, 25, 80);
    ASSERT_TRUE(rig.Ok());
    Page page = GlyphGrid();
    rig.Render(page, kAllRows, {25, false, true, 0, 0});
    // 07h as light grey on black like every other attribute, never the
    // terminal's own colours (which may be black on white).
    EXPECT_EQ(rig.screen.At(0, 7).foreground, COLOR_WHITE);
    EXPECT_EQ(rig.screen.At(0, 7).background, COLOR_BLACK);
    EXPECT_EQ(rig.screen.At(1, 14).foreground, COLOR_YELLOW);  // 1Eh: yellow on blue, bold
    EXPECT_EQ(rig.screen.At(1, 14).background, COLOR_BLUE);
    EXPECT_EQ(rig.screen.At(1, 14).flags, testing::kVtBold);
    EXPECT_EQ(rig.screen.At(9, 14).background, COLOR_BLUE);  // 9Eh: the bright background folded
    EXPECT_EQ(rig.screen.At(9, 14).flags, testing::kVtBold);
  }
}

// Where the terminal shows direct colour, by its description (tmux-direct) or
// by COLORTERM under a TERM of 256 colours, every CGA colour arrives exactly,
// black too (which a direct-colour description would send as palette 0).
TEST(Renderer, DirectColourTerminalGetsTheExactCgaColours) {
  for (const char* term : {"tmux-direct", "xterm-256color"}) {
    SCOPED_TRACE(term);
    Rig rig({ColourModel::Direct, term}, 25, 80);
    if (!rig.Ok()) GTEST_SKIP() << "no terminfo entry " << term << " (package ncurses-term)";
    Page page = GlyphGrid();
    rig.Render(page, kAllRows, {25, false, true, 0, 0});
    struct Want {
      uint8_t attr;
      int foreground, background;
    };
    for (Want w : {Want{0x1E, 0xFFFF55, 0x0000AA}, Want{0x06, 0xAA5500, 0x000000},
                   Want{0xF8, 0x555555, 0xFFFFFF}, Want{0x3C, 0xFF5555, 0x00AAAA}}) {
      const VtCell& cell = rig.screen.At(w.attr >> 4, w.attr & 0x0F);
      EXPECT_EQ(cell.foreground, w.foreground) << "attribute " << int{w.attr};
      EXPECT_EQ(cell.background, w.background) << "attribute " << int{w.attr};
    }
    // Black as RGB, not as the palette's colour 0 (the user's theme).
    const std::string sent = rig.curses.Output();
    EXPECT_NE(sent.find("\x1b[48;2;0;0;0m"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[40m"), std::string::npos);
  }
}

TEST(Renderer, OnlyChangedCellsAreSent) {
  Rig rig({ColourModel::Ansi16, "tmux-256color"}, 25, 80);
  ASSERT_TRUE(rig.Ok());
  Page page = GlyphGrid();
  rig.Render(page, kAllRows, {25, false, true, 0, 0});
  long first = rig.Bytes();
  EXPECT_GT(first, 2000);

  // Every row marked dirty but nothing changed: nothing reaches the terminal.
  rig.Render(page, kAllRows, {25, false, true, 0, 0});
  EXPECT_EQ(rig.Bytes(), first);

  // One cell changed: a few bytes.
  Put(page, 40, 20, 'X', 0x1E);
  rig.Render(page, uint64_t{1} << 20, {25, false, true, 0, 0});
  long one = rig.Bytes() - first;
  EXPECT_GT(one, 0);
  EXPECT_LT(one, 40);  // a cursor move, two colours, one glyph
  EXPECT_EQ(rig.screen.At(20, 40).glyph, U'X');

  // A change in a row not marked dirty is not looked at (the dirty marks are the contract).
  Put(page, 41, 21, 'Y', 0x1E);
  rig.Render(page, 0, {25, false, true, 0, 0});
  EXPECT_EQ(rig.screen.At(21, 41).glyph, U' ');
}

TEST(Renderer, CursorFollowsTheBiosPositionAndShape) {
  Rig rig({ColourModel::Ansi16, "tmux-256color"}, 25, 80);
  ASSERT_TRUE(rig.Ok());
  Page page = GlyphGrid();
  rig.Render(page, kAllRows, {25, false, false, 14, 24});
  EXPECT_TRUE(rig.screen.CursorVisible());
  EXPECT_EQ(rig.screen.CursorRow(), 24);
  EXPECT_EQ(rig.screen.CursorColumn(), 14);
  long before = rig.Bytes();
  rig.Render(page, 0, {25, false, false, 14, 24});
  EXPECT_EQ(rig.Bytes(), before) << "an unchanged cursor costs nothing";
  rig.Render(page, 0, {25, false, false, 3, 5});
  EXPECT_EQ(rig.screen.CursorRow(), 5);
  EXPECT_EQ(rig.screen.CursorColumn(), 3);
  rig.Render(page, 0, {25, false, true, 3, 5});
  EXPECT_FALSE(rig.screen.CursorVisible());
}

// A terminal that is not UTF-8 gets each glyph in its own character set, one
// cell each: the glyphs the set has as they are, the line and block glyphs it
// lacks in the terminal's line-drawing set, the rest as the nearest ASCII.
TEST(Renderer, GlyphsFollowTheTerminalsCharacterSet) {
  struct Case {
    const char* term;
    const char* charset;
  };
  for (Case c : {Case{"xterm", "ISO-8859-1"}, Case{"xterm", "ANSI_X3.4-1968"},
                 Case{"vt100", "ISO-8859-1"}, Case{"vt100", "ANSI_X3.4-1968"}}) {
    const bool latin1 = std::string(c.charset) == "ISO-8859-1";
    SCOPED_TRACE(std::string(c.term) + " in " + c.charset);
    const ColourModel model =
        std::string(c.term) == "vt100" ? ColourModel::Mono : ColourModel::Ansi8;
    Rig rig({model, c.term}, 25, 80, Alignment::Centre, c.charset);
    ASSERT_TRUE(rig.Ok());
    Page page = GlyphGrid();
    for (int r = 0; r < 16; ++r)
      for (int col = 0; col < 16; ++col)
        Put(page, col, r, static_cast<uint8_t>(r * 16 + col), 0x07);
    // The line-drawing set enabled, as the reader's start does (vt100: G1 is it).
    if (const char* enacs = tigetstr("enacs");
        enacs != nullptr && enacs != reinterpret_cast<char*>(-1))
      rig.screen.Feed(enacs);
    rig.Render(page, kAllRows, {25, false, true, 0, 0});
    for (int code = 1; code < 256; ++code) {
      const char32_t want = kCp437[code], got = rig.screen.At(code / 16, code % 16).glyph;
      if (want < 0x7F || (latin1 && want <= 0xFF))
        EXPECT_EQ(got, want) << "code " << code << ": its own";
      else
        EXPECT_TRUE(VtScreen::InLineDrawingSet(got) || (got >= U' ' && got < 0x7F))
            << "code " << code << ": line drawing, else ASCII: U+" << std::hex << uint32_t{got};
    }
    // The frame's own lines and corners in line drawing, a letter without its accent.
    EXPECT_EQ(rig.screen.At(0xC4 / 16, 0xC4 % 16).glyph, U'─');
    EXPECT_EQ(rig.screen.At(0xC9 / 16, 0xC9 % 16).glyph, U'┌') << "double corner, single drawn";
    EXPECT_EQ(rig.screen.At(0xB0 / 16, 0xB0 % 16).glyph, U'▒');
    EXPECT_EQ(rig.screen.At(0x82 / 16, 0x82 % 16).glyph, latin1 ? U'é' : U'e');
    EXPECT_EQ(rig.screen.At(0x18 / 16, 0x18 % 16).glyph, U'^') << "an arrow the set lacks";
    EXPECT_EQ(rig.screen.At(0x15 / 16, 0x15 % 16).glyph, latin1 ? U'§' : U'S');
    // Nothing pushed the grid along: the cell after each row of it is the blank there.
    for (int r = 0; r < 16; ++r) EXPECT_EQ(rig.screen.At(r, 16).glyph, U' ') << "row " << r;
    rig.renderer->Release();
    rig.Sync();
    EXPECT_FALSE(rig.screen.LineDrawing()) << "the terminal is handed over in its own set";
  }
}

// A cursor the terminal cannot hide is parked in the bottom right cell while
// the picture hides it; one that can is hidden where it is.
TEST(Renderer, ACursorThatCannotHideIsParkedInTheBottomRightCell) {
  for (auto [term, rows, columns] :
       {std::tuple{"vt100", 25, 80}, std::tuple{"vt100", 30, 100}, std::tuple{"ansi", 25, 80}}) {
    SCOPED_TRACE(term);
    Rig rig({ColourModel::Mono, term}, rows, columns);
    ASSERT_TRUE(rig.Ok());
    Page page = TextPage(0, 25);
    rig.Render(page, kAllRows, {25, false, true, 0, 0});
    EXPECT_EQ(rig.screen.CursorRow(), rows - 1);
    EXPECT_EQ(rig.screen.CursorColumn(), columns - 1);
    // Shown where the BIOS puts it, and parked again once hidden.
    rig.Render(page, 0, {25, false, false, 7, 3});
    Placement at = PlacePicture(25, rows, columns, Alignment::Centre);
    EXPECT_EQ(rig.screen.CursorRow(), at.top + 3);
    EXPECT_EQ(rig.screen.CursorColumn(), at.left + 7);
    Put(page, 10, 10, 'Z', 0x07);
    rig.Render(page, uint64_t{1} << 10, {25, false, true, 7, 3});
    EXPECT_EQ(rig.screen.CursorRow(), rows - 1);
    EXPECT_EQ(rig.screen.CursorColumn(), columns - 1);
    std::string first;
    EXPECT_EQ(Differences(rig.screen, page, 25, rows, columns, at, ColourModel::Mono, false, first),
              0)
        << first;
  }
  Rig hides({ColourModel::Ansi16, "tmux-256color"}, 25, 80);
  ASSERT_TRUE(hides.Ok());
  hides.Render(TextPage(0, 25), kAllRows, {25, false, false, 7, 3});
  hides.Render(TextPage(0, 25), 0, {25, false, true, 7, 3});
  EXPECT_FALSE(hides.screen.CursorVisible());
  EXPECT_EQ(hides.screen.CursorRow(), 3) << "a hidden cursor is not moved";
}

// Where the description can set the cursor's style, a prompt's cursor is the
// PC's blinking underline, or its block in overwrite mode, and the hand-over
// gives the terminal its own style back; elsewhere no style is ever sent.
TEST(Renderer, ThePromptCursorIsAnUnderlineOrABlockAndTheTerminalsOwnComesBack) {
  for (const ModelCase& m : kModels) {
    SCOPED_TRACE(m.term);
    Rig rig(m, 25, 80);
    if (!rig.Ok()) continue;
    const char* ss = tigetstr("Ss");
    const bool styles = ss != nullptr && ss != reinterpret_cast<char*>(-1);
    Page page = TextPage(0, 25);
    rig.Render(page, kAllRows, {25, false, true, 0, 0});
    EXPECT_EQ(rig.screen.CursorStyle(), -1) << "no style while the cursor is hidden";
    rig.Render(page, 0, {25, false, false, 5, 24, false});
    EXPECT_EQ(rig.screen.CursorStyle(), styles ? 3 : -1) << "underline";
    rig.Render(page, 0, {25, false, false, 6, 24, true});
    EXPECT_EQ(rig.screen.CursorStyle(), styles ? 1 : -1) << "block";
    long before = rig.Bytes();
    rig.Render(page, 0, {25, false, false, 6, 24, true});
    EXPECT_EQ(rig.Bytes(), before) << "an unchanged style costs nothing";
    rig.renderer->Release();
    rig.Sync();
    // What the description's Se sets: xterm's and tmux's own steady block.
    EXPECT_EQ(rig.screen.CursorStyle(), styles ? 2 : -1) << "the terminal's own style";
  }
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

TEST(Renderer, OffsetPictureIsTheSamePictureOnEveryColourModel) {
  Page page = GlyphGrid();
  Put(page, 0, 24, 'S', 0x70);
  Put(page, 79, 24, 'E', 0x1E);
  struct Size {
    int rows, columns;
    Alignment alignment;
  };
  for (const ModelCase& m : kModels)
    for (Size size : {Size{25, 80, Alignment::Centre}, Size{40, 120, Alignment::Centre},
                      Size{24, 80, Alignment::Centre}, Size{31, 91, Alignment::Centre},
                      Size{40, 120, Alignment::TopLeft}}) {
      SCOPED_TRACE(std::string(m.term) + " at " + std::to_string(size.columns) + " x " +
                   std::to_string(size.rows));
      Rig rig(m, size.rows, size.columns, size.alignment);
      if (!rig.Ok()) continue;  // tmux-direct needs ncurses-term
      rig.Render(page, kAllRows, {25, false, true, 0, 0});
      Placement at = PlacePicture(25, size.rows, size.columns, size.alignment);
      std::string first;
      EXPECT_EQ(
          Differences(rig.screen, page, 25, size.rows, size.columns, at, m.model, false, first), 0)
          << first;
    }
}

// Paging, line scrolling both ways, a colour change and single cells, one
// after another: after each render the terminal shows exactly the page, and a
// one-line scroll costs far less than drawing the window again.
TEST(Renderer, ScrollingAndPagingShowTheSamePictureOnEveryTerminal) {
  for (const ModelCase& m : kModels)
    for (int rows : {25, 50}) {
      for (auto [terminalRows, columns] :
           {std::pair{rows, 80}, std::pair{rows == 25 ? 24 : 53, 80}, std::pair{rows, 90}}) {
        // A wider terminal keeps its margins in its own colours as rows scroll past.
        SCOPED_TRACE(std::string(m.term) + ", " + std::to_string(rows) + " rows on " +
                     std::to_string(terminalRows) + " x " + std::to_string(columns));
        Rig rig(m, terminalRows, columns);
        if (!rig.Ok()) continue;
        Placement at = PlacePicture(rows, terminalRows, columns, Alignment::Centre);
        DisplayState state{static_cast<uint8_t>(rows), false, true, 0, 0};
        int line = 0;
        Page page = TextPage(line, rows);
        rig.Render(page, kAllRows, state);
        long pageBytes = 0, scrollBytes = 0;
        std::string first;
        auto step = [&](const char* what, int newLine) {
          line = newLine;
          page = TextPage(line, rows);
          long before = rig.Bytes();
          rig.Render(page, kAllRows, state);
          EXPECT_EQ(
              Differences(rig.screen, page, rows, terminalRows, columns, at, m.model, false, first),
              0)
              << what << ": " << first;
          return rig.Bytes() - before;
        };
        pageBytes = step("PgDn", line + rows - 3);
        scrollBytes = step("Down", line + 1);
        step("Down again", line + 1);
        step("Up", line - 1);
        step("Up again", line - 1);
        step("PgUp", line - (rows - 3));
        // Cells here and there, a coloured row.
        Put(page, 5, 3, '#', 0x4F);
        Put(page, 79, rows - 1, '!', 0x1E);
        for (int c = 0; c < 80; ++c) Put(page, c, 6, 'x', 0x2A);
        rig.Render(page, kAllRows, state);
        EXPECT_EQ(
            Differences(rig.screen, page, rows, terminalRows, columns, at, m.model, false, first),
            0)
            << "single cells: " << first;
        step("Down after the cells", line + 1);
        EXPECT_LT(scrollBytes * 3, pageBytes) << "a one-line scroll is sent as a scroll";
        // The region stays set from frame to frame, and only the hand-over resets it.
        rig.renderer->Release();
        rig.Sync();
        EXPECT_TRUE(rig.screen.FullRegion()) << "the terminal is handed over with a full region";
      }
    }
}

// `body` on every kind of terminal of 25 rows, as wide as the picture and wider.
void OnEveryTerminalAndWidth(
    const std::function<void(Rig&, const ModelCase&, int columns, const Placement&)>& body) {
  for (const ModelCase& m : kModels)
    for (int columns : {80, 90}) {
      SCOPED_TRACE(std::string(m.term) + " at " + std::to_string(columns));
      Rig rig(m, 25, columns);
      if (!rig.Ok()) continue;
      body(rig, m, columns, PlacePicture(25, 25, columns, Alignment::Centre));
    }
}

// A page of lines of `length` letters (which differ from page to page) under a bar, with a status
// row.
Page LinesOf(int length, char letter) {
  Page page = TextPage(0, 25);
  for (int row = 1; row < 24; ++row)
    for (int c = 0; c < 80; ++c)
      Put(page, c, row, c < length - row % 3 ? static_cast<uint8_t>(letter + row % 20) : ' ', 0x07);
  return page;
}

// A page turned where every new line is shorter than the one it replaces:
// instead of clearing the rest of each line, the terminal that erases in the
// colour set gets one scroll of the text rows and then their new lines alone.
// Where the new lines are longer there is nothing to clear and no scroll.
// Either way, on every terminal, the picture is the page.
TEST(Renderer, APageTurnedClearsItsRowsAtOnceWhereThatCostsLess) {
  OnEveryTerminalAndWidth([](Rig& rig, const ModelCase& m, int columns, const Placement& at) {
    const bool bce = tigetflag("bce") > 0;
    DisplayState state{25, false, true, 0, 0};
    std::string first;
    rig.Render(LinesOf(78, 'a'), kAllRows, state);
    for (auto [length, letter] : {std::pair{40, 'A'}, std::pair{70, 'a'}, std::pair{20, 'A'}}) {
      Page page = LinesOf(length, letter);
      long before = rig.Bytes();
      rig.Render(page, kAllRows, state);
      std::string sent = rig.curses.Output().substr(static_cast<std::size_t>(before));
      ASSERT_EQ(Differences(rig.screen, page, 25, 25, columns, at, m.model, false, first), 0)
          << length << " letters: " << first;
      if (!bce || columns != 80 || m.model == ColourModel::Mono) continue;
      if (length == 70) {
        EXPECT_EQ(sent.find("S"), std::string::npos) << ::testing::PrintToString(sent);
        continue;
      }
      // One scroll of 23 lines, or 23 of one line where the description has no
      // scroll of many (linux).
      const char* indn = tigetstr("indn");
      const std::string scroll = indn != nullptr && indn != reinterpret_cast<char*>(-1)
                                     ? "\x1b[23S"
                                     : std::string(23, '\n');
      EXPECT_NE(sent.find(scroll), std::string::npos) << ::testing::PrintToString(sent);
      EXPECT_EQ(sent.find("\x1b[K"), std::string::npos)
          << "no line is cleared after the scroll: " << ::testing::PrintToString(sent);
    }
  });
}

TEST(Renderer, TooSmallATerminalShowsTheNoticeUntilThePictureFitsAgain) {
  Rig rig({ColourModel::Ansi16, "tmux-256color"}, 25, 80);
  ASSERT_TRUE(rig.Ok());
  Page page = GlyphGrid();
  rig.Render(page, kAllRows, {25, false, false, 5, 10});
  rig.Resize(20, 60);
  rig.renderer->Invalidate();
  rig.Render(page, kAllRows, {25, false, false, 5, 10});
  EXPECT_FALSE(rig.renderer->Placed().fits);
  std::string notice = TooSmallNotice(20, 60);
  EXPECT_EQ(notice, "The terminal is 60 x 20: quire needs at least 80 x 24.");
  int wrong = 0;
  for (int row = 0; row < 20; ++row)
    for (int column = 0; column < 60; ++column) {
      char32_t want = row == 0 && column < static_cast<int>(notice.size())
                          ? static_cast<char32_t>(notice[static_cast<std::size_t>(column)])
                          : U' ';
      const VtCell& cell = rig.screen.At(row, column);
      if (cell.glyph != want || cell.background != -1) ++wrong;
    }
  EXPECT_EQ(wrong, 0) << "the notice alone on the screen, in the terminal's own colours";
  EXPECT_FALSE(rig.screen.CursorVisible()) << "the cursor is hidden behind the notice";

  // Nothing more is sent while the notice stands, whatever video memory does.
  long before = rig.Bytes();
  Put(page, 3, 3, 'Z', 0x1E);
  rig.Render(page, kAllRows, {25, false, false, 5, 10});
  EXPECT_EQ(rig.Bytes(), before);

  rig.Resize(25, 80);
  rig.renderer->Invalidate();
  rig.Render(page, kAllRows, {25, false, false, 5, 10});
  EXPECT_TRUE(rig.renderer->Placed().fits);
  std::string first;
  EXPECT_EQ(Differences(rig.screen, page, 25, 25, 80, {}, ColourModel::Ansi16, false, first), 0)
      << first;
  EXPECT_TRUE(rig.screen.CursorVisible());
  EXPECT_EQ(rig.screen.CursorRow(), 10);
  EXPECT_EQ(rig.screen.CursorColumn(), 5);
}

// A child program wrote over the terminal: the rows it wrote keep its output
// until the reader draws on them, and then are drawn whole; once the whole
// picture is the reader's again, so is the area around it.
TEST(Renderer, AfterAChildEachRowIsDrawnAfreshWhenTheReaderDrawsOnIt) {
  for (const ModelCase& m : kModels) {
    SCOPED_TRACE(m.term);
    Rig rig(m, 30, 100);
    if (!rig.Ok()) continue;
    Page page = TextPage(0, 25);
    DisplayState state{25, false, true, 0, 0};
    rig.Render(page, kAllRows, state);
    // The child's output, straight to the terminal: text everywhere, a colour left set.
    std::string junk = "\x1b[H\x1b[41m";
    for (int row = 0; row < 30; ++row) junk += std::string(100, 'j');
    const bool regions = std::string(m.term) != "ansi";  // a terminal with scrolling regions
    if (regions) junk += "\x1b[5;20r";
    rig.screen.Feed(junk);
    rig.renderer->TerminalOverwritten();
    Placement at = PlacePicture(25, 30, 100, Alignment::Centre);
    Put(page, 3, 4, 'Q', 0x1E);
    rig.Render(page, uint64_t{1} << 4, state);
    EXPECT_EQ(rig.screen.At(at.top + 4, at.left + 3).glyph, U'Q');
    for (int c = 0; c < 80; ++c) {
      VtCell want = Expected(page, c, 4, m.model, false);
      ASSERT_TRUE(Same(rig.screen.At(at.top + 4, at.left + c), want)) << "the row drawn, whole";
    }
    EXPECT_EQ(rig.screen.At(at.top + 5, at.left + 10).glyph, U'j') << "a row not drawn keeps it";
    EXPECT_EQ(rig.screen.At(0, 0).glyph, U'j');
    rig.Render(page, kAllRows, state);
    std::string first;
    EXPECT_EQ(Differences(rig.screen, page, 25, 30, 100, at, m.model, false, first), 0) << first;
    if (regions) {
      EXPECT_TRUE(rig.screen.FullRegion());
    }
  }
}

TEST(Renderer, CursorFollowsTheOffsetAndHidesOnTheRowNotShown) {
  Rig rig({ColourModel::Ansi16, "tmux-256color"}, 24, 100);
  ASSERT_TRUE(rig.Ok());
  Page page = GlyphGrid();
  rig.Render(page, kAllRows, {25, false, false, 14, 24});
  EXPECT_EQ(rig.screen.CursorRow(), 23);
  EXPECT_EQ(rig.screen.CursorColumn(), 24);
  EXPECT_TRUE(rig.screen.CursorVisible());
  rig.Render(page, 0, {25, false, false, 14, 0});  // on the title row, not shown
  EXPECT_FALSE(rig.screen.CursorVisible());
}

// A run of one-line scrolls both ways: the region is set once for the run,
// kept between frames, every frame shows the page, and the hand-over gives
// the terminal its whole screen back.
TEST(Renderer, ARunOfScrollsSetsTheRegionOnce) {
  for (const ModelCase& m : kModels)
    for (auto [rows, terminalRows, columns] :
         {std::tuple{25, 25, 80}, std::tuple{25, 24, 80}, std::tuple{50, 50, 90}}) {
      SCOPED_TRACE(std::string(m.term) + ", " + std::to_string(rows) + " rows on " +
                   std::to_string(terminalRows) + " x " + std::to_string(columns));
      Rig rig(m, terminalRows, columns);
      if (!rig.Ok()) continue;
      const bool regions = std::string(m.term) != "ansi";
      Placement at = PlacePicture(rows, terminalRows, columns, Alignment::Centre);
      DisplayState state{static_cast<uint8_t>(rows), false, true, 0, 0};
      int line = 10;
      rig.Render(TextPage(line, rows), kAllRows, state);
      int regionsAfterFirst = -1;
      for (int i = 0; i < 16; ++i) {
        line += i < 8 ? 1 : -1;  // Down eight times, then Up
        Page page = TextPage(line, rows);
        rig.Render(page, kAllRows, state);
        std::string first;
        ASSERT_EQ(
            Differences(rig.screen, page, rows, terminalRows, columns, at, m.model, false, first),
            0)
            << "step " << i << ": " << first;
        if (i == 0) regionsAfterFirst = rig.screen.RegionsSet();
      }
      if (regions) {
        EXPECT_EQ(rig.screen.RegionsSet(), regionsAfterFirst) << "the region is set once";
        EXPECT_FALSE(rig.screen.FullRegion()) << "the region of the scrolls stays set";
      }
      rig.renderer->Release();
      rig.Sync();
      EXPECT_TRUE(rig.screen.FullRegion());
      EXPECT_EQ(rig.screen.RegionsSet(), regionsAfterFirst + (regions ? 1 : 0));
      // Released twice (a hand-over, then the end): the region is not sent again
      // unless someone else may have changed it.
    }
}

// Whatever may have moved the terminal's region behind the renderer's back (a
// suspension, a child, a resize) makes it set the region again before it
// relies on it: each frame after it, scrolls included, shows the page.
TEST(Renderer, TheRegionIsSetAgainAfterAnythingThatMayHaveChangedIt) {
  enum class Upset { Suspension, Child, Resize, ResizeKeepingTheRegion, Widened };
  for (const ModelCase& m : kModels) {
    if (std::string(m.term) == "ansi") continue;  // no regions to lose
    for (Upset upset : {Upset::Suspension, Upset::Child, Upset::Resize,
                        Upset::ResizeKeepingTheRegion, Upset::Widened}) {
      SCOPED_TRACE(std::string(m.term) + ", upset " + std::to_string(static_cast<int>(upset)));
      Rig rig(m, 25, 80);
      if (!rig.Ok()) continue;
      DisplayState state{25, false, true, 0, 0};
      int line = 3;
      rig.Render(TextPage(line, 25), kAllRows, state);
      rig.Render(TextPage(++line, 25), kAllRows, state);  // a scroll: the region is set
      ASSERT_FALSE(rig.screen.FullRegion());
      int rows = 25, columns = 80;
      switch (upset) {
        case Upset::Suspension:
          rig.renderer->Release();
          rig.Sync();
          rig.screen.Feed("\x1b[3;12r");  // the shell's program meanwhile
          rig.renderer->Invalidate();
          break;
        case Upset::Child:
          rig.renderer->Release();
          rig.Sync();
          rig.screen.Feed("\x1b[3;12r\x1b[41mchild");
          rig.renderer->TerminalOverwritten();
          break;
        case Upset::Resize:
        case Upset::ResizeKeepingTheRegion:
          rows = 30;
          columns = 100;
          rig.Resize(rows, columns);
          // A terminal may keep the old region (clipped) over a resize, or reset it.
          if (upset == Upset::ResizeKeepingTheRegion) rig.screen.SetRegion(1, 23);
          rig.renderer->Invalidate();
          break;
        case Upset::Widened:  // as many rows as before: only the loss of the screen tells
          columns = 100;
          rig.Resize(rows, columns);
          rig.screen.SetRegion(4, 9);
          rig.renderer->Invalidate();
          break;
      }
      Placement at = PlacePicture(25, rows, columns, Alignment::Centre);
      std::string first;
      for (int step : {0, 1, 1, -1, 1}) {
        line += step;
        Page page = TextPage(line, 25);
        rig.Render(page, kAllRows, state);
        ASSERT_EQ(Differences(rig.screen, page, 25, rows, columns, at, m.model, false, first), 0)
            << "step " << step << ": " << first;
      }
      rig.renderer->Release();
      rig.Sync();
      EXPECT_TRUE(rig.screen.FullRegion()) << "the whole screen of the new size";
    }
  }
}

// A scroll that brings in a blank row of one colour: on a terminal that
// erases in the colour set (bce) the colour is set before the scroll and the
// row arrives drawn, with no clearing; on others, or where margins come in
// with the row, it is drawn. Either way the picture is the page.
TEST(Renderer, ABlankRowScrolledInArrivesInItsColourWhereTheTerminalErasesInColour) {
  // Text in white on blue, every third row blank.
  auto page = [](int firstLine) {
    Page page = TextPage(firstLine, 25);
    for (int row = 1; row < 24; ++row)
      for (int c = 0; c < 80; ++c) {
        uint8_t& character = page[static_cast<std::size_t>((row * 80 + c) * 2)];
        if ((firstLine + row) % 3 == 0) character = ' ';
        page[static_cast<std::size_t>((row * 80 + c) * 2 + 1)] = 0x1F;
      }
    return page;
  };
  OnEveryTerminalAndWidth([&](Rig& rig, const ModelCase& m, int columns, const Placement& at) {
    const bool bce = tigetflag("bce") > 0;
    DisplayState state{25, false, true, 0, 0};
    int line = 1;  // the row scrolled in by the next Down is blank
    rig.Render(page(line), kAllRows, state);
    for (int i = 0; i < 6; ++i) {
      ++line;
      Page now = page(line);
      long before = rig.Bytes();
      rig.Render(now, kAllRows, state);
      std::string sent = rig.curses.Output().substr(static_cast<std::size_t>(before));
      std::string first;
      ASSERT_EQ(Differences(rig.screen, now, 25, 25, columns, at, m.model, false, first), 0)
          << "Down " << i << ": " << first;
      const bool blankCameIn = (line + 23) % 3 == 0;
      if (blankCameIn && bce && columns == 80 && m.model != ColourModel::Mono) {
        // Everything before the status row (row 25 to the terminal) is the scroll.
        std::string scroll = sent.substr(0, sent.find("\x1b[25;"));
        EXPECT_EQ(scroll.find("\x1b[K"), std::string::npos)
            << "Down " << i << ": the blank row arrives drawn: " << ::testing::PrintToString(sent);
      }
    }
  });
}

}  // namespace
}  // namespace quire::host
