#pragma once
// Code page 437 ANSI art (the SGR colours and cursor moves of a PC's ANSI
// driver) turned into rows of coloured cells for run-length lines.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bind/run_encoder.h"

namespace quire::bind {

inline constexpr int kAnsiColumns = 80;

// What SGR sequences (ESC [ ... m) have set: the PC attribute of art, and
// the ANSI colours and text styles that plain text maps to its formatting.
struct SgrPen {
  uint8_t foreground = 7, background = 0;  // PC colour numbers
  bool bright = false, blink = false, reverse = false, hidden = false;
  bool bold = false, italic = false, underline = false;
  int ansiForeground = -1, ansiBackground = -1;  // ANSI colour 0-7, -1 the default

  uint8_t Attribute() const;
  // One sequence's parameters in order; 38 and 48 take their extended
  // colours (5;N or 2;R;G;B) along.
  void Apply(const std::vector<int>& params);

 private:
  void Apply(int code);
  void Extended(bool foreground, int ansi, bool bright);
};

// One control sequence ESC [ params final.
struct CsiSequence {
  std::vector<int> params;  // -1 for a parameter left out
  uint8_t final = 0;        // 0 when the bytes end first
  std::size_t end = 0;      // index after the sequence
};
// Reads the sequence whose ESC stands at `at`.
CsiSequence ReadCsi(std::span<const uint8_t> bytes, std::size_t at, int cap);

// Plays the art on an 80-column page that starts light grey on black and
// returns its rows; each row ends after its last written cell, and rows
// after the last written one are dropped. Understood: printable bytes
// (wrapping at column 80), CR, LF (a new row at column 1, as art saved with
// bare LF expects), tab, backspace, Ctrl-Z (end of the art, a SAUCE record
// may follow), and ESC [ ... with m (colours: 0, 1, 2, 5, 7, 8, 22, 25, 27,
// 30-37, 39, 40-47, 49, 90-97, 100-107), A, B, C, D (moves), H and f
// (position), J (2: clear), K (erase to the row's end), s and u (save and
// restore the position). The 256 and the 24-bit colours (38 and 48) take the
// nearest of the PC's. Other sequences are read and ignored.
std::vector<std::vector<Cell>> ImportAnsi(std::span<const uint8_t> art);

}  // namespace quire::bind
