#pragma once
// The place remembered (QUIRE_REMEMBER=1): the top line, column and bookmark
// where the reader left a book, kept in a small state file named after the
// book's identity, a hash of its image. Two copies of one book share a place;
// a book changed in any byte starts afresh.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "viewer/viewer_state.h"

namespace quire {
struct Reader;
}

namespace quire::viewer {

struct Place {
  uint16_t topLine = 1;
  uint8_t leftColumn = 0;
  Bookmark bookmark;
};

// FNV-1a, 64 bits, over the image as the publication file holds it.
uint64_t BookIdentity(std::span<const uint8_t> image);
// "<16 hex digits>.place".
std::string PlaceFileName(uint64_t identity);

// The state file's text, and the place read back from it: nothing unless the
// text is exactly of that form, for this book, and the place lies inside a
// book of `lineCount` lines.
std::string PlaceText(uint64_t identity, const Place& place);
std::optional<Place> ParsePlace(std::string_view text, uint64_t identity, uint16_t lineCount);

// At the program start: notes the book's identity when places are remembered.
void NoteBook(Reader& r, std::span<const uint8_t> image);
// In the start-up, where the place starts out: the remembered place, when
// there is one, and from then on the place is written at every end. A missing
// or damaged state file leaves the first line, without a word.
void TakeUpRememberedPlace(Reader& r);
// The exit procedure: writes the current place; a failure is not reported.
void KeepPlace(Reader& r);

}  // namespace quire::viewer
