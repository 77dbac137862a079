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

Placement PlacePicture(int pictureRows, int rows, int columns, Alignment alignment) {
  Placement placement;
  // A terminal one row short shows the picture without its title row; less is too small.
  int needed = pictureRows - 1 > kShownRows ? pictureRows - 1 : kShownRows;
  if (columns < kShownColumns || rows < needed) {
    placement.fits = false;
    return placement;
  }
  if (rows < pictureRows) {
    placement.firstRow = pictureRows - rows;
  } else if (alignment == Alignment::Centre) {
    placement.top = (rows - pictureRows) / 2;
  }
  if (alignment == Alignment::Centre) placement.left = (columns - kPictureColumns) / 2;
  return placement;
}

std::string TooSmallNotice(int rows, int columns) {
  return "The terminal is " + std::to_string(columns) + " x " + std::to_string(rows) +
         ": quire needs at least " + std::to_string(kShownColumns) + " x " +
         std::to_string(kShownRows) + ".";
}

Renderer::Renderer(ColourModel model, bool utf8, Alignment alignment)
    : model_(model), utf8_(utf8), alignment_(alignment) {
  if (model_ != ColourModel::Mono) start_color();
  for (int pair = 1; pair <= PairCount(model_); ++pair) {
    PairColours colours = ColoursOfPair(pair, model_);
    init_extended_pair(pair, colours.foreground, colours.background);
  }
}

void Renderer::Invalidate() {
  valid_ = false;
  cursorVisible_ = -1;  // the terminal may have shown its cursor meanwhile
}

bool Renderer::DrawRow(const uint8_t* page, int row) {
  const int terminalRow = placement_.top + row - placement_.firstRow;
  const int left = placement_.left;
  bool changed = false;
  int column = 0;
  auto cell = [&](int c) {
    const uint8_t* p = page + (row * kColumns + c) * 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  };
  while (column < kColumns) {
    // Find the next run of changed cells and hand it over in one call.
    if (valid_ && shadow_[row * kColumns + column] == cell(column)) {
      ++column;
      continue;
    }
    cchar_t run[kColumns];
    int start = column;
    while (column < kColumns && (!valid_ || shadow_[row * kColumns + column] != cell(column))) {
      uint16_t value = cell(column);
      shadow_[row * kColumns + column] = value;
      CellStyle style = StyleOf(static_cast<uint8_t>(value >> 8), model_, blink_);
      wchar_t text[2] = {style.blank ? L' ' : Glyph(static_cast<uint8_t>(value), utf8_), 0};
      int pair = style.pair;
      setcchar(&run[column - start], text, CursesAttributes(style.flags), 0, &pair);
      ++column;
    }
    mvwadd_wchnstr(stdscr, terminalRow, left + start, run, column - start);
    changed = true;
  }
  return changed;
}

void Renderer::ShowNotice() {
  // One line in the terminal's own colours, cut to the width there is.
  werase(stdscr);
  std::string notice = TooSmallNotice(LINES, COLS);
  if (static_cast<int>(notice.size()) > COLS) notice.resize(static_cast<std::size_t>(COLS));
  mvwaddstr(stdscr, 0, 0, notice.c_str());
  if (cursorVisible_ != 0) curs_set(0);
  cursorVisible_ = 0;
}

bool Renderer::PlaceCursor(const DisplayState& state) {
  bool changed = false;
  // A cursor on a row the terminal does not show is hidden with it.
  bool shown = !state.cursorHidden && state.cursorRow >= placement_.firstRow;
  int visible = shown ? 1 : 0;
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
  if (visible)
    wmove(stdscr, placement_.top + cursorRow_ - placement_.firstRow,
          placement_.left + cursorColumn_);
  return changed;
}

void Renderer::Render(const uint8_t* page, uint64_t dirtyRows, const DisplayState& state) {
  int rows = state.rows > kRows ? kRows : state.rows;
  Placement placement = PlacePicture(rows, LINES, COLS, alignment_);
  if (state.blink != blink_ || rows != rows_ || placement != placement_) valid_ = false;
  blink_ = state.blink;
  placement_ = placement;
  rows_ = rows;
  if (!placement.fits) {
    if (!valid_) {
      ShowNotice();
      wnoutrefresh(stdscr);
      doupdate();
    }
    valid_ = true;  // the notice stands until the placement changes
    return;
  }
  bool changed = false;
  if (!valid_) {
    // Everything around the picture is left blank in the terminal's colours.
    werase(stdscr);
    changed = true;
  }
  for (int row = placement.firstRow; row < rows; ++row)
    if (!valid_ || (dirtyRows >> row & 1)) changed |= DrawRow(page, row);
  valid_ = true;
  if (PlaceCursor(state) || changed) {
    wnoutrefresh(stdscr);
    doupdate();
  }
}

}  // namespace quire::host
