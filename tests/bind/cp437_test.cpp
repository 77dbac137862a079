/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions, together with the
 * UTF-8 encoding and decoding around it. Bytes go out through the table and back, then chosen
 * characters with and without a byte are looked up, and malformed UTF-8 is decoded.
 */
#include "bind/cp437.h"

#include <gtest/gtest.h>

namespace quire::bind {
namespace {

TEST(Cp437, EveryByteHasOneGlyphThatMapsBack) {
  for (int b = 1; b < 256; ++b) {
    char32_t glyph = kCp437ToUnicode[b];
    auto back = UnicodeToCp437(glyph);
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b) << "byte " << b << " glyph U+" << std::hex << static_cast<unsigned>(glyph);
    // And through UTF-8.
    std::string utf8 = Cp437ToUtf8(static_cast<uint8_t>(b));
    Utf8Char decoded = DecodeUtf8(utf8, 0);
    EXPECT_TRUE(decoded.valid);
    EXPECT_EQ(decoded.length, utf8.size());
    EXPECT_EQ(decoded.value, glyph);
  }
}

TEST(Cp437, KnownGlyphsAndLookAlikes) {
  const std::pair<char32_t, int> known[] = {
      {U'☺', 1},   {U'♥', 3},   {U'○', 9},   {U'♪', 13},       {U'←', 27},  {U'▼', 31},
      {U'⌂', 127}, {U'Ç', 128}, {U'╔', 201}, {U'█', 219},      {U'ß', 225}, {U'ϕ', 237},
      {U'µ', 230}, {U'μ', 230}, {U'■', 254}, {U'\u00A0', 255}, {U'A', 65},  {U'~', 126}};
  for (auto [glyph, byte] : known) EXPECT_EQ(UnicodeToCp437(glyph), byte) << byte;
}

TEST(Cp437, CharactersWithoutAFormAreRefused) {
  // A letter is never shown as another: β is not ß, ø is not φ, Π is not π.
  for (char32_t c : {U'—', U'“', U'’', U'€', U'漢', U'\U0001F600', U'β', U'ø', U'Π'}) {
    EXPECT_FALSE(UnicodeToCp437(c).has_value()) << static_cast<unsigned>(c);
  }
}

TEST(Cp437, MalformedUtf8IsReported) {
  // In turn: a lone continuation byte, a lead byte with nothing after it, an overlong '/', the
  // surrogate U+D800 and a five-byte form.
  for (std::string bad : {std::string("\x80"), std::string("\xC3"), std::string("\xC0\xAF"),
                          std::string("\xED\xA0\x80"), std::string("\xF8\x88\x80\x80")}) {
    EXPECT_FALSE(DecodeUtf8(bad, 0).valid) << bad.size();
  }
}

}  // namespace
}  // namespace quire::bind
