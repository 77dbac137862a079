// Fuzz target: a file's bytes as the reader finds its publication in them.
// FindImage, FindVolumes and ValidateImage take the raw input; an accepted image is then
// decoded line by line, as search and output would. The input also serves as
// patches over a good image, so that the checks past the first are reached.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base_image.h"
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

// The input as patches over the base image.
void Patched(const uint8_t* data, std::size_t size) {
  static const std::vector<uint8_t> base = fuzzing::BaseImage();
  if (pl::ValidateImage(base)) __builtin_trap();  // the base itself must be good
  std::vector<uint8_t> image = base;
  fuzzing::ApplyPatches(image, data, size);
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
  // A book of volumes: every image found is checked and, when good, read.
  if (auto volumes = pl::FindVolumes(file, error)) {
    for (std::span<const uint8_t> image : *volumes)
      if (!pl::ValidateImage(image)) ReadEveryLine(image);
  }
  Patched(data, size);
  return 0;
}
