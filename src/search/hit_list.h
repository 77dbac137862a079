#pragma once
// Key L: every line of the last search's range that holds the search text, in
// the section menu's selection list (its frame, header, colours and keys),
// one line a row with its number and its text around the match, paged when
// there are more than the screen holds. Enter shows the chosen line as a
// search hit, and the repeat search goes on from there. In a book of several
// volumes a global search lists the lines of every volume, each entry with
// its volume's number before the line's.
#include <cstdint>
#include <vector>

#include "base/fixed_string.h"
#include "search/text_search.h"

namespace quire {
struct Reader;
}

namespace quire::search {

// Entries are this wide, centred as the selection list centres its captions.
inline constexpr uint8_t kHitEntryWidth = 72;

// The first match of SearchKey in each line of SearchFirst..SearchLast that
// has one, in order.
std::vector<Hit> FindAllHits(Reader& r);
// A hit's entry: its line number in five columns, two blanks, and the line as
// the window shows it, from its start or, when the match lies further right,
// from a little before the match; blanks up to kHitEntryWidth.
String255 HitEntry(Reader& r, const Hit& hit);

// The command of key L; nothing while SearchText is empty.
void HitList(Reader& r);

}  // namespace quire::search
