/*
 * Plays the bytes of ANSI art onto a grid of cells that grows as it is written to, then returns
 * the grid's rows. ImportAnsi walks the input once: a character goes to the Page at its cursor,
 * and a control sequence is cut out by ReadCsi and carried out by Perform. Perform moves the
 * cursor, erases, or passes colour codes to the page's SgrPen. The pen keeps its state between
 * sequences and stamps each cell as it is written, so a colour change leaves earlier cells alone.
 */
#include "bind/ansi_import.h"

#include <algorithm>

#include "publication/layout.h"

namespace quire::bind {

namespace {

constexpr uint8_t kEsc = 27, kCtrlZ = 26;
// One row more than a publication can hold: art that reaches it is reported by
// the binder's own line limit, never folded into fewer rows.
constexpr int kMaxRows = static_cast<int>(quire::publication::kMaxLines) + 1;

// ANSI colour numbers (red = 1, blue = 4) to the PC's (blue = 1, red = 4).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The cursor counts from 0 and may stand beyond the last row or cell. Moves alone create no rows;
// writing or erasing at the cursor does.
class Page {
 public:
  std::vector<std::vector<Cell>> rows;
  int row = 0, column = 0;
  SgrPen pen;

  void Put(uint8_t c) {
    // The wrap waits for the next character. After the 80th one column is 80 and the row is
    // unchanged, so a line feed there gives one new row, not two.
    if (column >= kAnsiColumns) NewRow();
    Row(row).resize(std::max<std::size_t>(Row(row).size(), column + 1));
    Row(row)[column] = Cell{pen.Attribute(), c};
    ++column;
  }
  void NewRow() {
    // On the last row kept the cursor stays put, so later text overwrites that row and the grid
    // stops growing.
    row = std::min(row + 1, kMaxRows - 1);
    column = 0;
  }
  void EraseToRowEnd() {
    auto& cells = Row(row);
    if (static_cast<int>(cells.size()) > column) cells.resize(column);
  }
  void Clear() {
    rows.clear();
    row = column = 0;
  }
  std::vector<Cell>& Row(int r) {
    if (static_cast<int>(rows.size()) <= r) rows.resize(r + 1);
    return rows[r];
  }
};

// A parameter left out (-1) and one past the end of the list both give the fallback; a written 0
// comes back as 0.
int Param(const CsiSequence& s, std::size_t i, int fallback) {
  return i < s.params.size() && s.params[i] >= 0 ? s.params[i] : fallback;
}

void Perform(Page& page, const CsiSequence& s, int& savedRow, int& savedColumn) {
  int n = std::max(1, Param(s, 0, 1));
  switch (s.final) {
    case 'm':
      page.pen.Apply(s.params);
      break;
    case 'A':
      page.row = std::max(0, page.row - n);
      break;
    case 'B':
      page.row = std::min(kMaxRows - 1, page.row + n);
      break;
    // Stops at column 79, not 80, so that a move alone does not make the next character wrap.
    case 'C':
      page.column = std::min(kAnsiColumns - 1, page.column + n);
      break;
    case 'D':
      page.column = std::max(0, page.column - n);
      break;
    case 'H':
    case 'f':
      page.row = std::clamp(Param(s, 0, 1) - 1, 0, kMaxRows - 1);
      page.column = std::clamp(Param(s, 1, 1) - 1, 0, kAnsiColumns - 1);
      break;
    case 'J':
      if (Param(s, 0, 0) == 2) page.Clear();
      break;
    case 'K':
      page.EraseToRowEnd();
      break;
    case 's':
      savedRow = page.row;
      savedColumn = page.column;
      break;
    case 'u':
      page.row = savedRow;
      page.column = savedColumn;
      break;
    default:
      break;
  }
}

}  // namespace

uint8_t SgrPen::Attribute() const {
  uint8_t fg = foreground | (bright ? 8 : 0);
  uint8_t bg = background | (blink ? 8 : 0);
  // The swap comes after the intensity bits are joined on: bright red on blue is 1Ch and turns
  // into C1h. Hidden comes last, so it takes the background that is really shown.
  if (reverse) std::swap(fg, bg);
  if (hidden) fg = bg;
  return static_cast<uint8_t>(bg << 4 | fg);
}

void SgrPen::Apply(const std::vector<int>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    int code = params[i] < 0 ? 0 : params[i];
    auto next = [&](std::size_t k) { return i + k < params.size() ? params[i + k] : -1; };
    if ((code == 38 || code == 48) && next(1) == 5) {
      // The 256 colours: 16 named ones, a 6 x 6 x 6 cube and a grey ramp,
      // each taken to the nearest of the eight.
      int n = std::clamp(next(2), 0, 255), ansi = 7;
      bool light = false;
      if (n < 16) {
        ansi = n % 8;
        light = n >= 8;
      } else if (n < 232) {
        // Colour 208 gives 192 in the cube: r = 5, g = 2, b = 0, hence ANSI 1 (red), and light
        // because the largest part is at least 4.
        int r = (n - 16) / 36, g = (n - 16) / 6 % 6, b = (n - 16) % 6;
        ansi = (r >= 3 ? 1 : 0) | (g >= 3 ? 2 : 0) | (b >= 3 ? 4 : 0);
        light = std::max({r, g, b}) >= 4;
      } else {
        ansi = n >= 244 ? 7 : 0;
        light = n >= 244 ? n >= 250 : n >= 238;
      }
      Extended(code == 38, ansi, light);
      // Passes over the 5 and the colour number, which would otherwise be read as codes of their
      // own, the 5 as blink.
      i += 2;
    } else if ((code == 38 || code == 48) && next(1) == 2) {
      int r = next(2), g = next(3), b = next(4);
      Extended(code == 38, (r >= 128 ? 1 : 0) | (g >= 128 ? 2 : 0) | (b >= 128 ? 4 : 0),
               std::max({r, g, b}) >= 192);
      i += 4;
    } else {
      Apply(code);
    }
  }
}

