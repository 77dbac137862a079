/*
 * Fixes the sizes, capacities and byte offsets by which PublicationRecord and TextBlock read an
 * image: 36960 record bytes followed by 64512 text bytes, 101472 in all. The offsets are plain
 * numbers, not derived from the capacities, so changing a capacity also means moving the offsets
 * of the fields behind it. The byte values and the two tests at the end classify what stands in
 * the text block.
 */
#pragma once
// Byte layout of the two images that carry a publication.
#include <cstddef>
#include <cstdint>

namespace quire::publication {

inline constexpr std::size_t kRecordSize = 36960;
// Below 65536, so the 16-bit words of the line table can reach each byte of the text.
inline constexpr std::size_t kTextSize = 64512;
inline constexpr std::size_t kImageSize = kRecordSize + kTextSize;  // a .qpub file

inline constexpr std::size_t kMaxLines = 16800;
inline constexpr std::size_t kMaxSections = 140;
inline constexpr std::size_t kMaxMenuEntries = 56;
inline constexpr std::size_t kMaxInfoLines = 10;
inline constexpr std::size_t kMaxHeaderLines = 3;
// Counts characters only. The stored string has a length byte in front, so the title at 10 takes
// 31 bytes and ends right before offset 41.
inline constexpr std::size_t kTitleCapacity = 30;
inline constexpr std::size_t kCaptionCapacity = 40;
inline constexpr std::size_t kHeaderCapacity = 40;
inline constexpr std::size_t kInfoCapacity = 58;
inline constexpr std::size_t kMaxLeftMargin = 80;
// A source too big for one image is bound as a book of volumes, each a whole image.
inline constexpr std::size_t kMaxVolumes = 64;

// PublicationRecord offsets.
namespace offset {
inline constexpr std::size_t kLeftMargin = 1;
inline constexpr std::size_t kDefaultScheme = 2;
inline constexpr std::size_t kCustomBar = 3;
inline constexpr std::size_t kCustomText = 4;
inline constexpr std::size_t kCustomBold = 5;
inline constexpr std::size_t kCustomItalic = 6;
inline constexpr std::size_t kCustomUnderline = 7;
inline constexpr std::size_t kMenuNormalAttr = 8;
inline constexpr std::size_t kMenuHighlightAttr = 9;
inline constexpr std::size_t kTitle = 10;
inline constexpr std::size_t kHeaderLineCount = 41;
inline constexpr std::size_t kHeaderLines = 42;  // 3 x string[40]
inline constexpr std::size_t kMenuStyle = 165;
inline constexpr std::size_t kMenuCount = 166;
inline constexpr std::size_t kMenuEntries = 167;  // 56 x string[40]
inline constexpr std::size_t kLineCount = 2477;
// Two bytes for each of kMaxLines: 2479 + 33600 = 36079, where the section count stands.
inline constexpr std::size_t kLineTable = 2479;  // 16,800 words
inline constexpr std::size_t kSectionCount = 36079;
inline constexpr std::size_t kSectionTable = 36080;  // 140 words
inline constexpr std::size_t kPhraseCompression = 36360;
inline constexpr std::size_t kInfoLineCount = 36361;
inline constexpr std::size_t kInfoText = 36362;  // 10 x string[58]
inline constexpr std::size_t kOutputRights = 36952;
inline constexpr std::size_t kPageBreakChar = 36953;
inline constexpr std::size_t kMenuScreenFlag = 36954;
inline constexpr std::size_t kMenuScreenLineCount = 36955;
inline constexpr std::size_t kOutputLineCap = 36956;
}  // namespace offset

inline constexpr uint8_t kLineEnd = 13;
inline constexpr uint8_t kRunLineWithAttributes = 27;
inline constexpr uint8_t kRunLineWithoutAttributes = 0;
inline constexpr uint8_t kUncompressedMarker = 1;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kFormFeed = 12;

// Formatting bytes of text lines.
inline constexpr uint8_t kUnderlineOn = 3, kUnderlineOff = 4, kBoldOff = 5, kBoldOn = 6,
                         kItalicOn = 16, kItalicOff = 17;
// The literals repeat the six constants above; a new formatting byte has to be added in both
// places.
inline constexpr bool IsControlByte(uint8_t c) {
  return c == 3 || c == 4 || c == 5 || c == 6 || c == 16 || c == 17;
}
// 128 codes: 127 is one of them, 255 is not.
inline constexpr bool IsPhraseCode(uint8_t c) {
  return c >= 127 && c <= 254;
}

}  // namespace quire::publication
