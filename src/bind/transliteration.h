#pragma once
// Characters that code page 437 lacks, written as readable code page 437
// text: the letters of other scripts transliterated by ICU (Установка to
// Ustanovka), symbols by the C library's iconv (€ to EUR), and what neither
// can write named in brackets ([grinning face]). ICU is loaded only when a
// source needs it, so that reading a book never pays for it; without it the
// C library alone does what it can and the rest is named by its code.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::bind {

class Diagnostics;
struct Location;

enum class CharacterMode : uint8_t {
  kByFormat,       // as the source's format reads them (an option left unset)
  kStrict,         // a character without a form is a fault at its place
  kTransliterate,  // it is transliterated or replaced, and counted for one warning
};

inline CharacterMode Chosen(CharacterMode given, CharacterMode formatDefault) {
  return given == CharacterMode::kByFormat ? formatDefault : given;
}

struct ConvertOptions {
  // Curly quotes, dashes and the like take their plain forms (typography.h)
  // without being counted as replaced.
  bool plainTypography = false;
  // A document's arrows and the like, whose code page 437 bytes a printer and
  // a file read as control codes, take the transliterator's plain form where
  // it has one (→ to ->); without one they keep their byte.
  bool plainControlGlyphs = false;
};

struct Cp437Text {
  std::vector<uint8_t> bytes;
  std::vector<std::size_t> from;      // for each byte, the index of the character it stands for
  std::vector<std::size_t> replaced;  // the characters that did not keep a form of their own
  bool missingLibrary = false;        // letters were named by code: ICU could not be loaded
};

// ICU's functions, found in its shared libraries on first use.
struct IcuLibrary;
// The loaded library, or nullptr when it is not installed.
const IcuLibrary* LoadIcu();
// The package that brings the library, for messages ("libicu72").
std::string IcuPackage();

// The code page 437 form of a run of text. A character that has one keeps
// it, and a combining mark is composed with its letter where code page 437
// has the result (e + U+0301 is é). A script that needs transliteration is
// transliterated in all of the text, so that a Greek word is not left half
// Greek. Control characters are dropped (and counted as replaced).
// ICU is loaded only when the text has a character that needs it.
Cp437Text ToCp437(std::u32string_view text, const ConvertOptions& options);
// The same with the given library, or none (nullptr).
Cp437Text ToCp437(std::u32string_view text, const ConvertOptions& options, const IcuLibrary* icu);

// UTF-8 text of a Markdown document in code page 437, with the plain forms
// of typography, and of control-range glyphs unless it is `verbatim` (code,
// which shows them as written); tabs and line ends are blanks. What it
// replaced is counted in `diagnostics`; `place` names where the nth
// appearance of a character stands, for the first one counted.
std::vector<uint8_t> DocumentText(std::string_view utf8, bool verbatim, Diagnostics& diagnostics,
                                  const std::function<Location(char32_t c, int nth)>& place);

// A name (a file's) in code page 437, transliterated and not counted: no
// text the author can mend. Malformed bytes are '?'.
std::vector<uint8_t> NameText(std::string_view utf8);

// One character's replacement in a single cell (a drawing row keeps its
// shape): its transliteration when that is one character, else "?".
uint8_t ToCp437Cell(char32_t c);

}  // namespace quire::bind
