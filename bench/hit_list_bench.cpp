// What key L costs on the largest book: 16,800 lines, every one of which
// holds the search text, so that the list has 16,800 entries. Measured on the
// simulated machine, CPU time, median of 7 samples: gathering the hits, the
// whole command up to the first page of the list and back (L, then C), the
// same with a jump to the last page (L, End, C), a page turned (the cost of
// 100 PgDn, each), and the jump to a hit (L, End, Enter). Set beside them:
// one page of the text window drawn, and a search through the whole book.
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "app/start_up.h"
#include "core/reader.h"
#include "cpu_timing.h"
#include "pc/simulated_machine.h"
#include "publication/layout.h"
#include "screen/keyboard.h"
#include "search/hit_list.h"
#include "search/text_search.h"
#include "viewer/page_rendering.h"

namespace {

namespace pl = quire::publication;
namespace scan = quire::screen::scan;

void PutWord(std::vector<uint8_t>& image, std::size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

// 16,800 lines of two letters, "x" and one of a to z: three bytes each with
// the line end, 50,400 bytes of the block.
std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(pl::kImageSize, 0);
  const std::string title = "Hit list bench";
  image[pl::offset::kTitle] = static_cast<uint8_t>(title.size());
  std::memcpy(&image[pl::offset::kTitle + 1], title.data(), title.size());
  image[pl::offset::kMenuStyle] = 2;
  PutWord(image, pl::offset::kLineCount, static_cast<uint16_t>(pl::kMaxLines));
  std::size_t at = 0;
  for (std::size_t i = 0; i < pl::kMaxLines; ++i) {
    PutWord(image, pl::offset::kLineTable + 2 * i, static_cast<uint16_t>(at));
    image[pl::kRecordSize + at++] = 'x';
    image[pl::kRecordSize + at++] = static_cast<uint8_t>('a' + i % 26);
    image[pl::kRecordSize + at++] = pl::kLineEnd;
  }
  return image;
}

struct Listing {
  explicit Listing(const std::vector<uint8_t>& image)
      : reader(quire::app::StartLayers(machine, image)) {
    quire::app::StartUp(reader);
    reader.search.searchText = quire::String80("x");
    reader.search.searchKey = quire::String80("X");
    reader.search.searchFirst = 1;
    reader.search.searchLast = reader.core.lineCount;
  }
  // Key L with the keys that follow it in the list.
  void Run(const std::vector<uint16_t>& keys) {
    reader.search.lastFound = 0;
    for (uint16_t k : keys) {
      if (k > 0xFF) {
        machine.ExtendedKey(static_cast<uint8_t>(k >> 8));
      } else {
        machine.Key(static_cast<uint8_t>(k));
      }
    }
    quire::search::HitList(reader);
  }
  quire::pc::SimulatedMachine machine;
  quire::Reader& reader;
};

constexpr uint16_t Ext(uint8_t code) {
  return static_cast<uint16_t>(code << 8);
}

}  // namespace

int main() {
  const std::vector<uint8_t> image = Image();
  Listing l(image);
  const std::size_t hits = quire::search::FindAllHits(l.reader).size();
  l.Run({Ext(scan::kEnd), 13});
  if (hits != pl::kMaxLines || l.reader.search.lastFound != pl::kMaxLines + 1 ||
      l.machine.KeysLeft() != 0) {
    std::fprintf(stderr, "hit_list_bench: the list did not hold every line or the jump failed\n");
    return 1;
  }
  std::vector<uint16_t> pages(100, Ext(scan::kPgDn));
  pages.push_back('C');

  const double gather = bench::MedianSeconds([&] { quire::search::FindAllHits(l.reader); });
  const double open = bench::MedianSeconds([&] { l.Run({'C'}); });
  const double end = bench::MedianSeconds([&] { l.Run({Ext(scan::kEnd), 'C'}); });
  const double paging = bench::MedianSeconds([&] { l.Run(pages); });
  const double jump = bench::MedianSeconds([&] { l.Run({Ext(scan::kEnd), 13}); });
  const double page = bench::MedianSeconds([&] { quire::viewer::DrawPage(l.reader); });
  const double search = bench::MedianSeconds([&] {
    // A repeat search from line 1 through the last line: "zz" is in no line.
    l.reader.search.searchKey = quire::String80("ZZ");
    l.reader.search.searchText = quire::String80("zz");
    l.reader.search.lastFound = 1;
    l.reader.search.repeatSearch = true;
    quire::search::TextSearch(l.reader);
    l.reader.search.repeatSearch = false;
    l.reader.search.searchKey = quire::String80("X");
    l.reader.search.searchText = quire::String80("x");
  });

  std::printf("key L over %zu lines, every one a hit: CPU time, median of 7\n", hits);
  std::printf("  gathering the hits            %9.1f us\n", gather * 1e6);
  std::printf("  L, C: list shown and left     %9.1f us\n", open * 1e6);
  std::printf("  L, End, C: to the last page   %9.1f us\n", end * 1e6);
  std::printf("  one PgDn in the list          %9.1f us\n", (paging - open) / 100 * 1e6);
  std::printf("  L, End, Enter: the jump       %9.1f us\n", jump * 1e6);
  std::printf("  for scale: one DrawPage       %9.1f us, one whole search (a miss) %9.1f us\n",
              page * 1e6, search * 1e6);
  return 0;
}
