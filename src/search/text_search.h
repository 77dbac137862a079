#pragma once
// The find command and its repeat: the text prompt, the scope question, one
// pass over the range with its progress notice, and the hit shown and marked.
#include <cstdint>

#include "base/fixed_string.h"

namespace quire {
struct Reader;
}

namespace quire::search {

struct Hit {
  uint16_t line = 0;
  uint16_t position = 0;  // P, from 1 in the decoded line
  uint8_t volume = 0;     // of a book of several, from 0
};

// The find command, or the repeat search while RepeatSearch is true.
void TextSearch(Reader& r);
// A hit: the line shown as the window's 11th where the text above allows, and
// the matched characters marked as they stand on the screen; the repeat search
// goes on after it. `line` is the hit line as DecodeLine gave it just before,
// with its line kind.
void ShowHit(Reader& r, const Hit& hit, const String255& line);
// How many characters at the start of a decoded line the text window does not
// show ("-C-" and a program reference), by the line kind DecodeLine left.
int HiddenWidth(const Reader& r, const String255& line);
// The failure message of the last find's scope, centred on the bottom row.
void ReportSearchFailure(Reader& r);

// Position (from 1) of the first occurrence of `key` (already upper-cased) in
// `line` with a-z folded to A-Z; 0 when there is none or `key` is empty.
uint16_t FindFolded(const String255& line, const String80& key);
// The progress figure at line `line` of the range first..last, rounded to the
// nearest whole number, halves away from zero.
uint16_t ProgressPercent(uint32_t line, uint32_t first, uint32_t last);

// The range of the last find as lines to walk: SearchFirst to SearchLast, or
// book lines in a book of several volumes.
void SearchRange(const Reader& r, uint32_t& first, uint32_t& last);

}  // namespace quire::search
