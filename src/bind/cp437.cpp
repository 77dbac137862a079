#include "bind/cp437.h"

#include <unordered_map>

#include "unicode/cp437.h"

namespace quire::bind {

const std::array<char32_t, 256>& kCp437ToUnicode = unicode::kCp437;

namespace {

// Other code points for the same character, or a symbol for the glyph drawn
// for it (∅ and φ, ∈ and ε). Never a different letter: β is not ß, ø is not
// φ, capital Π is not π; those are transliterated.
constexpr std::pair<char32_t, uint8_t> kLookAlikes[] = {
    {U'μ', 0xE6},                                   // Greek mu for the micro sign
    {U'\u2126', 0xEA},                              // ohm sign
    {U'ϕ', 0xED},      {U'∅', 0xED}, {U'∈', 0xEE},  // phi symbol, empty set, element of
    {U'∑', 0xE4},                                   // n-ary summation
    {U'∏', 0xE3},      {U'¦', 0x7C},
};

// emplace keeps an entry that is already there, so the code page's own characters win over the
// look-alikes. Byte 0 is left out and so is never a result.
const std::unordered_map<char32_t, uint8_t>& ReverseTable() {
  static const std::unordered_map<char32_t, uint8_t> table = [] {
    std::unordered_map<char32_t, uint8_t> t;
    for (int b = 1; b < 256; ++b) t.emplace(kCp437ToUnicode[b], static_cast<uint8_t>(b));
    for (auto [c, b] : kLookAlikes) t.emplace(c, b);
    return t;
  }();
  return table;
}

}  // namespace

std::optional<uint8_t> UnicodeToCp437(char32_t c) {
  const auto& table = ReverseTable();
  auto it = table.find(c);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::string EncodeUtf8(char32_t c) {
  std::string out;
  unicode::AppendUtf8(out, c);
  return out;
}

std::string Cp437ToUtf8(uint8_t byte) {
  return byte == 0 ? std::string(" ") : EncodeUtf8(kCp437ToUnicode[byte]);
}

// The index must lie inside the string. For C3 A9 the length is 2, the mask 0x1F leaves 3, and 3
// << 6 | 0x29 is 0xE9. C0 80 gives 0, below the least value for two bytes, and is refused.
Utf8Char DecodeUtf8(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t b = byte(at);
  if (b < 0x80) return {b, 1, true};
  std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (length == 0 || b >= 0xF8 || at + length > s.size()) return {};
  char32_t value = b & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length, true};
}

bool IsCombining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace quire::bind
