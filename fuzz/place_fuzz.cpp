// Fuzz target: the remembered place's state file, which anyone who can write
// the user's state directory may have changed. Whatever the text, reading it
// must not go wrong, and a place it accepts lies inside the book and reads
// back the same from the text the reader would write for it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "viewer/remembered_place.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the book's length; the identity is fixed.
  const auto lineCount = static_cast<uint16_t>(data[0] | data[1] << 8);
  constexpr uint64_t kBook = 0x0123456789abcdefu;
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  auto place = quire::viewer::ParsePlace(text, kBook, lineCount);
  if (!place) return 0;
  if (place->topLine < 1 || (lineCount > 0 && place->topLine > lineCount) ||
      place->bookmark.line > lineCount || place->leftColumn > 193 || place->bookmark.column > 193)
    __builtin_trap();
  auto again = quire::viewer::ParsePlace(quire::viewer::PlaceText(kBook, *place), kBook, lineCount);
  if (!again || again->topLine != place->topLine || again->leftColumn != place->leftColumn ||
      again->bookmark.line != place->bookmark.line ||
      again->bookmark.column != place->bookmark.column)
    __builtin_trap();
  return 0;
}
