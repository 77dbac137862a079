#pragma once
// A small model of an ANSI terminal, fed the bytes a renderer sent: cells with
// glyph, colours and attributes, the cursor, the scrolling region. It knows
// the sequences that the terminfo entries of the tests produce (tmux, screen,
// vt100, direct colour), so that a test sees what the user would see.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quire::host::testing {

inline constexpr uint8_t kVtBold = 1, kVtBlink = 2, kVtReverse = 4, kVtUnderline = 8;

// A background that a terminal without back-colour erase may show in any colour.
inline constexpr int kVtAnyBackground = -2;

// Also the type of the pen. An index and a 0xRRGGBB value are not told apart: 38;5;4 and
// 38;2;0;0;4 both give 4.
struct VtCell {
  char32_t glyph = U' ';
  int foreground = -1, background = -1;  // -1 the terminal's own; an index; or 0xRRGGBB
  uint8_t flags = 0;
};

class VtScreen {
 public:
  VtScreen(int rows, int columns) { Resize(rows, columns); }

  // Blanks the grid instead of reflowing it and opens the region to all rows. The pen and a
  // half-read sequence carry over.
  void Resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    cells_.assign(static_cast<std::size_t>(rows * columns), VtCell{});
    top_ = 0;
    bottom_ = rows - 1;
    row_ = column_ = 0;
    wrapPending_ = false;
  }

  void Feed(const std::string& bytes) {
    for (unsigned char byte : bytes) FeedByte(byte);
  }

  const VtCell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  bool CursorVisible() const { return cursorVisible_; }
  // The cursor style last set (DECSCUSR: 1 blinking block, 2 steady block, 3
  // blinking underline, ...), -1 while the terminal's own.
  int CursorStyle() const { return cursorStyle_; }
  // The scrolling region covers the whole screen (as a program must leave it).
  bool FullRegion() const { return top_ == 0 && bottom_ == rows_ - 1; }
  int RegionTop() const { return top_; }
  int RegionBottom() const { return bottom_; }
  // How many times a scrolling region was set.
  int RegionsSet() const { return regionsSet_; }
  // A terminal without back-colour erase (bce): cells erased or scrolled in
  // while a colour is set are blank in a colour nobody can rely on.
  void SetBackColourErase(bool bce) { bce_ = bce; }
  // A terminal of an 8-bit character set: each byte from A0h up is the
  // Latin-1 character of its value (an ASCII terminal shows no such bytes).
  void SetUtf8(bool utf8) { utf8_ = utf8; }
  // The line-drawing set is in use (G0 designated so, or G1 shifted in).
  bool LineDrawing() const { return shifted_ ? g1Graphics_ : g0Graphics_; }
  // The VT100's line-drawing set, as xterm shows it.
  static char32_t DecGraphic(unsigned char byte) {
    static const char32_t kGraphics[] = U"◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·";
    return byte >= 0x60 && byte < 0x7F ? kGraphics[byte - 0x60] : byte;
  }
  static bool InLineDrawingSet(char32_t glyph) {
    for (unsigned char byte = 0x60; byte < 0x7F; ++byte)
      if (DecGraphic(byte) == glyph) return true;
    return false;
  }
  // Plays a terminal that moved its scrolling region behind the renderer's back.
  void SetRegion(int top, int bottom) {
    top_ = top;
    bottom_ = bottom;
  }

 private:
  enum class State { Ground, Escape, EscapeSkipOne, Designate, Csi, Osc };

  VtCell& Cell(int row, int column) {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  VtCell Blank() const {
    // Only the background comes from the pen; glyph, foreground and flags are the defaults, so
    // erasing while reverse or underline is on leaves plain blanks.
    VtCell cell;
    // Erased cells take the current background, or with no bce, some colour.
    cell.background = bce_ || pen_.background == -1 ? pen_.background : kVtAnyBackground;
    return cell;
  }

  void FeedByte(unsigned char byte) {
    switch (state_) {
      case State::Ground:
        Ground(byte);
        return;
      case State::Escape:
        EscapeFinal(byte);
        return;
      case State::EscapeSkipOne:
        state_ = State::Ground;
        return;
      case State::Designate:
        (designating_ == '(' ? g0Graphics_ : g1Graphics_) = byte == '0';
        state_ = State::Ground;
        return;
      case State::Csi:
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::Ground;
          Csi(static_cast<char>(byte));
        } else {
          params_.push_back(static_cast<char>(byte));
        }
        return;
      case State::Osc:
        if (byte == 0x07) state_ = State::Ground;
        if (byte == 0x1B) state_ = State::EscapeSkipOne;  // ESC \ ends it
        return;
    }
  }

  void Ground(unsigned char byte) {
    if (!utf8_ && byte >= 0xA0) {
      Print(byte);
      return;
    }
    if (byte == 0x0E || byte == 0x0F) {
      shifted_ = byte == 0x0E;
      return;
    }
    if (utf8Left_ > 0) {
      utf8Value_ = utf8Value_ << 6 | (byte & 0x3F);
      if (--utf8Left_ == 0) Print(utf8Value_);
      return;
    }
    if (byte >= 0xF0) {
      utf8Value_ = byte & 0x07;
      utf8Left_ = 3;
    } else if (byte >= 0xE0) {
      utf8Value_ = byte & 0x0F;
      utf8Left_ = 2;
    } else if (byte >= 0xC0) {
      utf8Value_ = byte & 0x1F;
      utf8Left_ = 1;
    } else if (byte == 0x1B) {
      state_ = State::Escape;
    } else if (byte == '\r') {
      column_ = 0;
      wrapPending_ = false;
    } else if (byte == '\n') {
      LineFeed();
    } else if (byte == '\b') {
      if (column_ > 0) --column_;
      wrapPending_ = false;
    } else if (byte == '\t') {
      column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
    } else if (byte >= 0x20 && byte < 0x7F) {
      Print(LineDrawing() ? DecGraphic(byte) : byte);
    }
  }

  void EscapeFinal(unsigned char byte) {
    state_ = State::Ground;
    switch (byte) {
      case '[':
        params_.clear();
        state_ = State::Csi;
        break;
      case ']':
        state_ = State::Osc;
        break;
      case '(':
      case ')':
        designating_ = byte;
        state_ = State::Designate;
        break;
      case 'M':
        ReverseIndex();
        break;
      case 'D':
        LineFeed();
        break;
      case '7':
        savedRow_ = row_;
        savedColumn_ = column_;
        break;
      case '8':
        row_ = savedRow_;
        column_ = savedColumn_;
        break;
      default:
        break;  // keypad modes and the like draw nothing
    }
  }

  void Print(char32_t glyph) {
    // A glyph in the last column leaves the cursor there, and the wrap happens only when another
    // one follows. Without the delay, filling the bottom right cell would scroll the region at
    // once.
    if (wrapPending_) {
      column_ = 0;
      LineFeed();
    }
    VtCell& cell = Cell(row_, column_);
    cell = pen_;
    cell.glyph = glyph;
    if (column_ == columns_ - 1)
      wrapPending_ = true;
    else
      ++column_;
  }

  void LineFeed() {
    wrapPending_ = false;
    // The column is kept. Only the region's bottom row scrolls; a cursor below the region moves
    // down until the last screen row and then stays, with nothing scrolled.
    if (row_ == bottom_)
      ScrollUp(top_, bottom_);
    else if (row_ < rows_ - 1)
      ++row_;
  }
  void ReverseIndex() {
    wrapPending_ = false;
    if (row_ == top_)
      ScrollDown(top_, bottom_);
    else if (row_ > 0)
      --row_;
  }
  void ScrollUp(int top, int bottom) {
    // Copying from the top down reads each row before it is overwritten; ScrollDown goes the other
    // way for the same reason. Rows outside top to bottom stay as they are.
    for (int r = top; r < bottom; ++r)
      for (int c = 0; c < columns_; ++c) Cell(r, c) = Cell(r + 1, c);
    for (int c = 0; c < columns_; ++c) Cell(bottom, c) = Blank();
  }
  void ScrollDown(int top, int bottom) {
    for (int r = bottom; r > top; --r)
      for (int c = 0; c < columns_; ++c) Cell(r, c) = Cell(r - 1, c);
    for (int c = 0; c < columns_; ++c) Cell(top, c) = Blank();
  }
  void Erase(int row, int from, int to) {
    for (int c = from; c < to; ++c) Cell(row, c) = Blank();
  }

  std::vector<std::vector<int>> Params() const {
    // The outer list splits at semicolons, the inner one at colons, and -1 marks an omitted
    // number: 38:2::9;7 gives {38, 2, -1, 9} and {7}. Even empty input yields one group, so
    // params[0][0] exists.
    std::vector<std::vector<int>> out(1, std::vector<int>(1, -1));
    for (char ch : params_) {
      if (ch == ';') {
        out.push_back(std::vector<int>(1, -1));
      } else if (ch == ':') {
        out.back().push_back(-1);
      } else if (ch >= '0' && ch <= '9') {
        int& value = out.back().back();
        value = (value < 0 ? 0 : value * 10) + (ch - '0');
      }
    }
    return out;
  }

  void Csi(char final) {
    bool priv = !params_.empty() && (params_[0] == '?' || params_[0] == '>');
    if (priv) params_.erase(0, 1);
    auto params = Params();
    auto p = [&](std::size_t i, int fallback) {
      return i < params.size() && params[i][0] > 0 ? params[i][0] : fallback;
    };
    if (priv) {
      if (final == 'h' || final == 'l')
        for (auto& param : params) {
          if (param[0] == 25) cursorVisible_ = final == 'h';
          if (param[0] == 1049 || param[0] == 47 || param[0] == 1047) {
            for (VtCell& cell : cells_) cell = VtCell{};
          }
        }
      return;
    }
    if (final == 'q' && params_.find(' ') != std::string::npos) {
      cursorStyle_ = p(0, 0);
      return;
    }
    wrapPending_ = false;
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::min(rows_, p(0, 1)) - 1;
        column_ = std::min(columns_, p(1, 1)) - 1;
        break;
      case 'A':
        row_ = std::max(0, row_ - p(0, 1));
        break;
      case 'B':
        row_ = std::min(rows_ - 1, row_ + p(0, 1));
        break;
      case 'C':
        column_ = std::min(columns_ - 1, column_ + p(0, 1));
        break;
      case 'D':
        column_ = std::max(0, column_ - p(0, 1));
        break;
      case 'G':
        column_ = std::min(columns_, p(0, 1)) - 1;
        break;
      case 'd':
        row_ = std::min(rows_, p(0, 1)) - 1;
        break;
      case 'J': {
        int mode = p(0, 0);
        if (mode == 0) {
          Erase(row_, column_, columns_);
          for (int r = row_ + 1; r < rows_; ++r) Erase(r, 0, columns_);
        } else if (mode == 1) {
          for (int r = 0; r < row_; ++r) Erase(r, 0, columns_);
          Erase(row_, 0, column_ + 1);
        } else {
          for (int r = 0; r < rows_; ++r) Erase(r, 0, columns_);
        }
        break;
      }
      case 'K': {
        int mode = p(0, 0);
        if (mode == 0) Erase(row_, column_, columns_);
        if (mode == 1) Erase(row_, 0, column_ + 1);
        if (mode == 2) Erase(row_, 0, columns_);
        break;
      }
      case 'X':
        Erase(row_, column_, std::min(columns_, column_ + p(0, 1)));
        break;
      case 'r':
        top_ = p(0, 1) - 1;
        bottom_ = std::min(rows_, p(1, rows_)) - 1;
        row_ = column_ = 0;
        ++regionsSet_;
        break;
      case 'S':  // the region scrolled up, the cursor where it was
        for (int i = 0; i < p(0, 1); ++i) ScrollUp(top_, bottom_);
        break;
      case 'L':
        if (row_ >= top_ && row_ <= bottom_)
          for (int i = 0; i < p(0, 1); ++i) ScrollDown(row_, bottom_);
        break;
      case 'M':
        if (row_ >= top_ && row_ <= bottom_)
          for (int i = 0; i < p(0, 1); ++i) ScrollUp(row_, bottom_);
        break;
      case '@': {
        int n = p(0, 1);
        for (int c = columns_ - 1; c >= column_ + n; --c) Cell(row_, c) = Cell(row_, c - n);
        Erase(row_, column_, std::min(columns_, column_ + n));
        break;
      }
      case 'P': {
        int n = p(0, 1);
        for (int c = column_; c + n < columns_; ++c) Cell(row_, c) = Cell(row_, c + n);
        Erase(row_, std::max(column_, columns_ - n), columns_);
        break;
      }
      case 'm':
        Sgr(params);
        break;
      default:
        break;  // modes, reports, window operations: nothing to draw
    }
  }

  // 38;5;n, 38;2;r;g;b and 38:2::r:g:b; the colour value is the index or 0xRRGGBB.
  static int ExtendedColour(const std::vector<std::vector<int>>& params, std::size_t& i) {
    const std::vector<int>& first = params[i];
    std::vector<int> values;
    if (first.size() > 1) {
      values.assign(first.begin() + 1, first.end());
    } else {
      for (std::size_t j = i + 1; j < params.size(); ++j) values.push_back(params[j][0]);
    }
    if (values.empty()) return -1;
    if (values[0] == 5 && values.size() >= 2) {
      if (first.size() == 1) i += 2;
      return values[1];
    }
    if (values[0] == 2) {
      // With colons a colour space id may stand before r, g, b.
      std::size_t at = first.size() > 1 && values.size() >= 5 ? 2 : 1;
      if (values.size() < at + 3) return -1;
      // Steps over the groups used, or Sgr would read them as attributes: in 38;2;1;4;7 the 1, 4
      // and 7 would turn on bold, underline and reverse.
      if (first.size() == 1) i += 4;
      return values[at] << 16 | values[at + 1] << 8 | values[at + 2];
    }
    return -1;
  }

  void Sgr(const std::vector<std::vector<int>>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      // An omitted number counts as 0, so a bare CSI m resets the pen.
      int v = params[i][0] < 0 ? 0 : params[i][0];
      if (v == 0) {
        pen_ = VtCell{};
      } else if (v == 1) {
        pen_.flags |= kVtBold;
      } else if (v == 4) {
        pen_.flags |= kVtUnderline;
      } else if (v == 5) {
        pen_.flags |= kVtBlink;
      } else if (v == 7) {
        pen_.flags |= kVtReverse;
      } else if (v == 22) {
        pen_.flags &= static_cast<uint8_t>(~kVtBold);
      } else if (v == 24) {
        pen_.flags &= static_cast<uint8_t>(~kVtUnderline);
      } else if (v == 25) {
        pen_.flags &= static_cast<uint8_t>(~kVtBlink);
      } else if (v == 27) {
        pen_.flags &= static_cast<uint8_t>(~kVtReverse);
      } else if (v >= 30 && v <= 37) {
        pen_.foreground = v - 30;
      } else if (v == 38) {
        pen_.foreground = ExtendedColour(params, i);
      } else if (v == 39) {
        pen_.foreground = -1;
      } else if (v >= 40 && v <= 47) {
        pen_.background = v - 40;
      } else if (v == 48) {
        pen_.background = ExtendedColour(params, i);
      } else if (v == 49) {
        pen_.background = -1;
      } else if (v >= 90 && v <= 97) {
        // The bright colours follow the eight normal ones: 91 gives index 9.
        pen_.foreground = v - 90 + 8;
      } else if (v >= 100 && v <= 107) {
        pen_.background = v - 100 + 8;
      }
    }
  }

  int rows_ = 0, columns_ = 0;
  std::vector<VtCell> cells_;
  VtCell pen_;
  int row_ = 0, column_ = 0, savedRow_ = 0, savedColumn_ = 0;
  int top_ = 0, bottom_ = 0;
  int regionsSet_ = 0;
  bool bce_ = true;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  int cursorStyle_ = -1;
  bool utf8_ = true;
  bool shifted_ = false, g0Graphics_ = false, g1Graphics_ = false;
  unsigned char designating_ = 0;
  State state_ = State::Ground;
  std::string params_;
  char32_t utf8Value_ = 0;
  int utf8Left_ = 0;
};

}  // namespace quire::host::testing
