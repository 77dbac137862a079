#pragma once
// A small good publication image shared by the fuzz targets that start from
// one: lines of each kind, sections, menu entries, a menu screen and an info
// text, and the (offset, offset, value) patches that damage it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "publication/layout.h"

namespace fuzzing {

namespace pl = quire::publication;

// A small good image: lines of each kind, sections and menu entries.
inline std::vector<uint8_t> BaseImage() {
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
  auto put = [&](std::size_t at, const std::string& text) {
    image[at] = static_cast<uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) image[at + 1 + i] = static_cast<uint8_t>(text[i]);
  };
  put(pl::offset::kTitle, "Fuzzed book");
  put(pl::offset::kMenuEntries, "First part");
  put(pl::offset::kMenuEntries + pl::kCaptionCapacity + 1, "Second part");
  image[pl::offset::kHeaderLineCount] = 1;
  put(pl::offset::kHeaderLines, "Contents");
  image[pl::offset::kInfoLineCount] = 2;
  put(pl::offset::kInfoText, "Published for testing");
  put(pl::offset::kInfoText + pl::kInfoCapacity + 1, "Line two");
  image[pl::offset::kOutputRights] = 2;
  image[pl::offset::kMenuStyle] = 1;
  return image;
}

// Input as (offset high, offset low, value) triples over `image`, biased
// towards the record and the first lines, where the fields are.
inline void ApplyPatches(std::vector<uint8_t>& image, const uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    std::size_t at =
        (static_cast<std::size_t>(data[i]) << 9 | std::size_t{data[i + 1]} << 1) % pl::kImageSize;
    if (data[i] & 0x80) at %= pl::kRecordSize + 256;
    image[at] = data[i + 2];
  }
}

}  // namespace fuzzing
