#pragma once
// The bytes that show each of the PC's 256 glyphs on a terminal of a given
// character set: UTF-8 as it stands; any other set through iconv; the line
// and block glyphs that set lacks through the terminal's alternate character
// set (terminfo's acsc); the rest as the nearest ASCII character, one cell each.
#include <array>
#include <cstdint>
#include <string>

namespace quire::host {

struct GlyphEncoding {
  std::array<std::string, 256> text;  // the bytes of each glyph
  std::array<bool, 256> alternate{};  // sent in the alternate character set (smacs ... rmacs)
};

// `charset`: the name of the character set as nl_langinfo(CODESET) gives it.
// `acsc`: the description's pairs of a line-drawing letter and what the
// terminal sends for it; null where it has no alternate character set.
GlyphEncoding EncodeGlyphs(const std::string& charset, const char* acsc);

bool IsUtf8Charset(const std::string& charset);

}  // namespace quire::host
