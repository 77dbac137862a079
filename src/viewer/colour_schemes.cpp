/*
 * Turns a scheme number into five screen attributes and keeps them in the reader's colour state.
 * At the start the publication's default scheme is applied first, and a single command-line
 * parameter may then replace it. The record's default scheme doubles as the current number when
 * the reader steps through the schemes; a scheme from the command line is not written there, so
 * stepping goes on from the record's number.
 */
#include "viewer/colour_schemes.h"

#include <array>
#include <string>

#include "base/program_end.h"
#include "core/reader.h"
#include "screen/video.h"
#include "viewer/page_rendering.h"
#include "viewer/status_line.h"

namespace quire::viewer {

namespace {

// Text, bold, italic, underline, bar; row 1 stands in for the custom colours.
constexpr std::array<ColourScheme, kLastScheme + 1> kSchemes = {{
    {0x07, 0x0E, 0x0A, 0x0F, 0x70},  // 0
    {0x00, 0x00, 0x00, 0x00, 0x00},  // 1: the publication's CustomColours
    {0x07, 0x0C, 0x0E, 0x0A, 0x40},  // 2
    {0x07, 0x0E, 0x0F, 0x03, 0x80},  // 3
    {0x07, 0x0F, 0x0E, 0x03, 0x1E},  // 4
    {0x0F, 0x0E, 0x0B, 0x0A, 0x4F},  // 5
    {0x02, 0x03, 0x0E, 0x0F, 0x80},  // 6
    {0x0E, 0x0F, 0x0A, 0x0B, 0x1F},  // 7
    {0x03, 0x0F, 0x0E, 0x04, 0x90},  // 8
    {0x03, 0x0F, 0x02, 0x04, 0x30},  // 9
    {0x1F, 0x1E, 0x1A, 0x1C, 0x90},  // 10
    {0x1F, 0x1E, 0x1A, 0x13, 0x70},  // 11
    {0x1F, 0x1E, 0x1A, 0x1B, 0x30},  // 12
    {0x1E, 0x1F, 0x1B, 0x17, 0x70},  // 13
    {0x1A, 0x1F, 0x1E, 0x1B, 0x90},  // 14
    {0x9F, 0x9E, 0x9A, 0x9B, 0x70},  // 15
    {0x5E, 0x5F, 0x5A, 0x5B, 0x40},  // 16
    {0x8F, 0x8E, 0x8A, 0x8B, 0x70},  // 17
    {0xF0, 0xF1, 0xF4, 0xF2, 0x70},  // 18
}};

// A monochrome screen cannot tell green and white apart from yellow, so
// scheme 0 there shows every formatted run alike.
constexpr uint8_t kMonoFormatted = 0x0E;

constexpr std::size_t kParameterChars = 6;

// A digit too large for the base is refused like any other character: 'A' gives 10, which base 16
// takes and base 10 turns into -1.
int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}

// Leaves by throwing, so callers may rely on the number being valid after the check.
[[noreturn]] void RefuseScheme(Reader& r) {
  r.m().Con().WriteLine();
  r.m().Con().WriteLine("Valid colours 0.." + std::to_string(kLastScheme));
  throw ProgramEnd{0};
}

}  // namespace

// " -$1F" gives -31: blanks, sign and "$" are taken in that order, and a blank after the digits
// makes the whole text invalid.
std::optional<long> ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Catches an empty text as well as a lone sign or "$", which would otherwise read as 0.
  if (i == text.size()) return std::nullopt;
  long value = 0;
  for (; i < text.size(); ++i) {
    int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
  }
  return negative ? -value : value;
}

// Blanks and sign count among the six characters: five blanks and "12" give 1. The largest value
// is $FFFFF, 1048575.
std::optional<long> SchemeParameterNumber(std::string_view parameter) {
  return ReadInteger(parameter.substr(0, kParameterChars));
}

ColourScheme SchemeColours(const Reader& r, uint8_t n, bool colour) {
  if (n > kLastScheme) n = kLastScheme;
  if (n == 1) {
    const auto& record = r.record();
    return {record.CustomText(), record.CustomBold(), record.CustomItalic(),
            record.CustomUnderline(), record.CustomBar()};
  }
  ColourScheme scheme = kSchemes[n];
  // Bold is 0x0E in row 0 already, so setting these two makes all three alike.
  if (n == 0 && !colour) scheme.italic = scheme.underline = kMonoFormatted;
  return scheme;
}

// Changes the state only; a caller that wants the new colours on screen has to redraw.
void SetColourScheme(Reader& r, uint8_t n) {
  ColourScheme scheme = SchemeColours(r, n, screen::IsColour(r));
  r.colours.textColour = scheme.text;
  r.colours.boldColour = scheme.bold;
  r.colours.italicColour = scheme.italic;
  r.colours.underlineColour = scheme.underline;
  r.colours.barColour = scheme.bar;
}

void ReadSchemeParameter(Reader& r) {
  SetColourScheme(r, screen::IsColour(r) ? r.record().DefaultScheme() : 0);
  const auto& params = r.m().Params();
  if (params.size() != 1) return;
  std::optional<long> number = SchemeParameterNumber(params[0]);
  // The range is checked before the cast to uint8_t, which would turn 256 into a valid 0.
  if (!number || *number < 0 || *number > kLastScheme) RefuseScheme(r);
  SetColourScheme(r, static_cast<uint8_t>(*number));
}

void SetPromptAttr(Reader& r) {
  uint8_t scheme = r.record().DefaultScheme();
  // Among the fixed rows, 4 and 7 are the ones whose bar is itself on 0x1_ (0x1E and 0x1F); the
  // prompt takes a black background there.
  r.colours.promptAttr = (scheme == 4 || scheme == 7) ? 0x0F : 0x1F;
}

void NextColourScheme(Reader& r) {
  if (!screen::IsColour(r)) return;
  uint8_t scheme = r.record().DefaultScheme();
  scheme = scheme < kLastScheme ? static_cast<uint8_t>(scheme + 1) : 0;
  // Stored before SetPromptAttr, which reads the number back from the record.
  r.pub.record.SetDefaultScheme(scheme);
  SetColourScheme(r, scheme);
  SetPromptAttr(r);
  DrawStatusLine(r);
  DrawPage(r);
}

void UseTextColour(Reader& r) {
  r.m().Con().SetAttr(r.colours.textColour);
}

}  // namespace quire::viewer
