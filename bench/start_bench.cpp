// Pieces of the reader's start, each alone: the check of a full publication
// (16,800 lines, the most its line table holds), its way from the file (an
// image, or a bound book) to the reader laid out on a fresh machine, and the
// search for HELP.DOC in the working directory and along this process's PATH,
// which a book with menus makes before its first frame. CPU times, median of
// 7 samples.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/reader.h"
#include "cpu_timing.h"
#include "host/host_services.h"
#include "host/reader_data.h"
#include "pc/simulated_machine.h"
#include "publication/image.h"
#include "publication/layout.h"
#include "start/publication_file.h"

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

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A bound book: `readerBytes` of program before the image, then the trailer.
std::vector<uint8_t> BoundBook(const std::vector<uint8_t>& image, std::size_t readerBytes) {
  std::vector<uint8_t> book(readerBytes + image.size() + pl::kTrailerSize, 0x90);
  std::copy(image.begin(), image.end(), book.begin() + static_cast<std::ptrdiff_t>(readerBytes));
  uint8_t* trailer = book.data() + readerBytes + image.size();
  std::memcpy(trailer, pl::kTrailerMagic, sizeof pl::kTrailerMagic);
  for (int i = 0; i < 8; ++i)
    trailer[8 + i] = static_cast<uint8_t>(uint64_t{readerBytes} >> (8 * i));
  return book;
}

// From the file QUIRE_PUBLICATION names to the reader on a fresh machine, as the start goes.
double LoadSeconds(const std::string& path) {
  setenv("QUIRE_PUBLICATION", path.c_str(), 1);
  bool ok = true;
  double seconds = bench::MedianSeconds([&] {
    quire::start::FoundPublication found = quire::start::FindPublication("start_bench");
    ok = ok && found.error.empty();
    if (!found.error.empty()) return;
    quire::pc::SimulatedMachine machine;
    volatile uint8_t lines = quire::CreateReader(machine, found.image.MoveInto(machine))
                                 .pub.record.Bytes()[pl::offset::kLineCount];
    (void)lines;
  });
  unsetenv("QUIRE_PUBLICATION");
  return ok ? seconds : -1;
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

  char dir[] = "/tmp/quire-start-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string imagePath = std::string(dir) + "/full.qpub";
  const std::string bookPath = std::string(dir) + "/book";
  WriteFile(imagePath, image);
  WriteFile(bookPath, BoundBook(image, std::size_t{1700} << 10));
  double fromImage = LoadSeconds(imagePath);
  double fromBook = LoadSeconds(bookPath);
  std::filesystem::remove_all(dir);
  if (fromImage < 0 || fromBook < 0) {
    std::fprintf(stderr, "start_bench: the publication is not found\n");
    return 1;
  }
  std::printf("start: image file to the reader on a fresh machine: %.1f us\n", fromImage * 1e6);
  std::printf("start: bound book (1.7 MB) to the reader on a fresh machine: %.1f us\n",
              fromBook * 1e6);

  const char* path = std::getenv("PATH");
  const std::string directories = std::string(".:") + (path ? path : "");
  const std::string here = quire::host::WorkingDirectory();
  double help = bench::MedianSeconds([&] {
    volatile bool found = quire::host::SearchDirectories("HELP.DOC", directories, here).has_value();
    (void)found;
  });
  std::printf("start: HELP.DOC along PATH (%s): %.1f us\n", directories.c_str(), help * 1e6);
  // Where none is along PATH: the reader's own data directories, then the text carried inside.
  std::string data;
  for (const std::string& d :
       quire::host::DataDirectories(quire::host::OwnExecutable(), std::getenv("XDG_DATA_DIRS")))
    data += d + ":";
  double own = bench::MedianSeconds([&] {
    std::string listed;
    for (const std::string& d :
         quire::host::DataDirectories(quire::host::OwnExecutable(), std::getenv("XDG_DATA_DIRS")))
      listed += d + ":";
    volatile bool found = quire::host::SearchDirectories("HELP.DOC", listed, here).has_value();
    (void)found;
  });
  std::printf("start: HELP.DOC in the data directories (%s): %.1f us\n", data.c_str(), own * 1e6);
  return 0;
}
