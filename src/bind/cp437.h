#pragma once
// Code page 437 and Unicode: the binder reads UTF-8 sources and writes the
// PC's bytes, so every character of a source must have its byte here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quire::bind {

// The glyph of every byte, with the graphic forms of 1-31 and 127 that
// drawings use; 0 is shown as a blank on the PC and has no glyph of its own.
extern const std::array<char32_t, 256>& kCp437ToUnicode;

// The byte for a Unicode character, nullopt when code page 437 has none.
// Besides the table's glyphs this knows a few other code points for the same
// character (Greek mu for the micro sign, the ohm sign for omega, ...).
std::optional<uint8_t> UnicodeToCp437(char32_t c);

// UTF-8 of one byte's glyph, for dumps and messages.
std::string Cp437ToUtf8(uint8_t byte);
std::string EncodeUtf8(char32_t c);

// One decoded UTF-8 character and the bytes it took; `valid` false for a
// malformed sequence (which then takes one byte).
struct Utf8Char {
  char32_t value = 0;
  std::size_t length = 1;
  bool valid = false;
};
Utf8Char DecodeUtf8(std::string_view s, std::size_t at);

// A combining mark (an accent typed after its letter): an editor shows it in
// its letter's column, so it takes no column of its own.
bool IsCombining(char32_t c);

}  // namespace quire::bind
