#pragma once
// Read-only views of the two images, named after their fields and reading
// little-endian at the fixed offsets whatever the host's byte order.
#include <cstdint>
#include <string_view>

#include "base/fixed_string.h"
#include "publication/layout.h"

namespace quire::publication {

class PublicationRecord {
 public:
  PublicationRecord() = default;
  // Over the reader's own copy of the record, which it may change in three
  // places (the scheme counter, an out-of-range menu style, padded captions).
  explicit PublicationRecord(uint8_t* bytes) : bytes_(bytes) {}
  const uint8_t* Bytes() const { return bytes_; }

  uint8_t Byte(std::size_t at) const { return bytes_[at]; }
  uint16_t Word(std::size_t at) const {
    return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }
  // A string[k] field: its length byte (cut to the capacity) and characters.
  template <std::size_t K>
  FixedString<K> String(std::size_t at) const {
    FixedString<K> s;
    uint8_t n = bytes_[at] < K ? bytes_[at] : static_cast<uint8_t>(K);
    for (uint8_t i = 0; i < n; ++i) s.Append(bytes_[at + 1 + i]);
    return s;
  }

  uint8_t LeftMargin() const { return Byte(offset::kLeftMargin); }
  uint8_t DefaultScheme() const { return Byte(offset::kDefaultScheme); }
  // CustomColours: 0 bar, 1 text, 2 bold, 3 italic, 4 underline (bytes 3 to 7).
  uint8_t CustomColour(int role) const { return Byte(offset::kCustomBar + role); }
  uint8_t CustomBar() const { return Byte(offset::kCustomBar); }
  uint8_t CustomText() const { return Byte(offset::kCustomText); }
  uint8_t CustomBold() const { return Byte(offset::kCustomBold); }
  uint8_t CustomItalic() const { return Byte(offset::kCustomItalic); }
  uint8_t CustomUnderline() const { return Byte(offset::kCustomUnderline); }
  uint8_t MenuNormalAttr() const { return Byte(offset::kMenuNormalAttr); }
  uint8_t MenuHighlightAttr() const { return Byte(offset::kMenuHighlightAttr); }
  FixedString<kTitleCapacity> Title() const { return String<kTitleCapacity>(offset::kTitle); }
  uint8_t HeaderLineCount() const { return Byte(offset::kHeaderLineCount); }
  // 1-based, as in the record.
  FixedString<kHeaderCapacity> HeaderLine(int i) const {
    return String<kHeaderCapacity>(offset::kHeaderLines + 41 * (i - 1));
  }
  uint8_t MenuStyle() const { return Byte(offset::kMenuStyle); }
  uint8_t MenuCount() const { return Byte(offset::kMenuCount); }
  FixedString<kCaptionCapacity> MenuEntry(int i) const {
    return String<kCaptionCapacity>(offset::kMenuEntries + 41 * (i - 1));
  }
  uint16_t LineCount() const { return Word(offset::kLineCount); }
  // LineTable[i], 1-based: offset in TextBlock of line i's first byte.
  uint16_t LineTable(int i) const { return Word(offset::kLineTable + 2 * (i - 1)); }
  uint8_t SectionCount() const { return Byte(offset::kSectionCount); }
  // SectionTable[k], 1-based: the first line of section k.
  uint16_t SectionTable(int k) const { return Word(offset::kSectionTable + 2 * (k - 1)); }
  uint8_t PhraseCompression() const { return Byte(offset::kPhraseCompression); }
  uint8_t InfoLineCount() const { return Byte(offset::kInfoLineCount); }
  FixedString<kInfoCapacity> InfoLine(int i) const {
    return String<kInfoCapacity>(offset::kInfoText + 59 * (i - 1));
  }
  uint8_t OutputRights() const { return Byte(offset::kOutputRights); }
  uint8_t PageBreakChar() const { return Byte(offset::kPageBreakChar); }
  uint8_t MenuScreenFlag() const { return Byte(offset::kMenuScreenFlag); }
  uint8_t MenuScreenLineCount() const { return Byte(offset::kMenuScreenLineCount); }
  uint16_t OutputLineCap() const { return Word(offset::kOutputLineCap); }

  // The in-memory copy's three changes.
  void SetDefaultScheme(uint8_t scheme) { bytes_[offset::kDefaultScheme] = scheme; }
  void SetMenuStyle(uint8_t style) { bytes_[offset::kMenuStyle] = style; }
  void SetMenuEntry(int i, const FixedString<kCaptionCapacity>& caption) {
    uint8_t* at = bytes_ + offset::kMenuEntries + 41 * (i - 1);
    at[0] = static_cast<uint8_t>(caption.size());
    for (std::size_t k = 0; k < caption.size(); ++k) at[1 + k] = caption[k];
  }
  // The section menu's preparation of the captions: each cut of its trailing
  // blanks (the greatest length left is returned), or also filled up with
  // blanks to that length (returned too).
  uint8_t TrimMenuEntries() {
    std::size_t longest = 0;
    for (int i = 1; i <= MenuCount(); ++i) {
      auto caption = MenuEntry(i);
      std::size_t n = caption.size();
      while (n > 0 && caption[n - 1] == ' ') --n;
      caption.Resize(n);
      SetMenuEntry(i, caption);
      longest = n > longest ? n : longest;
    }
    return static_cast<uint8_t>(longest);
  }
  uint8_t PadMenuEntries() {
    const uint8_t width = TrimMenuEntries();
    for (int i = 1; i <= MenuCount(); ++i) {
      auto caption = MenuEntry(i);
      while (caption.size() < width) caption.Append(' ');
      SetMenuEntry(i, caption);
    }
    return width;
  }

 private:
  uint8_t* bytes_ = nullptr;
};

class TextBlock {
 public:
  TextBlock() = default;
  explicit TextBlock(const uint8_t* bytes) : bytes_(bytes) {}
  const uint8_t* Bytes() const { return bytes_; }
  // Reads past the block's end give a line end, so that no walk can leave it.
  uint8_t At(std::size_t at) const { return at < kTextSize ? bytes_[at] : kLineEnd; }

 private:
  const uint8_t* bytes_ = nullptr;
};

}  // namespace quire::publication
