// Fuzz target: a file's bytes as the reader finds its publication in them.
// FindImage and ValidateImage take the raw input; an accepted image is then
// decoded line by line, as search and output would. The input also serves as
// patches over a good image, so that the checks past the first are reached.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "publication/image.h"
#include "publication/line_decoding.h"

namespace pl = quire::publication;

namespace {

// Every line of an accepted image, both ways it is decoded, and every run
// element walked to its line end as the page drawing does.
void ReadEveryLine(std::span<const uint8_t> image) {
  std::vector<uint8_t> copy(image.begin(), image.end());
  pl::Publication pub;
  pub.record = pl::PublicationRecord(copy.data());
  pub.text = pl::TextBlock(copy.data() + pl::kRecordSize);
  unsigned lines = pub.record.LineCount() + pub.record.MenuScreenLineCount();
  quire::String255 s;
  for (unsigned line = 1; line <= lines; ++line) {
    pl::DecodeLine(pub, static_cast<uint16_t>(line), s, false);
    pl::DecodeLine(pub, static_cast<uint16_t>(line), s, true);
    pl::HiddenPrefixWidth(s);
    uint32_t p = pub.record.LineTable(static_cast<int>(line));
    uint8_t kind = pub.text.At(p);
    if (!pl::IsRunLineKind(kind)) continue;
    ++p;
    while (pub.text.At(p) != pl::kLineEnd) {
      uint32_t before = p;
      pl::NextRun(pub.text, p, kind, 7);
      if (p <= before) __builtin_trap();  // a walk that does not move would never end
    }
  }
  pl::ClearLineKind(pub);
}

// A small good image: lines of each kind, sections and menu entries.
std::vector<uint8_t> BaseImage() {
  std::vector<uint8_t> image(pl::kImageSize, 0);
  const std::vector<std::string> lines = {"Title line",
                                          std::string("\x01plain \x84", 8),
                                          std::string("\x1b\x1e\xc4\x05", 4),
                                          std::string("\x00\x41\x00\x00\x31", 5),
                                          "[Xedit:x]run",
                                          "-C-screen only"};
  std::size_t used = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    image[pl::offset::kLineTable + 2 * i] = static_cast<uint8_t>(used);
    image[pl::offset::kLineTable + 2 * i + 1] = static_cast<uint8_t>(used >> 8);
    for (char c : lines[i]) image[pl::kRecordSize + used++] = static_cast<uint8_t>(c);
    image[pl::kRecordSize + used++] = pl::kLineEnd;
  }
  image[pl::offset::kLineCount] = 5;
  image[pl::offset::kMenuScreenLineCount] = 1;
  image[pl::offset::kSectionCount] = 2;
  image[pl::offset::kSectionTable] = 1;
  image[pl::offset::kSectionTable + 2] = 3;
  image[pl::offset::kMenuCount] = 2;
  image[pl::offset::kPhraseCompression] = 1;
  return image;
}

// Input as (offset high, offset low, value) triples over the base image.
void Patched(const uint8_t* data, std::size_t size) {
  static const std::vector<uint8_t> base = BaseImage();
  if (pl::ValidateImage(base)) __builtin_trap();  // the base itself must be good
  std::vector<uint8_t> image = base;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    std::size_t at =
        (static_cast<std::size_t>(data[i]) << 9 | std::size_t{data[i + 1]} << 1) % pl::kImageSize;
    // Bias towards the record and the first lines, where the fields are.
    if (data[i] & 0x80) at %= pl::kRecordSize + 256;
    image[at] = data[i + 2];
  }
  if (!pl::ValidateImage(image)) ReadEveryLine(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::span<const uint8_t> file(data, size);
  std::string error;
  pl::HasTrailer(file);
  if (auto image = pl::FindImage(file, error)) {
    if (!pl::ValidateImage(*image)) ReadEveryLine(*image);
  }
  Patched(data, size);
  return 0;
}
