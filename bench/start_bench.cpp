// Pieces of the reader's start, each alone: the check of a full publication
// (16,800 lines, the most its line table holds) and the search for HELP.DOC
// in the working directory and along this process's PATH, which a book with
// menus makes before its first frame. CPU times, median of 7 samples.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu_timing.h"
#include "host/host_services.h"
#include "publication/image.h"
#include "publication/layout.h"

namespace {

namespace pl = quire::publication;

// Every line a single final 13, one after the other at the start of the text block.
std::vector<uint8_t> FullImage() {
  std::vector<uint8_t> image(pl::kImageSize, 0);
  image[pl::offset::kLineCount] = static_cast<uint8_t>(pl::kMaxLines & 0xFF);
  image[pl::offset::kLineCount + 1] = static_cast<uint8_t>(pl::kMaxLines >> 8);
  for (std::size_t i = 0; i < pl::kMaxLines; ++i) {
    image[pl::offset::kLineTable + 2 * i] = static_cast<uint8_t>(i & 0xFF);
    image[pl::offset::kLineTable + 2 * i + 1] = static_cast<uint8_t>(i >> 8);
    image[pl::kRecordSize + i] = pl::kLineEnd;
  }
  return image;
}

}  // namespace

int main() {
  const std::vector<uint8_t> image = FullImage();
  if (auto fault = pl::ValidateImage(image)) {
    std::fprintf(stderr, "start_bench: the image is refused: %s\n", fault->c_str());
    return 1;
  }
  double check = bench::MedianSeconds([&] {
    volatile bool ok = !pl::ValidateImage(image).has_value();
    (void)ok;
  });
  std::printf("start: ValidateImage, %zu lines: %.1f us\n", pl::kMaxLines, check * 1e6);

  const char* path = std::getenv("PATH");
  const std::string directories = std::string(".:") + (path ? path : "");
  const std::string here = quire::host::WorkingDirectory();
  double help = bench::MedianSeconds([&] {
    volatile bool found = quire::host::SearchDirectories("HELP.DOC", directories, here).has_value();
    (void)found;
  });
  std::printf("start: HELP.DOC along PATH (%s): %.1f us\n", directories.c_str(), help * 1e6);
  return 0;
}
