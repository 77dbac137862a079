#pragma once
// Typographic characters that code page 437 lacks, with the plain forms that
// stand for them. Prose pasted from a word processor is full of them; the
// Markdown import and "@typography ascii" both use this one table.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "bind/cp437.h"

namespace quire::bind {

struct PlainForm {
  char32_t character;
  std::string_view plain;  // code page 437 text; empty: the character is dropped
  std::string_view name;
  bool invisible;  // shown by its code in messages, since it cannot be seen
};

inline constexpr PlainForm kPlainForms[] = {
    {U'\u201C', "\"", "left double quotation mark", false},
    {U'\u201D', "\"", "right double quotation mark", false},
    {U'\u201E', "\"", "double low-9 quotation mark", false},
    {U'\u2018', "'", "left single quotation mark", false},
    {U'\u2019', "'", "right single quotation mark", false},
    {U'\u201A', "'", "single low-9 quotation mark", false},
    {U'\u2014', "--", "em dash", false},
    {U'\u2013', "-", "en dash", false},
    {U'\u2012', "-", "figure dash", false},
    {U'\u2010', "-", "hyphen", false},
    {U'\u2011', "-", "non-breaking hyphen", false},
    {U'\u2212', "-", "minus sign", false},
    {U'\u2026', "...", "horizontal ellipsis", false},
    {U'\u00A0', " ", "no-break space", true},
    {U'\u202F', " ", "narrow no-break space", true},
    {U'\u2009', " ", "thin space", true},
    {U'\u00AD', "", "soft hyphen", true},
    {U'\u200B', "", "zero-width space", true},
};

inline const PlainForm* FindPlainForm(char32_t c) {
  for (const PlainForm& f : kPlainForms)
    if (f.character == c) return &f;
  return nullptr;
}

inline std::string CodeOf(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

// A character as a message names it: shown and by its code, or, when it
// cannot be seen, by its code and name only.
inline std::string Describe(char32_t c) {
  if (const PlainForm* f = FindPlainForm(c); f && f->invisible)
    return CodeOf(c) + " (" + std::string(f->name) + ")";
  if (IsCombining(c)) return CodeOf(c) + " (a combining mark)";
  if (c < 0x20 || c == 0x7F) return CodeOf(c);
  // Built by appending: GCC 12 sees a false overlap in "'" + ... where this is inlined.
  std::string shown(1, '\'');
  shown.append(EncodeUtf8(c)).append("' (").append(CodeOf(c)).append(")");
  return shown;
}

// The fault for a character that code page 437 lacks, naming the fix.
inline std::string NoCp437Form(char32_t c) {
  std::string message = Describe(c) + " has no code page 437 form";
  if (const PlainForm* f = FindPlainForm(c)) {
    std::string fix = "leave it out";
    if (f->plain == " ") {
      fix = "write a blank";
    } else if (!f->plain.empty()) {
      fix.assign("write '").append(f->plain).append("'");
    }
    return message + "; " + fix + " (or use @typography ascii)";
  }
  if (IsCombining(c)) return message + "; write the accented letter as one character";
  return message;
}

}  // namespace quire::bind
