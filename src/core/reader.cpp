#include "core/reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pc/dos_memory.h"
#include "publication/layout.h"

namespace quire {

namespace {
// Room kept below the end of the reader's memory block for the stack.
constexpr uint32_t kStackReserve = 0x4000;
}  // namespace

Reader& CreateReader(pc::Machine& machine, std::span<const uint8_t> image) {
  Reader* reader = new (machine.MemoryAt(pc::kImageStart)) Reader{};
  reader->machine = &machine;
  uint32_t at = kPublicationAt;
  uint8_t* record = machine.MemoryAt(at);
  uint8_t* text = record + publication::kRecordSize;
  const std::size_t copied = std::min(image.size(), publication::kImageSize);
  // The host reads a publication straight to its place: it is not copied onto itself.
  if (image.data() != record) std::memcpy(record, image.data(), copied);
  // Only what the image leaves short is cleared: the rest is written over at once.
  std::memset(record + copied, 0, publication::kImageSize - copied);
  reader->pub.record = publication::PublicationRecord(record);
  reader->pub.text = publication::TextBlock(text);
  at += publication::kImageSize;
  pc::HeapInit(reader->heap, at, pc::kReaderBlockEnd - kStackReserve);
  return *reader;
}

}  // namespace quire
