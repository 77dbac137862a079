#pragma once
// The PC's code page 437 fonts, 8 dots wide: 256 glyphs of one byte per line,
// in code page order, made from Debian's console-setup fonts (web/fonts).
#include <cstdint>

namespace quire::web {

// The font `lines` high (8, 14 or 16): 256 * lines bytes.
const uint8_t* FontGlyphs(int lines);

}  // namespace quire::web
