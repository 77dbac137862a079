#include "host/renderer.h"

#include <curses.h>

#include "host/cp437.h"

namespace quire::host {

namespace {

attr_t CursesAttributes(uint8_t flags) {
  attr_t attributes = A_NORMAL;
  if (flags & kStyleBold) attributes |= A_BOLD;
  if (flags & kStyleBlink) attributes |= A_BLINK;
  if (flags & kStyleReverse) attributes |= A_REVERSE;
  if (flags & kStyleUnderline) attributes |= A_UNDERLINE;
  return attributes;
}

wchar_t Glyph(uint8_t character, bool utf8) {
  char32_t glyph = kCp437[character];
  if (!utf8 && glyph >= 0x7F) return L'?';  // without a UTF-8 locale only ASCII reaches the screen
  return static_cast<wchar_t>(glyph);
}

}  // namespace

Renderer::Renderer(ColourModel model, bool utf8) : model_(model), utf8_(utf8) {
  if (model_ != ColourModel::Mono) start_color();
  for (int pair = 1; pair <= PairCount(model_); ++pair) {
    PairColours colours = ColoursOfPair(pair, model_);
    init_extended_pair(pair, colours.foreground, colours.background);
  }
}

void Renderer::Invalidate() {
  valid_ = false;
}

void Renderer::TerminalOverwritten() {
  overwritten_ = ~uint64_t{0};
  cursorVisible_ = -1;
}

bool Renderer::DrawRow(const uint8_t* page, int row) {
  const int width = COLS < kColumns ? COLS : kColumns;
  bool changed = false;
  int column = 0;
  while (column < width) {
    // Find the next run of changed cells and hand it over in one call.
    int offset = row * kColumns + column;
    auto cell = [&](int c) {
      const uint8_t* p = page + (row * kColumns + c) * 2;
      return static_cast<uint16_t>(p[0] | p[1] << 8);
    };
    if (valid_ && shadow_[offset] == cell(column)) {
      ++column;
      continue;
    }
    cchar_t run[kColumns];
    int start = column;
    while (column < width && (!valid_ || shadow_[row * kColumns + column] != cell(column))) {
      uint16_t value = cell(column);
      shadow_[row * kColumns + column] = value;
      CellStyle style = StyleOf(static_cast<uint8_t>(value >> 8), model_, blink_);
      wchar_t text[2] = {style.blank ? L' ' : Glyph(static_cast<uint8_t>(value), utf8_), 0};
      int pair = style.pair;
      setcchar(&run[column - start], text, CursesAttributes(style.flags), 0, &pair);
      ++column;
    }
    mvwadd_wchnstr(stdscr, row, start, run, column - start);
    changed = true;
  }
  return changed;
}

void Renderer::ClearBelow(int rows) {
  // Rows of the terminal beyond the text mode's rows, and columns beyond 80, stay blank.
  for (int row = 0; row < LINES; ++row) {
    if (row >= rows) {
      wmove(stdscr, row, 0);
      wclrtoeol(stdscr);
    } else if (COLS > kColumns) {
      wmove(stdscr, row, kColumns);
      wclrtoeol(stdscr);
    }
  }
}

bool Renderer::PlaceCursor(const DisplayState& state) {
  bool changed = false;
  int visible = state.cursorHidden ? 0 : 1;
  if (visible != cursorVisible_) {
    curs_set(visible);
    cursorVisible_ = visible;
    changed = true;
  }
  if (visible &&
      (state.cursorColumn != cursorColumn_ || state.cursorRow != cursorRow_ || changed)) {
    cursorColumn_ = state.cursorColumn;
    cursorRow_ = state.cursorRow;
    changed = true;
  }
  if (visible) wmove(stdscr, cursorRow_, cursorColumn_);
  return changed;
}

void Renderer::Render(const uint8_t* page, uint64_t dirtyRows, const DisplayState& state) {
  int rows = state.rows > kRows ? kRows : state.rows;
  if (state.blink != blink_ || rows != rows_) valid_ = false;
  blink_ = state.blink;
  bool changed = false;
  if (!valid_) {
    ClearBelow(rows);
    changed = true;
  }
  for (int row = 0; row < rows && row < LINES; ++row) {
    if (valid_ && !(dirtyRows >> row & 1)) continue;
    if (overwritten_ >> row & 1) {
      // ncurses forgets what it believes the row shows, so that all of it is sent.
      wredrawln(stdscr, row, 1);
      overwritten_ &= ~(uint64_t{1} << row);
      changed = true;
    }
    changed |= DrawRow(page, row);
  }
  if (overwritten_ != 0 && (overwritten_ & ((uint64_t{1} << rows) - 1)) == 0) {
    // The whole picture is the reader's again: so is the rest of the terminal.
    if (LINES > rows) wredrawln(stdscr, rows, LINES - rows);
    overwritten_ = 0;
    changed = true;
  }
  rows_ = rows;
  valid_ = true;
  if (PlaceCursor(state) || changed) {
    wnoutrefresh(stdscr);
    doupdate();
  }
}

}  // namespace quire::host
