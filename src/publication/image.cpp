/*
 * Finds the publication images in a file and checks the counts and tables of one. A trailer holds
 * a magic, one for a single image and one for several volumes, and the offset where the images
 * start; a file without a trailer must be exactly an image. ImageOffset and ImagesOffset need only
 * the file's size and its last bytes, while FindVolumes cuts the spans, which point into the
 * caller's buffer. ValidateImage takes one such span and returns the first fault.
 */
#include "publication/image.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "publication/publication_record.h"

namespace quire::publication {

namespace {

std::string Num(uint64_t value) {
  return std::to_string(value);
}

// The magic opens the trailer and the offset closes it, so this compares at kTrailerSize from the
// end. The size test comes first because a shorter file would put the pointer before its start.
bool EndsIn(std::span<const uint8_t> file, const char (&magic)[8]) {
  return file.size() >= kTrailerSize &&
         std::memcmp(file.data() + file.size() - kTrailerSize, magic, sizeof magic) == 0;
}

// Builds the number from the highest byte down, as it is stored low byte first: 00 01 and six zero
// bytes give 256. Callers must have found a magic first, which ensures that the 8 bytes exist.
uint64_t TrailerOffset(std::span<const uint8_t> file) {
  uint64_t offset = 0;
  const uint8_t* at = file.data() + file.size() - 8;
  for (int i = 7; i >= 0; --i) offset = offset << 8 | at[i];
  return offset;
}

// Each check below returns the fault it finds as one line, or nullopt.
using Fault = std::optional<std::string>;

Fault CheckLineTable(const PublicationRecord& record, std::span<const uint8_t> text) {
  // Menu screen lines share the table, so the sum is bounded, and before any entry is read.
  unsigned lines = record.LineCount() + record.MenuScreenLineCount();
  if (lines > kMaxLines)
    return "LineCount " + Num(record.LineCount()) + " + MenuScreenLineCount " +
           Num(record.MenuScreenLineCount()) + " = " + Num(lines) +
           " lines exceed the LineTable (" + Num(kMaxLines) + " entries)";
  // A line table that passes both checks below is told by its highest entry
  // alone; only a failing one is walked again for the first entry at fault.
  const uint8_t* table = record.Bytes() + offset::kLineTable;
  uint16_t highest = 0;
  for (unsigned i = 0; i < lines; ++i) {
    uint16_t word;
    if constexpr (std::endian::native == std::endian::little)
      std::memcpy(&word, table + 2 * i, 2);  // the table's own order: one load
    else
      word = record.LineTable(static_cast<int>(i + 1));
    highest = std::max(highest, word);
  }
  // A line has its final 13 exactly when some 13 stands at or after its start,
  // so the last 13 of the block answers for every line at once.
  const void* found = text.empty() ? nullptr : memrchr(text.data(), kLineEnd, text.size());
  std::size_t lastEnd =
      found == nullptr ? text.size()
                       : static_cast<std::size_t>(static_cast<const uint8_t*>(found) - text.data());
  // With the last 13 at 500, starts 0, 200 and 500 pass, 500 being an empty line; a start of 501
  // fails.
  if (lines == 0 || (highest < kTextSize && lastEnd != text.size() && highest <= lastEnd))
    return std::nullopt;
  // One of the two walks must meet the fault just detected. Starts beyond the block go first, so
  // such an entry is reported even when an earlier line lacks its final 13.
  for (unsigned i = 1; i <= lines; ++i) {
    uint16_t start = record.LineTable(static_cast<int>(i));
    if (start >= kTextSize)
      return "LineTable[" + Num(i) + "] = " + Num(start) + " lies beyond the text block (" +
             Num(kTextSize) + " bytes)";
  }
  for (unsigned i = 1; i <= lines; ++i) {
    uint16_t start = record.LineTable(static_cast<int>(i));
    if (lastEnd == text.size() || start > lastEnd)
      return "line " + Num(i) + " (LineTable[" + Num(i) + "] = " + Num(start) +
             ") has no final 13 inside the text block";
  }
  return std::nullopt;
}

Fault CheckCount(const char* field, unsigned value, std::size_t capacity) {
  if (value <= capacity) return std::nullopt;
  return std::string(field) + " = " + Num(value) + " is above its capacity " + Num(capacity);
}

// The length bytes of `count` string[capacity] fields from `at`, `stride` apart.
Fault CheckStrings(const PublicationRecord& record, const char* field, std::size_t at,
                   std::size_t stride, unsigned count, std::size_t capacity) {
  // Only strings in use are looked at; their first byte is the length. With a stride of 41, the
  // third one's length is at + 82.
  for (unsigned i = 1; i <= count; ++i) {
    uint8_t length = record.Byte(at + stride * (i - 1));
    if (length > capacity)
      return std::string(field) + "[" + Num(i) + "] has length " + Num(length) +
             ", above its capacity " + Num(capacity);
  }
  return std::nullopt;
}

Fault CheckCapacities(const PublicationRecord& r) {
  // The braces run all five checks before the loop starts, and the first fault in this order is
  // returned.
  for (Fault f : {CheckCount("SectionCount", r.SectionCount(), kMaxSections),
                  CheckCount("MenuCount", r.MenuCount(), kMaxMenuEntries),
                  CheckCount("InfoLineCount", r.InfoLineCount(), kMaxInfoLines),
                  CheckCount("HeaderLineCount", r.HeaderLineCount(), kMaxHeaderLines),
                  CheckCount("LeftMargin", r.LeftMargin(), kMaxLeftMargin)}) {
    if (f) return f;
  }
  if (r.Byte(offset::kTitle) > kTitleCapacity)
    return "Title has length " + Num(r.Byte(offset::kTitle)) + ", above its capacity " +
           Num(kTitleCapacity);
  // Comes after the counts, which bound how far these walks go into the record.
  for (Fault f :
       {CheckStrings(r, "HeaderLines", offset::kHeaderLines, 41, r.HeaderLineCount(),
                     kHeaderCapacity),
        CheckStrings(r, "MenuEntries", offset::kMenuEntries, 41, r.MenuCount(), kCaptionCapacity),
        CheckStrings(r, "InfoText", offset::kInfoText, 59, r.InfoLineCount(), kInfoCapacity)}) {
    if (f) return f;
  }
  return std::nullopt;
}

Fault CheckSections(const PublicationRecord& r) {
  if (r.MenuCount() > r.SectionCount())
    return "MenuCount " + Num(r.MenuCount()) + " is above SectionCount " + Num(r.SectionCount());
  // Starts must rise strictly from section to section: 1, 40, 40 fails at the third. The test k >
  // 1 below spares the first entry, which has no predecessor.
  for (int k = 1; k <= r.SectionCount(); ++k) {
    uint16_t first = r.SectionTable(k);
    std::string entry = "SectionTable[" + Num(k) + "] = " + Num(first);
    if (first == 0) return entry + " is not a line number";
    if (first > r.LineCount()) return entry + " lies beyond LineCount " + Num(r.LineCount());
    if (k > 1 && first <= r.SectionTable(k - 1))
      return entry + " does not follow SectionTable[" + Num(k - 1) +
             "] = " + Num(r.SectionTable(k - 1));
  }
  return std::nullopt;
}

}  // namespace

bool HasTrailer(std::span<const uint8_t> file) {
  return EndsIn(file, kTrailerMagic) || EndsIn(file, kVolumesTrailerMagic);
}

// fileSize is that of the whole file, while tail need hold only its last kTrailerSize bytes.
std::optional<uint64_t> ImageOffset(uint64_t fileSize, std::span<const uint8_t> tail) {
  // A book of volumes holds no one image, even where its size is an image's.
  if (EndsIn(tail, kVolumesTrailerMagic)) return std::nullopt;
  if (EndsIn(tail, kTrailerMagic)) {
    uint64_t offset = TrailerOffset(tail);
    // The image must fill the room between the offset and the trailer exactly.
    if (fileSize >= kTrailerSize + kImageSize && offset == fileSize - kTrailerSize - kImageSize)
      return offset;
    return std::nullopt;
  }
  if (fileSize == kImageSize) return 0;
  return std::nullopt;
}

std::optional<ImagesPlace> ImagesOffset(uint64_t fileSize, std::span<const uint8_t> tail) {
  if (!EndsIn(tail, kVolumesTrailerMagic)) {
    std::optional<uint64_t> offset = ImageOffset(fileSize, tail);
    if (!offset) return std::nullopt;
    return ImagesPlace{*offset, 1};
  }
  // Whole images from the offset up to the trailer, more than one and at most kMaxVolumes.
  uint64_t offset = TrailerOffset(tail);
  // The size test keeps the unsigned subtractions here and below from wrapping.
  if (fileSize < kTrailerSize || offset > fileSize - kTrailerSize) return std::nullopt;
  uint64_t room = fileSize - kTrailerSize - offset;
  // A room of three images gives a count of 3; one image alone is refused, since the other magic
  // covers that case.
  if (room % kImageSize != 0 || room / kImageSize < 2 || room / kImageSize > kMaxVolumes)
    return std::nullopt;
  return ImagesPlace{offset, static_cast<std::size_t>(room / kImageSize)};
}

// On failure error holds FindVolumes' message or the one set here; on success it is left as it
// was.
std::optional<std::span<const uint8_t>> FindImage(std::span<const uint8_t> file,
                                                  std::string& error) {
  auto volumes = FindVolumes(file, error);
  if (!volumes) return std::nullopt;
  if (volumes->size() > 1) {
    error = "the file is a book of " + Num(volumes->size()) + " volumes, not one image";
    return std::nullopt;
  }
  return volumes->front();
}

std::optional<std::vector<std::span<const uint8_t>>> FindVolumes(std::span<const uint8_t> file,
                                                                 std::string& error) {
  // last() must not be asked for more bytes than there are, hence the minimum.
  std::span<const uint8_t> tail = file.last(std::min(file.size(), kTrailerSize));
  if (std::optional<ImagesPlace> place = ImagesOffset(file.size(), tail)) {
    std::vector<std::span<const uint8_t>> images;
    for (std::size_t i = 0; i < place->count; ++i)
      images.push_back(
          file.subspan(static_cast<std::size_t>(place->offset) + i * kImageSize, kImageSize));
    return images;
  }
  // The offset was already refused; the trailer is read again only to word the message.
  if (EndsIn(file, kVolumesTrailerMagic)) {
    uint64_t offset = TrailerOffset(file);
    error = "the trailer places the first of its volumes at offset " + Num(offset) + ", but 2 to " +
            Num(kMaxVolumes) + " whole " + Num(kImageSize) +
            "-byte images from there do not end right before the trailer (file of " +
            Num(file.size()) + " bytes)";
    return std::nullopt;
  }
  if (EndsIn(file, kTrailerMagic)) {
    uint64_t offset = TrailerOffset(file);
    error = "the trailer places the image at offset " + Num(offset) + ", but a " + Num(kImageSize) +
            "-byte image there does not end right before the trailer (file of " + Num(file.size()) +
            " bytes)";
    return std::nullopt;
  }
  error = "the file is " + Num(file.size()) + " bytes: neither a " + Num(kImageSize) +
          "-byte image nor a bound book with a trailer";
  return std::nullopt;
}

std::optional<std::string> ValidateImage(std::span<const uint8_t> image) {
  // Everything below reads at fixed offsets, so the exact size has to be settled first.
  if (image.size() != kImageSize)
    return "image is " + Num(image.size()) + " bytes, not " + Num(kImageSize);
  // The view only reads; the cast serves its one constructor.
  PublicationRecord record(const_cast<uint8_t*>(image.data()));
  std::span<const uint8_t> text = image.subspan(kRecordSize, kTextSize);
  if (Fault f = CheckLineTable(record, text)) return f;
  if (Fault f = CheckCapacities(record)) return f;
  // Comes last because it reads the section table up to SectionCount, which CheckCapacities has
  // bounded by then.
  return CheckSections(record);
}

}  // namespace quire::publication
