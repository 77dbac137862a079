#pragma once
// The place remembered (QUIRE_REMEMBER=1): the top line, column and bookmark
// where the reader left a book, kept in a small state file named after the
// book's identity, a hash of its image. Two copies of one book share a place;
// a book changed in any byte starts afresh. A book of several volumes is
// hashed over all of them, and its place and bookmark name their volumes.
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
  uint8_t volume = 0;  // of a book of several, from 0, as the bookmark's
};

// FNV-1a, 64 bits, over the image as the publication file holds it; `hash`
// goes on from an earlier part (the volumes before, in a book of several).
inline constexpr uint64_t kIdentityStart = 0xcbf29ce484222325u;
uint64_t BookIdentity(std::span<const uint8_t> image, uint64_t hash = kIdentityStart);
// "<16 hex digits>.place".
std::string PlaceFileName(uint64_t identity);

// The state file's text, and the place read back from it: nothing unless the
// text is exactly of that form, for this book, and the place lies inside a
// book of `lineCount` lines.
std::string PlaceText(uint64_t identity, const Place& place);
std::optional<Place> ParsePlace(std::string_view text, uint64_t identity, uint16_t lineCount);
// The same for a book of several volumes, whose place and bookmark name their
// volumes ("volume V", "bookmark V LINE COLUMN"); `lineCounts` has one count a volume.
std::string BookPlaceText(uint64_t identity, const Place& place);
std::optional<Place> ParseBookPlace(std::string_view text, uint64_t identity,
                                    std::span<const uint16_t> lineCounts);

// At the program start: notes the book's identity when places are remembered.
void NoteBook(Reader& r, std::span<const uint8_t> image);
// In the start-up, where the place starts out: the remembered place, when
// there is one, and from then on the place is written at every end. A missing
// or damaged state file leaves the first line, without a word.
void TakeUpRememberedPlace(Reader& r);
// The exit procedure: writes the current place; a failure is not reported.
void KeepPlace(Reader& r);

}  // namespace quire::viewer
