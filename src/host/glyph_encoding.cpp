#include "host/glyph_encoding.h"

#include <iconv.h>

#include <cstring>

#include "host/cp437.h"

namespace quire::host {

namespace {

// The PC's line, block and symbol glyphs that the VT100's line-drawing set
// has, or has the nearest single-line form of: by the letter that names them
// in terminfo's acsc.
struct AlternateGlyph {
  char32_t glyph;
  char letter;
};
constexpr AlternateGlyph kAlternate[] = {
    {U'─', 'q'}, {U'│', 'x'}, {U'┌', 'l'}, {U'┐', 'k'}, {U'└', 'm'}, {U'┘', 'j'}, {U'├', 't'},
    {U'┤', 'u'}, {U'┬', 'w'}, {U'┴', 'v'}, {U'┼', 'n'}, {U'═', 'q'}, {U'║', 'x'}, {U'╔', 'l'},
    {U'╗', 'k'}, {U'╚', 'm'}, {U'╝', 'j'}, {U'╠', 't'}, {U'╣', 'u'}, {U'╦', 'w'}, {U'╩', 'v'},
    {U'╬', 'n'}, {U'╒', 'l'}, {U'╓', 'l'}, {U'╕', 'k'}, {U'╖', 'k'}, {U'╘', 'm'}, {U'╙', 'm'},
    {U'╛', 'j'}, {U'╜', 'j'}, {U'╞', 't'}, {U'╟', 't'}, {U'╡', 'u'}, {U'╢', 'u'}, {U'╤', 'w'},
    {U'╥', 'w'}, {U'╧', 'v'}, {U'╨', 'v'}, {U'╪', 'n'}, {U'╫', 'n'}, {U'█', '0'}, {U'▄', '0'},
    {U'▀', '0'}, {U'▌', '0'}, {U'▐', '0'}, {U'░', 'a'}, {U'▒', 'a'}, {U'▓', 'a'}, {U'■', '0'},
    {U'♦', '`'}, {U'°', 'f'}, {U'±', 'g'}, {U'·', '~'}, {U'∙', '~'}, {U'←', ','}, {U'→', '+'},
    {U'↑', '-'}, {U'↓', '.'}, {U'◄', ','}, {U'►', '+'}, {U'▲', '-'}, {U'▼', '.'}, {U'≤', 'y'},
    {U'≥', 'z'}, {U'π', '{'}, {U'£', '}'},
};

// The nearest ASCII character of the glyphs a terminal may lack, where no
// letter of the character set's own (through iconv's transliteration) will do.
struct AsciiGlyph {
  char32_t glyph;
  char ascii;
};
constexpr AsciiGlyph kAscii[] = {
    {U'─', '-'}, {U'═', '='},      {U'│', '|'}, {U'║', '|'}, {U'«', '<'}, {U'»', '>'}, {U'§', 'S'},
    {U'¶', 'P'}, {U'←', '<'},      {U'→', '>'}, {U'↑', '^'}, {U'↓', 'v'}, {U'◄', '<'}, {U'►', '>'},
    {U'▲', '^'}, {U'▼', 'v'},      {U'↕', '|'}, {U'↔', '-'}, {U'░', ':'}, {U'▒', '%'}, {U'▓', '#'},
    {U'█', '#'}, {U'▄', '_'},      {U'▀', '~'}, {U'▌', '|'}, {U'▐', '|'}, {U'■', '#'}, {U'•', '*'},
    {U'∙', '.'}, {U'·', '.'},      {U'°', 'o'}, {U'±', '+'}, {U'÷', '/'}, {U'≤', '<'}, {U'≥', '>'},
    {U'≈', '~'}, {U'≡', '='},      {U'√', 'v'}, {U'∞', '8'}, {U'¬', '-'}, {U'⌐', '-'}, {U'¡', '!'},
    {U'¿', '?'}, {U'\u00A0', ' '},
};

// A box glyph the two tables above leave out is a corner or a crossing: "+".
bool IsBoxGlyph(char32_t glyph) {
  return glyph >= U'\u2500' && glyph <= U'\u257F';
}

// One glyph as `converter` gives it in its character set, or nothing where
// the set lacks it.
std::string Converted(iconv_t converter, char32_t glyph) {
  std::string utf8;
  AppendUtf8(utf8, glyph);
  char out[16];
  char* in = utf8.data();
  std::size_t inLeft = utf8.size(), outLeft = sizeof out;
  char* at = out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
    return {};
  // The shift back to the initial state, for the sets that have one.
  iconv(converter, nullptr, nullptr, &at, &outLeft);
  return std::string(out, static_cast<std::size_t>(at - out));
}

// The byte the terminal sends for a line-drawing letter, 0 where acsc lacks it.
char AlternateByte(const char* acsc, char letter) {
  if (acsc == nullptr) return 0;
  for (const char* p = acsc; p[0] != '\0' && p[1] != '\0'; p += 2)
    if (p[0] == letter) return p[1];
  return 0;
}

}  // namespace

bool IsUtf8Charset(const std::string& charset) {
  return charset == "UTF-8" || charset == "utf-8" || charset == "UTF8" || charset == "utf8";
}

GlyphEncoding EncodeGlyphs(const std::string& charset, const char* acsc) {
  GlyphEncoding encoding;
  const bool utf8 = IsUtf8Charset(charset);
  iconv_t exact = utf8 ? reinterpret_cast<iconv_t>(-1) : iconv_open(charset.c_str(), "UTF-8");
  const std::string translitName = charset + "//TRANSLIT";
  iconv_t near = utf8 ? reinterpret_cast<iconv_t>(-1) : iconv_open(translitName.c_str(), "UTF-8");
  const bool haveExact = exact != reinterpret_cast<iconv_t>(-1);
  const bool haveNear = near != reinterpret_cast<iconv_t>(-1);
  for (int c = 0; c < 256; ++c) {
    const char32_t glyph = kCp437[c];
    std::string& text = encoding.text[static_cast<std::size_t>(c)];
    if (utf8 || glyph < 0x7F) {
      AppendUtf8(text, glyph);
      continue;
    }
    if (haveExact) text = Converted(exact, glyph);
    if (!text.empty()) continue;
    for (const AlternateGlyph& a : kAlternate) {
      if (a.glyph != glyph) continue;
      if (char byte = AlternateByte(acsc, a.letter); byte != 0) {
        text.assign(1, byte);
        encoding.alternate[static_cast<std::size_t>(c)] = true;
      }
      break;
    }
    if (!text.empty()) continue;
    for (const AsciiGlyph& a : kAscii)
      if (a.glyph == glyph) text.assign(1, a.ascii);
    if (text.empty() && IsBoxGlyph(glyph)) text.assign(1, '+');
    if (text.empty() && haveNear) {
      // A letter without its accent, say; only where it is one printable ASCII character.
      std::string nearest = Converted(near, glyph);
      if (nearest.size() == 1 && nearest[0] > ' ' && nearest[0] < 0x7F) text = nearest;
    }
    if (text.empty()) text.assign(1, '?');
  }
  if (haveExact) iconv_close(exact);
  if (haveNear) iconv_close(near);
  return encoding;
}

}  // namespace quire::host
