#pragma once
// The stored forms of a line and their decoding into plain text.
#include <cstdint>

#include "base/fixed_string.h"
#include "publication/publication_record.h"

namespace quire::publication {

// What the decoder knows of the line last examined.
struct LineKindState {
  bool isRunLine = false;  // IsRunLine
  uint8_t runKind = 0;     // kRunLineWithAttributes or kRunLineWithoutAttributes
};

// The two read-only views and the decoder's state: what every line reader needs.
struct Publication {
  PublicationRecord record;
  TextBlock text;
  LineKindState kind;
};

struct RunElement {
  uint8_t attribute = 0;
  uint8_t character = 0;
  uint8_t count = 0;
  uint8_t bytes = 0;  // bytes the element occupied, 2 to 9
};

// Reads one element of a run-length line at `position` and moves it behind
// the element. `kind` is the line's first byte; lines without attributes take
// `textColour`. A line end never becomes part of an element: an element cut
// short by it yields count 0 and leaves `position` on the line end.
RunElement NextRun(const TextBlock& text, uint32_t& position, uint8_t kind, uint8_t textColour);

void DecodeLine(Publication& publication, uint16_t line, String255& s, bool keepControls);
void ClearLineKind(Publication& publication);
// 16-bit: a 255-character line opening with "[X" and holding no "]" measures 256.
uint16_t HiddenPrefixWidth(const String255& s);

inline bool IsRunLineKind(uint8_t firstByte) {
  return firstByte == kRunLineWithAttributes || firstByte == kRunLineWithoutAttributes;
}

}  // namespace quire::publication
