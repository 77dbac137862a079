#pragma once
// Stored form of a text line: phrase codes chosen so that the line takes the
// fewest bytes the reader's phrase dictionary allows.
#include <cstdint>
#include <span>
#include <vector>

namespace quire::bind {

// The stored bytes (without the final 13) of a text line whose decoded text,
// formatting bytes kept, is `text` (tabs as byte 9 or already expanded).
// In an uncompressed publication the text is stored as written. In a
// compressed one the shortest of all encodings is taken: phrase codes where
// they save, a tab for eight blanks, and the uncompressed marker where the
// line needs it (a literal byte 127 to 254, a leading byte 1) or where it is
// shorter. The caller has refused a first character 0 or 27 and any 13.
std::vector<uint8_t> EncodeTextLine(std::span<const uint8_t> text, bool compressed);

// The same with a greedy parse (the longest phrase at each position), kept
// as the yardstick the optimal parse is measured against.
std::vector<uint8_t> EncodeTextLineGreedy(std::span<const uint8_t> text, bool compressed);

// The text with every tab replaced by the eight blanks the reader shows.
std::vector<uint8_t> ExpandTabs(std::span<const uint8_t> text);

}  // namespace quire::bind
