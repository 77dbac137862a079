#pragma once
// Code page 437 and the CGA palette as the terminal shows them: the one place
// that knows which Unicode glyph stands for a byte of video memory and which
// terminal colour stands for a CGA colour.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/video_bios.h"
#include "unicode/cp437.h"

namespace quire::host {

// The glyph the PC shows for each byte (NUL as a blank, FFh as a no-break space).
using unicode::kCp437;

// The 16 CGA colours as 0xRRGGBB.
using pc::kCgaRgb;

// The ANSI colour index for each CGA colour: ANSI has red in bit 0 and blue in bit 2.
inline constexpr std::array<uint8_t, 16> kCgaToAnsi = {0, 4,  2,  6,  1, 5,  3,  7,
                                                       8, 12, 10, 14, 9, 13, 11, 15};

// The byte of code page 437 a typed character stands for; only the printable
// ASCII range and the characters of 80h-FFh are taken (the glyphs of 1-31
// would turn into control codes).
std::optional<uint8_t> Cp437FromUnicode(char32_t c);

// Code page 437 text as UTF-8 for the user's terminal: CR, BS and BEL dropped,
// LF kept, other control codes shown as their glyphs.
std::string Cp437TextToUtf8(const std::string& text);

using unicode::AppendUtf8;

}  // namespace quire::host
