#pragma once
// The 19 colour schemes and the attributes beside them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quire {
struct Reader;
}

namespace quire::viewer {

inline constexpr uint8_t kLastScheme = 18;

// The five colour roles of one scheme.
struct ColourScheme {
  uint8_t text, bold, italic, underline, bar;
};

// The scheme's roles as a screen of `colour` shows them; scheme 1 takes the
// publication's custom colours, numbers above 18 give scheme 18.
ColourScheme SchemeColours(const Reader& r, uint8_t n, bool colour);

void SetColourScheme(Reader& r, uint8_t n);
void ReadSchemeParameter(Reader& r);
void SetPromptAttr(Reader& r);
void NextColourScheme(Reader& r);
void UseTextColour(Reader& r);

// The runtime's integer conversion: leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits; nothing else.
std::optional<long> ReadInteger(std::string_view text);
// The number a command-line parameter gives: its first six characters through
// ReadInteger.
std::optional<long> SchemeParameterNumber(std::string_view parameter);

}  // namespace quire::viewer