void SgrPen::Extended(bool isForeground, int ansi, bool light) {
  Apply((isForeground ? (light ? 90 : 30) : (light ? 100 : 40)) + ansi);
}

void SgrPen::Apply(int code) {
  if (code == 0) {
    *this = SgrPen{};
  } else if (code == 1) {
    bright = bold = true;
  } else if (code == 2 || code == 22) {
    bright = bold = false;
  } else if (code == 3) {
    italic = true;
  } else if (code == 23) {
    italic = false;
  } else if (code == 4 || code == 21) {
    underline = true;
  } else if (code == 24) {
    underline = false;
  } else if (code == 5 || code == 6) {
    blink = true;
  } else if (code == 25) {
    blink = false;
  } else if (code == 7) {
    reverse = true;
  } else if (code == 27) {
    reverse = false;
  } else if (code == 8) {
    hidden = true;
  } else if (code >= 30 && code <= 37) {
    foreground = kAnsiToPc[code - 30];
    ansiForeground = code - 30;
  } else if (code == 39) {
    foreground = 7;
    ansiForeground = -1;
  } else if (code >= 40 && code <= 47) {
    background = kAnsiToPc[code - 40];
    ansiBackground = code - 40;
  } else if (code == 49) {
    background = 0;
    ansiBackground = -1;
  } else if (code >= 90 && code <= 97) {
    foreground = kAnsiToPc[code - 90];
    ansiForeground = code - 90;
    bright = true;
  } else if (code >= 100 && code <= 107) {
    background = kAnsiToPc[code - 100];
    ansiBackground = code - 100;
    // A PC attribute has one top bit for both blinking and a bright background, so the bright
    // backgrounds are kept as blink.
    blink = true;
  }
}

CsiSequence ReadCsi(std::span<const uint8_t> bytes, std::size_t at, int cap) {
  CsiSequence s;
  std::size_t i = at + 2;
  int value = -1;
  for (; i < bytes.size(); ++i) {
    uint8_t c = bytes[i];
    if (c >= '0' && c <= '9') {
      // Capping after each digit keeps a long run of digits from overflowing the int.
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), cap);
    } else if (c == ';') {
      s.params.push_back(value);
      value = -1;
    } else if (c >= 0x40 && c <= 0x7E) {
      // The pending value is stored even when no digit came, so "ESC [ m" yields one parameter of
      // -1, which the pen takes as 0, a reset.
      s.params.push_back(value);
      s.final = c;
      s.end = i + 1;
      return s;
    }
    // Private markers such as "?" are passed over.
  }
  // The bytes ended inside the sequence: final stays 0, Perform does nothing with it, and the
  // import ends.
  s.end = bytes.size();
  return s;
}

std::vector<std::vector<Cell>> ImportAnsi(std::span<const uint8_t> art) {
  Page page;
  int savedRow = 0, savedColumn = 0;
  for (std::size_t i = 0; i < art.size();) {
    uint8_t c = art[i];
    if (c == kCtrlZ) break;
    if (c == kEsc && i + 1 < art.size() && art[i + 1] == '[') {
      // Numbers are capped above the last row kept, so that a move past it
      // still reaches the limit.
      CsiSequence s = ReadCsi(art, i, 2 * kMaxRows);
      Perform(page, s, savedRow, savedColumn);
      i = s.end;
      continue;
    }
    if (c == '\r') {
      page.column = 0;
    } else if (c == '\n') {
      page.NewRow();
    } else if (c == '\t') {
      page.column = std::min(kAnsiColumns - 1, (page.column / 8 + 1) * 8);
    } else if (c == '\b') {
      page.column = std::max(0, page.column - 1);
    } else if (c != kEsc && c != 7) {
      page.Put(c);
    }
    ++i;
  }
  while (!page.rows.empty() && page.rows.back().empty()) page.rows.pop_back();
  return page.rows;
}

}  // namespace quire::bind
