// Fuzz target: line decoding over a text block that nobody checked. The first
// bytes choose the settings and the line starts; the rest is the text block,
// with no promise of a final 13. Decoding must stay inside the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "publication/line_decoding.h"

namespace pl = quire::publication;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::vector<uint8_t> record(pl::kRecordSize, 0);
  // The input ends the text block, and the block ends its allocation, so a
  // read past the block would leave the buffer and be caught. Line ends fill
  // the front, where nothing is tested.
  std::vector<uint8_t> text(pl::kTextSize, pl::kLineEnd);
  bool compressed = data[0] & 1;
  bool keepControls = data[0] & 2;
  std::size_t tail = std::min<std::size_t>(size - 4, pl::kTextSize);
  std::size_t first = pl::kTextSize - tail;
  std::copy(data + 4, data + 4 + tail, text.begin() + static_cast<std::ptrdiff_t>(first));
  const uint16_t lines = 8;
  for (uint16_t i = 0; i < lines; ++i) {
    // Starts inside the input and a little beyond the block's end; the last
    // at the top of the word range.
    std::size_t step = (data[1] | data[2] << 8) + i * (data[3] + 1);
    auto at = static_cast<uint16_t>(i + 1 == lines ? 0xFFFF : first + step % (tail + 64));
    record[pl::offset::kLineTable + 2 * i] = static_cast<uint8_t>(at);
    record[pl::offset::kLineTable + 2 * i + 1] = static_cast<uint8_t>(at >> 8);
  }
  record[pl::offset::kLineCount] = lines;
  record[pl::offset::kPhraseCompression] = compressed ? 1 : 0;

  pl::Publication pub;
  pub.record = pl::PublicationRecord(record.data());
  pub.text = pl::TextBlock(text.data());
  quire::String255 s;
  for (uint16_t line = 0; line <= lines + 1; ++line) {
    pl::DecodeLine(pub, line, s, keepControls);
    if (s.size() > 255) __builtin_trap();
    pl::HiddenPrefixWidth(s);
  }
  return 0;
}
