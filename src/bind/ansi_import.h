#pragma once
// Code page 437 ANSI art (the SGR colours and cursor moves of a PC's ANSI
// driver) turned into rows of coloured cells for run-length lines.
#include <cstdint>
#include <span>
#include <vector>

#include "bind/run_encoder.h"

namespace quire::bind {

inline constexpr int kAnsiColumns = 80;

// Plays the art on an 80-column page that starts light grey on black and
// returns its rows; each row ends after its last written cell, and rows
// after the last written one are dropped. Understood: printable bytes
// (wrapping at column 80), CR, LF (a new row at column 1, as art saved with
// bare LF expects), tab, backspace, Ctrl-Z (end of the art, a SAUCE record
// may follow), and ESC [ ... with m (colours: 0, 1, 2, 5, 7, 8, 22, 25, 27,
// 30-37, 39, 40-47, 49, 90-97, 100-107), A, B, C, D (moves), H and f
// (position), J (2: clear), K (erase to the row's end), s and u (save and
// restore the position). Other sequences are read and ignored.
std::vector<std::vector<Cell>> ImportAnsi(std::span<const uint8_t> art);

}  // namespace quire::bind
