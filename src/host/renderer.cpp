#include "host/renderer.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>

#include "host/cp437.h"
#include "host/terminal.h"
#include "host/terminfo_string.h"

namespace quire::host {

namespace {

// A few words of one row of cells, to tell most rows apart cheaply: rows of
// text differ near their start, and rows of one colour near their end.
uint64_t RowHash(const uint8_t* row) {
  uint64_t hash = 0;
  for (int at : {0, 8, 16, 72, 144, 152}) {
    uint64_t word;
    std::memcpy(&word, row + at, sizeof word);
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
  }
  return hash;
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

Renderer::Renderer(const TerminalDescription& description, ColourModel model,
                   const std::string& charset, Alignment alignment, int output)
    : model_(model), alignment_(alignment), output_(output) {
  // The string capabilities the renderer sends, by their terminfo names.
  using Field = const char* Capabilities::*;
  static constexpr std::pair<const char*, Field> kStrings[] = {
      {"cup", &Capabilities::cup},        {"sgr0", &Capabilities::sgr0},
      {"sgr", &Capabilities::sgr},        {"bold", &Capabilities::bold},
      {"blink", &Capabilities::blink},    {"rev", &Capabilities::reverse},
      {"smul", &Capabilities::underline}, {"setaf", &Capabilities::setaf},
      {"setab", &Capabilities::setab},    {"op", &Capabilities::op},
      {"el", &Capabilities::el},          {"clear", &Capabilities::clear},
      {"csr", &Capabilities::csr},        {"ind", &Capabilities::ind},
      {"ri", &Capabilities::ri},          {"il1", &Capabilities::il1},
      {"dl1", &Capabilities::dl1},        {"ich1", &Capabilities::ich1},
      {"ich", &Capabilities::ich},        {"cr", &Capabilities::cr},
      {"cud1", &Capabilities::cud1},      {"vpa", &Capabilities::vpa},
      {"hpa", &Capabilities::hpa},        {"civis", &Capabilities::civis},
      {"cnorm", &Capabilities::cnorm},    {"indn", &Capabilities::indn},
      {"Ss", &Capabilities::ss},          {"Se", &Capabilities::se},
      {"smacs", &Capabilities::smacs},    {"rmacs", &Capabilities::rmacs},
  };
  static_assert(std::size(kStrings) == std::tuple_size_v<decltype(caps_.storage)>);
  for (std::size_t i = 0; i < std::size(kStrings); ++i) {
    const char* value = description.String(kStrings[i].first);
    caps_.storage[i] = value != nullptr ? value : "";
    caps_.*kStrings[i].second = value != nullptr ? caps_.storage[i].c_str() : nullptr;
  }
  caps_.backColourErase = description.Flag("bce");
  caps_.rgbColours = description.Flag("RGB");
  // Writing the last cell of a terminal that wraps at once scrolls it.
  caps_.lastCellSafe = !description.Flag("am") || description.Flag("xenl");
  caps_.sgr0EndsAlternate = caps_.sgr0 != nullptr && caps_.rmacs != nullptr &&
                            std::strstr(caps_.sgr0, caps_.rmacs) != nullptr;
  const char* acsc = description.String("acsc");
  const bool alternate = acsc != nullptr && caps_.smacs != nullptr && caps_.rmacs != nullptr;
  glyphs_ = EncodeGlyphs(charset, alternate ? acsc : nullptr);
  // The looks wait for the first render, which says how bit 7 is shown.
  out_.reserve(16384);
}

void Renderer::BuildLooks() {
  // A colour's sequence is made when first sent: a frame uses few of the 32,
  // and a switch of bit 7's meaning makes none again.
  // The 256 looks name at most 32 colours: found again through a small table.
  std::array<int16_t, 64> known;
  known.fill(-1);
  auto intern = [&](bool background, int value) -> int16_t {
    uint32_t slot = (static_cast<uint32_t>(value) * 2654435761u + background) >> 26;
    for (;; slot = (slot + 1) & 63) {
      int16_t index = known[slot];
      if (index < 0) break;
      const ColourSequence& colour = colourSequences_[static_cast<std::size_t>(index)];
      if (colour.value == value && colour.background == background) return index;
    }
    colourSequences_.push_back({background, value, {}});
    known[slot] = static_cast<int16_t>(colourSequences_.size() - 1);
    return known[slot];
  };
  bool colours = model_ != ColourModel::Mono && caps_.setaf != nullptr && caps_.setab != nullptr;
  for (int attr = 0; attr < 256; ++attr) {
    CellStyle style = StyleOf(static_cast<uint8_t>(attr), model_, blink_);
    Look look;
    look.flags = style.flags;
    look.blank = style.blank;
    // Every attribute in colours of its own, light grey on black too: the
    // picture never depends on the terminal's default colours.
    if (colours) {
      PairColours pair = ColoursOfPair(style.pair, model_);
      look.foreground = intern(false, pair.foreground);
      look.background = intern(true, pair.background);
    }
    bool defaultColours = look.foreground < 0 && look.background < 0;
    look.erasable =
        look.flags == 0 && caps_.el != nullptr && (defaultColours || caps_.backColourErase);
    looks_[static_cast<std::size_t>(attr)] = look;
  }
  looksBuilt_ = true;
}

const std::string& Renderer::ColourText(int16_t index) {
  ColourSequence& colour = colourSequences_[static_cast<std::size_t>(index)];
  if (!colour.text.empty()) return colour.text;
  // Direct colour as the description sends it where it can (its values below 8
  // are palette indices, so not black); otherwise as the emulators that show
  // direct colour under any TERM take it.
  if (model_ == ColourModel::Direct && (!caps_.rgbColours || colour.value < 8)) {
    char text[24];
    std::snprintf(text, sizeof text, "\x1b[%d;2;%d;%d;%dm", colour.background ? 48 : 38,
                  colour.value >> 16 & 0xFF, colour.value >> 8 & 0xFF, colour.value & 0xFF);
    colour.text = text;
  } else {
    AppendCapability(colour.text, TerminalDescription::Format(
                                      colour.background ? caps_.setab : caps_.setaf, colour.value));
  }
  return colour.text;
}

void Renderer::Put(const char* capability) {
  if (capability != nullptr) out_.append(capability);
}

std::string_view Renderer::Parameterised(Param which, int a, int b) {
  const char* capability = which == Param::Cup   ? caps_.cup
                           : which == Param::Vpa ? caps_.vpa
                           : which == Param::Hpa ? caps_.hpa
                           : which == Param::Csr ? caps_.csr
                           : which == Param::Ich ? caps_.ich
                                                 : caps_.indn;
  if (capability == nullptr) return {};
  constexpr int kLimit = 1 << 12;
  const bool cached = a >= 0 && a < kLimit && b >= 0 && b < kLimit;
  const uint32_t key = static_cast<uint32_t>(which) << 24 | static_cast<uint32_t>(a) << 12 |
                       static_cast<uint32_t>(b);
  MadeParam& slot = made_[(key * 2654435761u) >> 24];
  if (cached && slot.key == key) return {slot.text, slot.length};
  const char* text = TerminalDescription::Format(capability, a, b);
  const std::size_t length = text == nullptr ? 0 : std::strlen(text);
  if (cached && length <= sizeof slot.text) {
    std::memcpy(slot.text, text, length);
    slot.length = static_cast<uint8_t>(length);
    slot.key = key;
    return {slot.text, slot.length};
  }
  scratch_.assign(text == nullptr ? "" : text, length);
  return scratch_;
}

void Renderer::PutParam(Param which, int a, int b) {
  out_ += Parameterised(which, a, b);
}

void Renderer::MoveTo(int row, int column) {
  if (row == row_ && column == column_) return;
  // A shorter way where the description offers one: to the start of the next
  // row (not from the bottom of the scrolling region, where it would scroll),
  // to the start of any row, along the same row.
  enum { Cup, NextRow, StartOfRow, AlongRow } way = Cup;
  const bool known = row_ >= 0 && column_ >= 0;
  // Past the right edge the cursor is still on its row, so a carriage return
  // and a line feed reach the next one.
  const bool nextRow = column == 0 && caps_.cr != nullptr && row_ >= 0 &&
                       (known || column_ == kPastTheEdge) && row == row_ + 1 &&
                       caps_.cud1 != nullptr && regionBottom_ >= 0 && row_ != regionBottom_;
  // A cursor address is a lead-in and two numbers, three bytes at least: the
  // usual carriage return and line feed beat it without making it.
  if (nextRow && caps_.cr[0] != '\0' && caps_.cr[1] == '\0' && caps_.cud1[0] != '\0' &&
      caps_.cud1[1] == '\0') {
    Put(caps_.cr);
    Put(caps_.cud1);
    row_ = row;
    column_ = column;
    return;
  }
  std::size_t best = Parameterised(Param::Cup, row, column).size();
  if (column == 0 && caps_.cr != nullptr) {
    if (nextRow) {
      if (std::strlen(caps_.cr) + std::strlen(caps_.cud1) < best) way = NextRow;
    } else if (caps_.vpa != nullptr) {
      std::size_t length = std::strlen(caps_.cr) + Parameterised(Param::Vpa, row, 0).size();
      if (length < best) way = StartOfRow;
    }
  } else if (known && row == row_ && caps_.hpa != nullptr) {
    if (Parameterised(Param::Hpa, column, 0).size() < best) way = AlongRow;
  }
  switch (way) {
    case Cup:
      PutParam(Param::Cup, row, column);
      break;
    case NextRow:
      Put(caps_.cr);
      Put(caps_.cud1);
      break;
    case StartOfRow:
      Put(caps_.cr);
      PutParam(Param::Vpa, row);
      break;
    case AlongRow:
      PutParam(Param::Hpa, column);
      break;
  }
  row_ = row;
  column_ = column;
}

void Renderer::SwitchAlternate(bool on) {
  Put(on ? caps_.smacs : caps_.rmacs);
  alternateOn_ = on;
}

void Renderer::ResetLook() {
  Put(caps_.sgr0);
  // Where resetting the attributes leaves the alternate character set, it is left.
  if (caps_.sgr0EndsAlternate) alternateOn_ = false;
  if (model_ != ColourModel::Mono) Put(caps_.op);
  lookFlags_ = 0;
  lookForeground_ = lookBackground_ = -1;
}

void Renderer::UseLook(const Look& look) {
  if (look.flags != lookFlags_) {
    bool bold = look.flags & kStyleBold, blink = look.flags & kStyleBlink,
         reverse = look.flags & kStyleReverse, underline = look.flags & kStyleUnderline;
    if (caps_.sgr != nullptr) {
      const std::size_t index = look.flags & 0x0F;
      std::string& text = attributeSequences_[index];
      if ((attributesMade_ & (1u << index)) == 0) {
        AppendCapability(
            text, TerminalDescription::Format(caps_.sgr, 0, underline, reverse, blink, 0, bold));
        attributesMade_ = static_cast<uint16_t>(attributesMade_ | 1u << index);
        if (caps_.rmacs != nullptr && text.find(caps_.rmacs) != std::string::npos)
          attributesEndAlternate_ = static_cast<uint16_t>(attributesEndAlternate_ | 1u << index);
      }
      out_ += text;
      if (attributesEndAlternate_ & (1u << index)) alternateOn_ = false;
    } else {
      Put(caps_.sgr0);
      if (caps_.sgr0EndsAlternate) alternateOn_ = false;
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
    out_ += ColourText(look.foreground);
    lookForeground_ = look.foreground;
  }
  if (look.background >= 0 && look.background != lookBackground_) {
    out_ += ColourText(look.background);
    lookBackground_ = look.background;
  }
}

void Renderer::Invalidate() {
  valid_ = false;
  cursorVisible_ = -1;  // the terminal may have shown its cursor meanwhile
  regionTop_ = regionBottom_ = -1;
}

void Renderer::SetRegion(int top, int bottom) {
  if (caps_.csr == nullptr) {
    // A terminal without regions scrolls the whole screen.
    regionTop_ = 0;
    regionBottom_ = terminalRows_ - 1;
    return;
  }
  if (top == regionTop_ && bottom == regionBottom_) return;
  PutParam(Param::Csr, top, bottom);
  regionTop_ = top;
  regionBottom_ = bottom;
  row_ = column_ = -1;  // where it leaves the cursor is the terminal's affair
}

void Renderer::Repaint() {
  ResetLook();
  if (regionTop_ < 0) SetRegion(0, terminalRows_ - 1);  // whatever region the terminal had before
  Put(caps_.clear);
  row_ = column_ = -1;
  rowKnown_.fill(false);
  overwritten_ = 0;
  outsideOverwritten_ = false;
}

void Renderer::TerminalOverwritten() {
  alternateOn_ = false;  // the terminal was taken back in its ASCII set
  overwritten_ = ~uint64_t{0};
  outsideOverwritten_ = true;
  rowKnown_.fill(false);
  cursorVisible_ = -1;
  cursorStyle_ = -1;
  // The child may have left any colours, region and cursor position.
  row_ = column_ = -1;
  lookFlags_ = -1;
  lookForeground_ = lookBackground_ = -2;
  regionTop_ = regionBottom_ = -1;
}

void Renderer::ClearOutside() {
  if (caps_.el == nullptr) return;
  ResetLook();
  const int first = placement_.top, end = placement_.top + rows_ - placement_.firstRow;
  for (int row = 0; row < terminalRows_; ++row) {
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
    if (placement_.left + kColumns < terminalColumns_) {
      MoveTo(row, placement_.left + kColumns);
      Put(caps_.el);
    }
  }
}

void Renderer::Release() {
  // Whoever comes next does not know the colours or the region we left set:
  // the terminal gets its own colours back, and the whole screen to scroll.
  ResetLook();
  if (alternateOn_) SwitchAlternate(false);
  SetRegion(0, terminalRows_ - 1);
  // The cursor in the terminal's own style again.
  if (cursorStyle_ >= 0) Put(caps_.se);
  cursorStyle_ = -1;
  Flush();
  lookFlags_ = -1;
  lookForeground_ = lookBackground_ = -2;
  // Whoever has the terminal next may move the cursor and set another region.
  row_ = column_ = -1;
  regionTop_ = regionBottom_ = -1;
}

bool Renderer::ScrollRows(const uint8_t* page, int rows) {
  constexpr std::size_t kRowBytes = kColumns * 2;
  const int first = placement_.firstRow;
  // Rows are told apart by a few of their cells first: most pairs compared differ.
  std::array<uint64_t, kRows> pageHash{}, shownHash{};
  for (int row = first; row < rows; ++row) {
    pageHash[static_cast<std::size_t>(row)] = RowHash(page + row * kRowBytes);
    if (rowKnown_[static_cast<std::size_t>(row)])
      shownHash[static_cast<std::size_t>(row)] = RowHash(shown_.data() + row * kRowBytes);
  }
  auto same = [&](int pageRow, int shownRow) {
    return rowKnown_[static_cast<std::size_t>(shownRow)] &&
           pageHash[static_cast<std::size_t>(pageRow)] ==
               shownHash[static_cast<std::size_t>(shownRow)] &&
           std::memcmp(page + pageRow * kRowBytes, shown_.data() + shownRow * kRowBytes,
                       kRowBytes) == 0;
  };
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
  // The terminal line scrolled in is blank in the colours set then. Where the
  // row that comes in is blank in one look that erasing leaves, that look is
  // set first and the row arrives drawn; otherwise it is drawn whole
  // afterwards, whatever colour it came in. Not so the margins around a
  // narrower picture, which come in with it: they must be the terminal's own.
  const bool margins = placement_.left > 0 || placement_.left + kColumns < terminalColumns_;
  const int incoming = bestShift > 0 ? high : low;
  const uint8_t* cells = page + incoming * kRowBytes;
  const Look& incomingLook = looks_[cells[1]];
  bool arrivesDrawn = incomingLook.erasable && (!margins || incomingLook.foreground < 0);
  for (int c = 0; arrivesDrawn && c < kColumns; ++c)
    arrivesDrawn = cells[2 * c + 1] == cells[1] &&
                   (incomingLook.blank || cells[2 * c] == ' ' || cells[2 * c] == 0);
  if (arrivesDrawn)
    UseLook(incomingLook);
  else if (margins && (lookFlags_ != 0 || lookForeground_ != -1 || lookBackground_ != -1))
    ResetLook();
  if (region) {
    // The region stays set for the scrolls to come; the cursor stays where
    // the row scrolled in is drawn next.
    SetRegion(top + low, top + high);
    if (bestShift > 0) {
      MoveTo(top + high, 0);
      Put(caps_.ind);
    } else {
      MoveTo(top + low, 0);
      Put(caps_.ri);
    }
  } else if (bestShift > 0) {
    PutParam(Param::Cup, top + low, 0);
    Put(caps_.dl1);
    PutParam(Param::Cup, top + high, 0);
    Put(caps_.il1);
  } else {
    PutParam(Param::Cup, top + high, 0);
    Put(caps_.dl1);
    PutParam(Param::Cup, top + low, 0);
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
  if (arrivesDrawn) {
    std::memcpy(shown + incoming * kRowBytes, cells, kRowBytes);
    rowKnown_[static_cast<std::size_t>(incoming)] = true;
  }
  return true;
}

void Renderer::ClearRows(const uint8_t* page, int rows, uint64_t dirtyRows) {
  // A page turned: every row of a run changes, and each new line shorter than
  // the one it replaces must clear the rest of it. Where the run's rows end in
  // one look that erasing leaves, a scroll of a region over them brings every
  // line in blank at once; it is done where it costs fewer bytes than the
  // clearings it saves.
  if (caps_.csr == nullptr || caps_.el == nullptr ||
      (caps_.indn == nullptr && caps_.ind == nullptr))
    return;
  constexpr std::size_t kRowBytes = kColumns * 2;
  const int first = placement_.firstRow;
  const bool margins = placement_.left > 0 || placement_.left + kColumns < terminalColumns_;
  // Past the last column that shows something other than a blank of `attr`.
  auto inkEnd = [&](const uint8_t* cells, uint8_t attr) {
    int c = kColumns;
    while (c > 0 && cells[2 * (c - 1) + 1] == attr &&
           (cells[2 * (c - 1)] == ' ' || cells[2 * (c - 1)] == 0 || looks_[attr].blank))
      --c;
    return c;
  };
  // A row the run may take: it is redrawn anyway, and ends in an erasable look.
  auto takes = [&](int row) {
    const uint64_t bit = uint64_t{1} << row;
    const uint8_t* cells = page + row * kRowBytes;
    const Look& look = looks_[cells[2 * (kColumns - 1) + 1]];
    return (dirtyRows & bit) != 0 && (overwritten_ & bit) == 0 &&
           rowKnown_[static_cast<std::size_t>(row)] && look.erasable &&
           (!margins || look.foreground < 0) &&
           std::memcmp(cells, shown_.data() + row * kRowBytes, kRowBytes) != 0;
  };
  const std::size_t clearing = std::strlen(caps_.el);
  int bestStart = 0, bestLength = 0;
  std::size_t bestSaving = 0;
  uint8_t bestAttr = 0;
  for (int row = first; row < rows;) {
    if (!takes(row)) {
      ++row;
      continue;
    }
    const int start = row;
    const uint8_t attr = page[start * kRowBytes + 2 * (kColumns - 1) + 1];
    std::size_t saving = 0;
    do {
      // What drawing over the row as it stands spends on clearing its old line's rest.
      int now = inkEnd(page + row * kRowBytes, attr);
      int before = inkEnd(shown_.data() + row * kRowBytes, attr);
      if (before > now)
        saving += kColumns - now >= 4 ? clearing : static_cast<std::size_t>(before - now);
      ++row;
    } while (row < rows && page[row * kRowBytes + 2 * (kColumns - 1) + 1] == attr && takes(row));
    if (saving > bestSaving)
      bestStart = start, bestLength = row - start, bestSaving = saving, bestAttr = attr;
  }
  if (bestLength < 2) return;
  const int top = placement_.top - first;  // terminal row of picture row 0
  const int low = top + bestStart, high = top + bestStart + bestLength - 1;
  std::size_t cost = Parameterised(Param::Cup, high, 0).size() +
                     Parameterised(Param::Cup, low, placement_.left).size();
  if (low != regionTop_ || high != regionBottom_)
    cost += Parameterised(Param::Csr, low, high).size();
  cost += caps_.indn != nullptr ? Parameterised(Param::Indn, bestLength, 0).size()
                                : static_cast<std::size_t>(bestLength) * std::strlen(caps_.ind);
  if (cost >= bestSaving) return;
  // The lines come in blank in the colours set at the scroll.
  UseLook(looks_[bestAttr]);
  SetRegion(low, high);
  MoveTo(high, 0);
  if (caps_.indn != nullptr) {
    PutParam(Param::Indn, bestLength);
  } else {
    for (int i = 0; i < bestLength; ++i) Put(caps_.ind);
  }
  row_ = column_ = -1;
  for (int row = bestStart; row < bestStart + bestLength; ++row) {
    uint8_t* shown = shown_.data() + row * kRowBytes;
    for (int c = 0; c < kColumns; ++c) {
      shown[2 * c] = ' ';
      shown[2 * c + 1] = bestAttr;
    }
  }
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
  if (left + kColumns == terminalColumns_ || looks_[cells[2 * (kColumns - 1) + 1]].foreground < 0) {
    int c = kColumns;
    while (c > 0 && blankOf(c - 1) && cells[2 * (c - 1) + 1] == cells[2 * (kColumns - 1) + 1] &&
           (left + kColumns == terminalColumns_ || looks_[cells[2 * (c - 1) + 1]].foreground < 0))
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
  // Where writing the last column scrolls: the bottom of the screen or of the scrolling region.
  const bool lastRow =
      terminalRow == terminalRows_ - 1 || terminalRow == regionBottom_ || regionBottom_ < 0;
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
      if (lastRow && left + c == terminalColumns_ - 1 && !caps_.lastCellSafe) {
        DrawLastCell(terminalRow, cells);
        continue;
      }
      const Look& look = looks_[attr];
      if (look.flags != lookFlags_ || look.foreground != lookForeground_ ||
          look.background != lookBackground_)
        UseLook(look);
      PutGlyph(look.blank ? ' ' : character);
    }
    // At the right edge a terminal that wraps late (or never) keeps the cursor
    // on the row; one that wraps at once has moved it on, or scrolled.
    column_ = left + drawEnd < terminalColumns_ ? left + drawEnd
              : caps_.lastCellSafe              ? kPastTheEdge
                                                : -1;
    std::memcpy(shown + 2 * column, cells + 2 * column, static_cast<std::size_t>(end - column) * 2);
    // Trailing blanks the terminal already shows need no clearing.
    if (clearFrom < kColumns && end > clearFrom) {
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
  auto glyphAt = [&](int c) -> uint8_t {
    return looks_[cells[2 * c + 1]].blank ? ' ' : cells[2 * c];
  };
  MoveTo(row, terminalColumns_ - 2);
  UseLook(looks_[cells[2 * (kColumns - 1) + 1]]);
  PutGlyph(glyphAt(kColumns - 1));
  PutParam(Param::Cup, row, terminalColumns_ - 2);
  UseLook(looks_[cells[2 * (kColumns - 2) + 1]]);
  if (caps_.ich1 != nullptr)
    Put(caps_.ich1);
  else
    PutParam(Param::Ich, 1);
  PutGlyph(glyphAt(kColumns - 2));
  row_ = column_ = -1;
}

void Renderer::ShowNotice() {
  // One line in the terminal's own colours, cut to the width there is.
  if (cursorVisible_ != 0) Put(caps_.civis);
  cursorVisible_ = 0;
  ResetLook();
  Put(caps_.clear);
  std::string notice = TooSmallNotice(terminalRows_, terminalColumns_);
  if (static_cast<int>(notice.size()) > terminalColumns_)
    notice.resize(static_cast<std::size_t>(terminalColumns_));
  PutParam(Param::Cup, 0, 0);
  if (alternateOn_) SwitchAlternate(false);
  out_ += notice;
  row_ = column_ = -1;
  rowKnown_.fill(false);
  Flush();
}

void Renderer::Flush() {
  if (out_.empty()) return;
  std::fflush(nullptr);  // whatever stdio holds goes first
  // A terminal that is gone, or one that stopped reading when a fatal signal
  // comes, takes what it takes; the reader ends by its signal either way.
  WriteToTerminal(output_, out_.data(), out_.size());
  out_.clear();
}

void Renderer::Render(const uint8_t* page, uint64_t dirtyRows, const DisplayState& state) {
  int rows = state.rows > kRows ? kRows : state.rows;
  Placement placement = PlacePicture(rows, terminalRows_, terminalColumns_, alignment_);
  if (state.blink != blink_ || rows != rows_ || placement != placement_) valid_ = false;
  if (state.blink != blink_ || !looksBuilt_) {
    blink_ = state.blink;
    BuildLooks();
  }
  if (terminalRows_ != lines_) {
    lines_ = terminalRows_;
    regionTop_ = regionBottom_ = -1;  // a resize may have reset it, or not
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
    Put(caps_.civis);  // hidden before drawing, so that it is not seen moving
    cursorVisible_ = 0;
  }
  // A scroll pays where at least two rows changed, and only rows written change.
  const uint64_t shownRows = (rows >= 64 ? ~uint64_t{0} : (uint64_t{1} << rows) - 1) &
                             ~((uint64_t{1} << placement.firstRow) - 1);
  if (!valid_)
    Repaint();
  else if (std::popcount(dirtyRows & shownRows) >= 2 && !ScrollRows(page, rows))
    ClearRows(page, rows, dirtyRows);
  // Nothing is drawn on a region not known: where a scroll set none, the whole screen.
  if (regionTop_ < 0) SetRegion(0, terminalRows_ - 1);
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
  if (visible)
    MoveTo(placement.top + state.cursorRow - placement.firstRow,
           placement.left + state.cursorColumn);
  else if (caps_.civis == nullptr)
    MoveTo(terminalRows_ - 1, terminalColumns_ - 1);  // a cursor that cannot hide is parked
  // The PC's blinking underline, or its block, where the terminal can set its cursor style.
  if (visible && caps_.ss != nullptr && cursorStyle_ != (state.cursorBlock ? 1 : 0)) {
    cursorStyle_ = state.cursorBlock ? 1 : 0;
    AppendCapability(out_, TerminalDescription::Format(caps_.ss, state.cursorBlock ? 1 : 3));
  }
  if (visible && cursorVisible_ != 1) {
    Put(caps_.cnorm);  // shown where it belongs
    cursorVisible_ = 1;
  }
  Flush();
}

}  // namespace quire::host
