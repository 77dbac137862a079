#include "host/renderer.h"

#include <curses.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/cp437.h"

// term.h defines macros with common names: it comes last.
#include <term.h>

namespace quire::host {

namespace {

// A capability of the terminal's description kept in `storage`; null where it has none.
const char* Keep(std::string& storage, const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') return nullptr;
  storage = value;
  return storage.c_str();
}

// A capability as the terminal is to receive it: padding ("$<5>") is for
// terminals of another age and is left out.
void AppendCapability(std::string& out, const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
}

std::string Glyph(uint8_t character, bool utf8) {
  char32_t glyph = kCp437[character];
  // Without a UTF-8 locale only ASCII reaches the screen.
  if (!utf8 && glyph >= 0x7F) glyph = U'?';
  std::string text;
  AppendUtf8(text, glyph);
  return text;
}

}  // namespace

Placement PlacePicture(int pictureRows, int rows, int width, Alignment alignment) {
  Placement placement;
  // A terminal one row short shows the picture without its title row; less is too small.
  int needed = pictureRows - 1 > kShownRows ? pictureRows - 1 : kShownRows;
  if (width < kShownColumns || rows < needed) {
    placement.fits = false;
    return placement;
  }
  if (rows < pictureRows) {
    placement.firstRow = pictureRows - rows;
  } else if (alignment == Alignment::Centre) {
    placement.top = (rows - pictureRows) / 2;
  }
  if (alignment == Alignment::Centre) placement.left = (width - kPictureColumns) / 2;
  return placement;
}

std::string TooSmallNotice(int rows, int width) {
  return "The terminal is " + std::to_string(width) + " x " + std::to_string(rows) +
         ": quire needs at least " + std::to_string(kShownColumns) + " x " +
         std::to_string(kShownRows) + ".";
}

Renderer::Renderer(ColourModel model, bool utf8, Alignment alignment, int output)
    : model_(model), utf8_(utf8), alignment_(alignment), output_(output) {
  caps_.cup = Keep(caps_.storage[0], "cup");
  caps_.sgr0 = Keep(caps_.storage[1], "sgr0");
  caps_.sgr = Keep(caps_.storage[2], "sgr");
  caps_.bold = Keep(caps_.storage[3], "bold");
  caps_.blink = Keep(caps_.storage[4], "blink");
  caps_.reverse = Keep(caps_.storage[5], "rev");
  caps_.underline = Keep(caps_.storage[6], "smul");
  caps_.setaf = Keep(caps_.storage[7], "setaf");
  caps_.setab = Keep(caps_.storage[8], "setab");
  caps_.op = Keep(caps_.storage[9], "op");
  caps_.el = Keep(caps_.storage[10], "el");
  caps_.clear = Keep(caps_.storage[11], "clear");
  caps_.csr = Keep(caps_.storage[12], "csr");
  caps_.ind = Keep(caps_.storage[13], "ind");
  caps_.ri = Keep(caps_.storage[14], "ri");
  caps_.il1 = Keep(caps_.storage[15], "il1");
  caps_.dl1 = Keep(caps_.storage[16], "dl1");
  caps_.ich1 = Keep(caps_.storage[17], "ich1");
  caps_.ich = Keep(caps_.storage[18], "ich");
  caps_.cr = Keep(caps_.storage[19], "cr");
  caps_.cud1 = Keep(caps_.storage[20], "cud1");
  caps_.vpa = Keep(caps_.storage[21], "vpa");
  caps_.hpa = Keep(caps_.storage[22], "hpa");
  caps_.backColourErase = tigetflag("bce") > 0;
  // Writing the last cell of a terminal that wraps at once scrolls it.
  caps_.lastCellSafe = tigetflag("am") <= 0 || tigetflag("xenl") > 0;
  for (int character = 0; character < 256; ++character)
    glyphs_[static_cast<std::size_t>(character)] = Glyph(static_cast<uint8_t>(character), utf8_);
  BuildLooks();
  out_.reserve(16384);
}

void Renderer::BuildLooks() {
  std::vector<std::string> sequences;
  // Each colour's sequence is made once (there are 16 of each kind), not once per attribute.
  struct Made {
    const char* capability;
    int value;
    int16_t index;
  };
  std::vector<Made> made;
  auto intern = [&](const char* capability, int value) -> int16_t {
    for (const Made& m : made)
      if (m.capability == capability && m.value == value) return m.index;
    std::string text;
    AppendCapability(text, tiparm(capability, value));
    sequences.push_back(text);
    auto index = static_cast<int16_t>(sequences.size() - 1);
    made.push_back({capability, value, index});
    return index;
  };
  bool colours = model_ != ColourModel::Mono && caps_.setaf != nullptr && caps_.setab != nullptr;
  for (int attr = 0; attr < 256; ++attr) {
    CellStyle style = StyleOf(static_cast<uint8_t>(attr), model_, blink_);
    Look look;
    look.flags = style.flags;
    look.blank = style.blank;
    if (colours && style.pair != 0) {
      PairColours pair = ColoursOfPair(style.pair, model_);
      look.foreground = intern(caps_.setaf, pair.foreground);
      look.background = intern(caps_.setab, pair.background);
    }
    bool defaultColours = look.foreground < 0 && look.background < 0;
    look.erasable =
        look.flags == 0 && caps_.el != nullptr && (defaultColours || caps_.backColourErase);
    looks_[static_cast<std::size_t>(attr)] = look;
  }
  colourSequences_ = std::move(sequences);
}

void Renderer::Put(const char* capability) {
  AppendCapability(out_, capability);
}

void Renderer::PutParam(const char* capability, int a, int b) {
  if (capability != nullptr) AppendCapability(out_, tiparm(capability, a, b));
}

void Renderer::MoveTo(int row, int column) {
  if (row == row_ && column == column_) return;
  const std::size_t mark = out_.size();
  PutParam(caps_.cup, row, column);
  // A shorter way where the description offers one: to the start of the next
  // row, to the start of any row, along the same row.
  std::string shorter;
  const bool known = row_ >= 0 && column_ >= 0;
  if (column == 0 && caps_.cr != nullptr) {
    if (known && row == row_ + 1 && caps_.cud1 != nullptr && !regionSet_) {
      AppendCapability(shorter, caps_.cr);
      AppendCapability(shorter, caps_.cud1);
    } else if (caps_.vpa != nullptr) {
      AppendCapability(shorter, caps_.cr);
      AppendCapability(shorter, tiparm(caps_.vpa, row));
    }
  } else if (known && row == row_ && caps_.hpa != nullptr) {
    AppendCapability(shorter, tiparm(caps_.hpa, column));
  }
  if (!shorter.empty() && shorter.size() < out_.size() - mark) {
    out_.resize(mark);
    out_ += shorter;
  }
  row_ = row;
  column_ = column;
}

void Renderer::ResetLook() {
  Put(caps_.sgr0);
  if (model_ != ColourModel::Mono) Put(caps_.op);
  lookFlags_ = 0;
  lookForeground_ = lookBackground_ = -1;
}

void Renderer::UseLook(const Look& look) {
  if (look.flags != lookFlags_) {
    bool bold = look.flags & kStyleBold, blink = look.flags & kStyleBlink,
         reverse = look.flags & kStyleReverse, underline = look.flags & kStyleUnderline;
    if (caps_.sgr != nullptr) {
      AppendCapability(out_, tiparm(caps_.sgr, 0, underline, reverse, blink, 0, bold, 0, 0, 0));
    } else {
      Put(caps_.sgr0);
      if (bold) Put(caps_.bold);
      if (blink) Put(caps_.blink);
      if (reverse) Put(caps_.reverse);
      if (underline) Put(caps_.underline);
    }
    lookFlags_ = look.flags;
    // What the attributes' reset did to the colours is the terminal's affair: set them again.
    lookForeground_ = lookBackground_ = -2;
  }
  if (model_ == ColourModel::Mono) return;
  if (look.foreground < 0 || look.background < 0) {
    if (lookForeground_ != -1 || lookBackground_ != -1) {
      Put(caps_.op);
      lookForeground_ = lookBackground_ = -1;
    }
  }
  if (look.foreground >= 0 && look.foreground != lookForeground_) {
    out_ += colourSequences_[static_cast<std::size_t>(look.foreground)];
    lookForeground_ = look.foreground;
  }
  if (look.background >= 0 && look.background != lookBackground_) {
    out_ += colourSequences_[static_cast<std::size_t>(look.background)];
    lookBackground_ = look.background;
  }
}

void Renderer::Invalidate() {
  valid_ = false;
  cursorVisible_ = -1;  // the terminal may have shown its cursor meanwhile
}

void Renderer::Repaint() {
  // ncurses first sends what it holds: the alternate screen and its modes at
  // the start, their return after a suspension, a clear after a resize. Its
  // own window stays blank and untouched, so that it never draws over ours.
  clearok(curscr, FALSE);  // the clear is ours
  clearok(newscr, FALSE);
  wnoutrefresh(stdscr);
  doupdate();
  ResetLook();
  PutParam(caps_.csr, 0, LINES - 1);  // whatever region the terminal had before
  Put(caps_.clear);
  row_ = column_ = -1;
  rowKnown_.fill(false);
  overwritten_ = 0;
  outsideOverwritten_ = false;
}

void Renderer::TerminalOverwritten() {
  overwritten_ = ~uint64_t{0};
  outsideOverwritten_ = true;
  rowKnown_.fill(false);
  cursorVisible_ = -1;
  // The child may have left any colours, region and cursor position.
  row_ = column_ = -1;
  lookFlags_ = -1;
  lookForeground_ = lookBackground_ = -2;
  PutParam(caps_.csr, 0, LINES - 1);
}

void Renderer::ClearOutside() {
  if (caps_.el == nullptr) return;
  ResetLook();
  const int first = placement_.top, end = placement_.top + rows_ - placement_.firstRow;
  for (int row = 0; row < LINES; ++row) {
    if (row < first || row >= end) {
      MoveTo(row, 0);
      Put(caps_.el);
      continue;
    }
    if (placement_.left > 0) {
      MoveTo(row, 0);
      out_.append(static_cast<std::size_t>(placement_.left), ' ');
      column_ += placement_.left;
    }
    if (placement_.left + kColumns < COLS) {
      MoveTo(row, placement_.left + kColumns);
      Put(caps_.el);
    }
  }
}

void Renderer::Release() {
  // ncurses does not know the colours we left set; the terminal gets its own back.
  ResetLook();
  Flush();
  lookFlags_ = -1;
  lookForeground_ = lookBackground_ = -2;
}

bool Renderer::ScrollRows(const uint8_t* page, int rows) {
  constexpr std::size_t kRowBytes = kColumns * 2;
  auto same = [&](int pageRow, int shownRow) {
    return rowKnown_[static_cast<std::size_t>(shownRow)] &&
           std::memcmp(page + pageRow * kRowBytes, shown_.data() + shownRow * kRowBytes,
                       kRowBytes) == 0;
  };
  const int first = placement_.firstRow;
  // The run of rows that the terminal holds one row further down (the text
  // moved up) or one row further up (it moved down) in which most rows changed.
  int bestStart = 0, bestLength = 0, bestShift = 0, bestGain = 0;
  for (int shift : {1, -1}) {
    int start = 0, length = 0, gain = 0;
    for (int row = first; row <= rows; ++row) {
      int from = row + shift;
      bool moved = row < rows && from >= first && from < rows && same(row, from);
      if (moved) {
        if (length == 0) start = row, gain = 0;
        ++length;
        if (!same(row, row)) ++gain;
        continue;
      }
      if (length > 0 && gain > bestGain)
        bestStart = start, bestLength = length, bestShift = shift, bestGain = gain;
      length = 0;
    }
  }
  // A scroll costs a few sequences; rewriting a row is about as cheap.
  if (bestGain < 2) return false;
  bool region = caps_.csr != nullptr && (bestShift > 0 ? caps_.ind : caps_.ri) != nullptr;
  if (!region && (caps_.il1 == nullptr || caps_.dl1 == nullptr)) return false;
  const int top = placement_.top - first;               // terminal row of picture row 0
  int low = bestShift > 0 ? bestStart : bestStart - 1;  // picture rows of the region
  int high = bestShift > 0 ? bestStart + bestLength : bestStart + bestLength - 1;
  // The row scrolled in is drawn whole afterwards, whatever colour it came in;
  // not so the margins around a narrower picture, which are erased in the
  // colours set then: they must be the terminal's own.
  if ((placement_.left > 0 || placement_.left + kColumns < COLS) &&
      (lookFlags_ != 0 || lookForeground_ != -1 || lookBackground_ != -1))
    ResetLook();
  if (region) {
    PutParam(caps_.csr, top + low, top + high);
    // The cursor stays where the row scrolled in is drawn next; the region
    // is reset once the frame is drawn.
    if (bestShift > 0) {
      PutParam(caps_.cup, top + high, 0);
      Put(caps_.ind);
      row_ = top + high;
    } else {
      PutParam(caps_.cup, top + low, 0);
      Put(caps_.ri);
      row_ = top + low;
    }
    column_ = 0;
    regionSet_ = true;
  } else if (bestShift > 0) {
    PutParam(caps_.cup, top + low, 0);
    Put(caps_.dl1);
    PutParam(caps_.cup, top + high, 0);
    Put(caps_.il1);
  } else {
    PutParam(caps_.cup, top + high, 0);
    Put(caps_.dl1);
    PutParam(caps_.cup, top + low, 0);
    Put(caps_.il1);
  }
  if (!region) row_ = column_ = -1;
  uint8_t* shown = shown_.data();
  if (bestShift > 0) {
    std::memmove(shown + low * kRowBytes, shown + (low + 1) * kRowBytes,
                 static_cast<std::size_t>(high - low) * kRowBytes);
    for (int row = low; row < high; ++row) rowKnown_[static_cast<std::size_t>(row)] = true;
    rowKnown_[static_cast<std::size_t>(high)] = false;
  } else {
    std::memmove(shown + (low + 1) * kRowBytes, shown + low * kRowBytes,
                 static_cast<std::size_t>(high - low) * kRowBytes);
    for (int row = low + 1; row <= high; ++row) rowKnown_[static_cast<std::size_t>(row)] = true;
    rowKnown_[static_cast<std::size_t>(low)] = false;
  }
  return true;
}

void Renderer::DrawRow(const uint8_t* page, int row) {
  const uint8_t* cells = page + row * kColumns * 2;
  uint8_t* shown = shown_.data() + row * kColumns * 2;
  const bool known = rowKnown_[static_cast<std::size_t>(row)];
  // Most rows marked as written hold what the terminal shows (a scroll took them along).
  if (known && std::memcmp(cells, shown, kColumns * 2) == 0) return;
  const int terminalRow = placement_.top + row - placement_.firstRow;
  const int left = placement_.left;
  auto changed = [&](int c) {
    return !known || cells[2 * c] != shown[2 * c] || cells[2 * c + 1] != shown[2 * c + 1];
  };
  auto blankOf = [&](int c) {
    uint8_t character = cells[2 * c];
    const Look& look = looks_[cells[2 * c + 1]];
    return look.erasable && (look.blank || character == ' ' || character == 0);
  };
  // Where a run that reaches the right edge may end in clearing the line
  // instead: trailing blanks of one erasable look, with nothing of ours beyond them.
  int clearFrom = kColumns;
  if (left + kColumns == COLS || looks_[cells[2 * (kColumns - 1) + 1]].foreground < 0) {
    int c = kColumns;
    while (c > 0 && blankOf(c - 1) && cells[2 * (c - 1) + 1] == cells[2 * (kColumns - 1) + 1] &&
           (left + kColumns == COLS || looks_[cells[2 * (c - 1) + 1]].foreground < 0))
      --c;
    if (kColumns - c >= 4) clearFrom = c;
  }
  // The trailing blanks from clearFrom on, by clearing to the end of the line.
  auto ClearRest = [&] {
    UseLook(looks_[cells[2 * clearFrom + 1]]);
    Put(caps_.el);
    std::memcpy(shown + 2 * clearFrom, cells + 2 * clearFrom,
                static_cast<std::size_t>(kColumns - clearFrom) * 2);
  };
  const bool lastRow = terminalRow == LINES - 1;
  int column = 0;
  while (column < kColumns) {
    if (!changed(column)) {
      ++column;
      continue;
    }
    // A run of changed cells; gaps of a few unchanged ones are cheaper rewritten than skipped.
    int end = column + 1, last = column;
    while (end < kColumns && end - last <= 4) {
      if (changed(end)) last = end;
      ++end;
    }
    end = last + 1;
    if (clearFrom < kColumns && column >= clearFrom) {
      // Only trailing blanks changed: clearing does it.
      MoveTo(terminalRow, left + clearFrom);
      ClearRest();
      break;
    }
    int drawEnd = end >= clearFrom ? clearFrom : end;
    MoveTo(terminalRow, left + column);
    for (int c = column; c < drawEnd; ++c) {
      uint8_t character = cells[2 * c], attr = cells[2 * c + 1];
      if (lastRow && left + c == COLS - 1 && !caps_.lastCellSafe) {
        DrawLastCell(terminalRow, cells);
        continue;
      }
      const Look& look = looks_[attr];
      if (look.flags != lookFlags_ || look.foreground != lookForeground_ ||
          look.background != lookBackground_)
        UseLook(look);
      if (look.blank)
        out_.push_back(' ');
      else
        out_ += glyphs_[character];
    }
    column_ = left + drawEnd < COLS ? left + drawEnd : -1;
    std::memcpy(shown + 2 * column, cells + 2 * column, static_cast<std::size_t>(end - column) * 2);
    if (clearFrom < kColumns && end >= clearFrom) {
      ClearRest();
      break;
    }
    column = end;
  }
  rowKnown_[static_cast<std::size_t>(row)] = true;
}

// The bottom right cell of a terminal that would scroll once it is written:
// its glyph goes one column to the left and is pushed into place by inserting
// the glyph that belongs there.
void Renderer::DrawLastCell(int row, const uint8_t* cells) {
  if (caps_.ich1 == nullptr && caps_.ich == nullptr) return;  // the cell stays as it is
  auto glyphAt = [&](int c) -> const std::string& {
    static const std::string kBlank = " ";
    return looks_[cells[2 * c + 1]].blank ? kBlank : glyphs_[cells[2 * c]];
  };
  MoveTo(row, COLS - 2);
  UseLook(looks_[cells[2 * (kColumns - 1) + 1]]);
  out_ += glyphAt(kColumns - 1);
  PutParam(caps_.cup, row, COLS - 2);
  UseLook(looks_[cells[2 * (kColumns - 2) + 1]]);
  if (caps_.ich1 != nullptr)
    Put(caps_.ich1);
  else
    PutParam(caps_.ich, 1);
  out_ += glyphAt(kColumns - 2);
  row_ = column_ = -1;
}

void Renderer::ShowNotice() {
  // One line in the terminal's own colours, cut to the width there is.
  clearok(curscr, FALSE);
  clearok(newscr, FALSE);
  wnoutrefresh(stdscr);
  doupdate();
  if (cursorVisible_ != 0) curs_set(0);
  cursorVisible_ = 0;
  ResetLook();
  Put(caps_.clear);
  std::string notice = TooSmallNotice(LINES, COLS);
  if (static_cast<int>(notice.size()) > COLS) notice.resize(static_cast<std::size_t>(COLS));
  PutParam(caps_.cup, 0, 0);
  out_ += notice;
  row_ = column_ = -1;
  rowKnown_.fill(false);
  Flush();
}

void Renderer::Flush() {
  if (out_.empty()) return;
  std::fflush(nullptr);  // whatever ncurses or stdio hold goes first
  const char* data = out_.data();
  std::size_t left = out_.size();
  while (left > 0) {
    ssize_t n = write(output_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the terminal is gone; the reader ends by its signal
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  out_.clear();
}

void Renderer::Render(const uint8_t* page, uint64_t dirtyRows, const DisplayState& state) {
  int rows = state.rows > kRows ? kRows : state.rows;
  Placement placement = PlacePicture(rows, LINES, COLS, alignment_);
  if (state.blink != blink_ || rows != rows_ || placement != placement_) valid_ = false;
  if (state.blink != blink_) {
    blink_ = state.blink;
    BuildLooks();
  }
  placement_ = placement;
  rows_ = rows;
  if (!placement.fits) {
    if (!valid_) ShowNotice();
    valid_ = true;  // the notice stands until the placement changes
    return;
  }
  // A cursor on a row the terminal does not show is hidden with it.
  int visible =
      !state.cursorHidden && state.cursorRow >= placement.firstRow && state.cursorRow < rows;
  if (visible == 0 && cursorVisible_ != 0) {
    curs_set(0);  // hidden before drawing, so that it is not seen moving
    cursorVisible_ = 0;
  }
  if (!valid_)
    Repaint();
  else
    ScrollRows(page, rows);
  for (int row = placement.firstRow; row < rows; ++row) {
    const uint64_t bit = uint64_t{1} << row;
    // A row a child wrote over waits until the reader draws on it.
    bool unknown = !rowKnown_[static_cast<std::size_t>(row)] && (overwritten_ & bit) == 0;
    if (!unknown && (dirtyRows & bit) == 0) continue;
    overwritten_ &= ~bit;
    DrawRow(page, row);
  }
  const uint64_t pictureRows = rows >= 64 ? ~uint64_t{0} : (uint64_t{1} << rows) - 1;
  if (outsideOverwritten_ &&
      (overwritten_ & pictureRows & ~((uint64_t{1} << placement.firstRow) - 1)) == 0) {
    ClearOutside();
    outsideOverwritten_ = false;
    overwritten_ = 0;
  }
  valid_ = true;
  if (regionSet_) {
    PutParam(caps_.csr, 0, LINES - 1);
    regionSet_ = false;
    row_ = column_ = -1;
  }
  if (visible)
    MoveTo(placement.top + state.cursorRow - placement.firstRow,
           placement.left + state.cursorColumn);
  Flush();
  if (visible && cursorVisible_ != 1) {
    curs_set(1);
    cursorVisible_ = 1;
  }
}

}  // namespace quire::host
