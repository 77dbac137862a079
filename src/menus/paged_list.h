#pragma once
// A list of entries in one column on the section menu's screen (its frame,
// header, colours and keys), paged when there are more than the screen holds:
// PgUp and PgDn go a page at a time, Up and Down wrap around, Home and End go
// to the first and the last entry. The hit list and the section menu of a
// book of several volumes show their entries so.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/fixed_string.h"

namespace quire {
struct Reader;
}

namespace quire::menus {

struct PagedEntries {
  std::size_t count = 0;
  uint8_t width = 0;  // every entry's length; the column is centred on it
  String255 caption;  // centred in the row above the entries
  std::function<String255(std::size_t)> entry;
};

// Lets the user pick from `list` in the given colours, starting at
// `selection`, which is left at the last highlighted entry; true when one was
// accepted with Enter, false after C (LastPromptKey 0 or 27 as the selection
// list leaves it). Q and the quit dialog's yes end the program.
bool PickFromPages(Reader& r, const PagedEntries& list, uint8_t fg, uint8_t bg, uint8_t highlight,
                   std::size_t& selection);

}  // namespace quire::menus
