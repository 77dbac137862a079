/*
 * Turns chained setter calls into the bytes of a publication image. Setters for single fields and
 * tables write straight into a record buffer, while text lines, menu-screen lines and overrides
 * only queue up. Build() copies the record to the front of a larger image, lays the queued lines
 * out behind it with their line table and counts, and applies the overrides last. It changes
 * nothing in the builder, so one builder can be built, extended and built again.
 */
#include "support/fixture_builder.h"

#include <stdexcept>
#include <string>

#include "publication/layout.h"

namespace quire::testing {

namespace pl = quire::publication;
namespace off = quire::publication::offset;

namespace {
// Stores a length byte and then the characters, so a field takes capacity + 1 bytes: "Book"
// becomes 4, 'B', 'o', 'o', 'k'. Bytes behind a shorter text keep what they held, and only the
// length byte tells where the text ends.
void PutString(std::vector<uint8_t>& record, std::size_t at, std::size_t capacity,
               std::string_view text) {
  if (text.size() > capacity) throw std::invalid_argument("fixture string too long");
  record[at] = static_cast<uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) record[at + 1 + i] = static_cast<uint8_t>(text[i]);
}

// One more entry of a fixed table would overwrite the next field; damaged
// counts are made with SetByte instead.
void CheckRoom(int used, std::size_t capacity, const char* what) {
  // `used` is the count before the new entry is added: with room for 3, the third call passes with
  // 2 and the fourth throws with 3.
  if (static_cast<std::size_t>(used) >= capacity)
    throw std::length_error(std::string("fixture has no room for another ") + what);
}
}  // namespace

// Fields that no setter touches stay zero in the image, except the page-break character, which
// starts as FFh.
FixtureBuilder::FixtureBuilder() : record_(pl::kRecordSize, 0) {
  record_[off::kPageBreakChar] = 0xFF;
}

FixtureBuilder& FixtureBuilder::Title(std::string_view title) {
  PutString(record_, off::kTitle, pl::kTitleCapacity, title);
  return *this;
}
FixtureBuilder& FixtureBuilder::LeftMargin(uint8_t margin) {
  record_[off::kLeftMargin] = margin;
  return *this;
}
FixtureBuilder& FixtureBuilder::DefaultScheme(uint8_t scheme) {
  record_[off::kDefaultScheme] = scheme;
  return *this;
}
FixtureBuilder& FixtureBuilder::CustomColours(uint8_t bar, uint8_t text, uint8_t bold,
                                              uint8_t italic, uint8_t underline) {
  record_[off::kCustomBar] = bar;
  record_[off::kCustomText] = text;
  record_[off::kCustomBold] = bold;
  record_[off::kCustomItalic] = italic;
  record_[off::kCustomUnderline] = underline;
  return *this;
}
FixtureBuilder& FixtureBuilder::MenuColours(uint8_t normal, uint8_t highlight) {
  record_[off::kMenuNormalAttr] = normal;
  record_[off::kMenuHighlightAttr] = highlight;
  return *this;
}
FixtureBuilder& FixtureBuilder::MenuStyle(uint8_t style) {
  record_[off::kMenuStyle] = style;
  return *this;
}
FixtureBuilder& FixtureBuilder::HeaderLine(std::string_view text) {
  CheckRoom(headerLines_, pl::kMaxHeaderLines, "header line");
  // Entries lie 41 bytes apart, so the third starts 82 bytes into the table. A text that is too
  // long throws here, before the count is raised, and leaves the builder as it was.
  PutString(record_, off::kHeaderLines + 41 * headerLines_, pl::kHeaderCapacity, text);
  record_[off::kHeaderLineCount] = static_cast<uint8_t>(++headerLines_);
  return *this;
}
FixtureBuilder& FixtureBuilder::MenuEntry(std::string_view caption) {
  CheckRoom(menuEntries_, pl::kMaxMenuEntries, "menu entry");
  PutString(record_, off::kMenuEntries + 41 * menuEntries_, pl::kCaptionCapacity, caption);
  record_[off::kMenuCount] = static_cast<uint8_t>(++menuEntries_);
  return *this;
}
FixtureBuilder& FixtureBuilder::Section(uint16_t firstLine) {
  CheckRoom(sections_, pl::kMaxSections, "section");
  std::size_t at = off::kSectionTable + 2 * static_cast<std::size_t>(sections_);
  record_[at] = static_cast<uint8_t>(firstLine);
  record_[at + 1] = static_cast<uint8_t>(firstLine >> 8);
  record_[off::kSectionCount] = static_cast<uint8_t>(++sections_);
  return *this;
}
FixtureBuilder& FixtureBuilder::InfoLine(std::string_view text) {
  CheckRoom(infoLines_, pl::kMaxInfoLines, "info line");
  PutString(record_, off::kInfoText + 59 * infoLines_, pl::kInfoCapacity, text);
  record_[off::kInfoLineCount] = static_cast<uint8_t>(++infoLines_);
  return *this;
}
FixtureBuilder& FixtureBuilder::Compression(bool on) {
  record_[off::kPhraseCompression] = on ? 1 : 0;
  return *this;
}
FixtureBuilder& FixtureBuilder::OutputRights(uint8_t rights, uint16_t lineCap) {
  record_[off::kOutputRights] = rights;
  record_[off::kOutputLineCap] = static_cast<uint8_t>(lineCap);
  record_[off::kOutputLineCap + 1] = static_cast<uint8_t>(lineCap >> 8);
  return *this;
}
FixtureBuilder& FixtureBuilder::PageBreakChar(uint8_t c) {
  record_[off::kPageBreakChar] = c;
  return *this;
}
FixtureBuilder& FixtureBuilder::MenuScreenFlag(uint8_t flag) {
  record_[off::kMenuScreenFlag] = flag;
  return *this;
}
FixtureBuilder& FixtureBuilder::Line(std::string_view bytes) {
  lines_.emplace_back(bytes);
  return *this;
}
FixtureBuilder& FixtureBuilder::NumberedLines(int count, std::string_view prefix) {
  int first = static_cast<int>(lines_.size()) + 1;
  for (int i = 0; i < count; ++i) lines_.push_back(std::string(prefix) + std::to_string(first + i));
  return *this;
}
FixtureBuilder& FixtureBuilder::MenuScreenLine(std::string_view bytes) {
  menuScreen_.emplace_back(bytes);
  return *this;
}
FixtureBuilder& FixtureBuilder::SetByte(std::size_t offset, uint8_t value) {
  // Only queued here, so a setter called later cannot undo it. Of two overrides for the same
  // offset, the later one wins.
  overrides_.emplace_back(offset, value);
  return *this;
}
FixtureBuilder& FixtureBuilder::SetWord(std::size_t offset, uint16_t value) {
  overrides_.emplace_back(offset, static_cast<uint8_t>(value));
  overrides_.emplace_back(offset + 1, static_cast<uint8_t>(value >> 8));
  return *this;
}
FixtureBuilder& FixtureBuilder::LineCountOverride(uint16_t count) {
  // Changes only the count written to the image; the lines themselves and their table entries are
  // still stored in full.
  lineCountOverridden_ = true;
  lineCount_ = count;
  return *this;
}

std::vector<uint8_t> FixtureBuilder::Build() const {
  std::vector<uint8_t> image(record_);
  image.resize(pl::kImageSize, 0);
  // `used` is the next free byte counted from the start of the text area, and `index` the next
  // entry in the line table. Both run on across the two loops below.
  std::size_t textAt = pl::kRecordSize, used = 0, index = 0;
  auto store = [&](const std::string& line) {
    // The extra byte is for the line's end mark. Checking before any write keeps both the table
    // and the text inside their areas.
    if (index >= pl::kMaxLines || used + line.size() + 1 > pl::kTextSize)
      throw std::length_error("fixture text too large");
    // Each two-byte entry holds the line's start relative to the text area: the lines "ab" and "c"
    // get 0 and 3, as "ab" takes two bytes and its end mark.
    std::size_t entry = pl::offset::kLineTable + 2 * index++;
    image[entry] = static_cast<uint8_t>(used);
    image[entry + 1] = static_cast<uint8_t>(used >> 8);
    for (char c : line) image[textAt + used++] = static_cast<uint8_t>(c);
    image[textAt + used++] = pl::kLineEnd;
  };
  for (const auto& line : lines_) store(line);
  for (const auto& line : menuScreen_) store(line);
  // Menu-screen lines are left out of this count although they share the line table; they have a
  // count of their own below.
  uint16_t count = lineCountOverridden_ ? lineCount_ : static_cast<uint16_t>(lines_.size());
  image[off::kLineCount] = static_cast<uint8_t>(count);
  image[off::kLineCount + 1] = static_cast<uint8_t>(count >> 8);
  // That count is a single byte, so 256 lines would be stored as 0.
  if (menuScreen_.size() > 255) throw std::length_error("fixture has too many menu-screen lines");
  image[off::kMenuScreenLineCount] = static_cast<uint8_t>(menuScreen_.size());
  // This has to come after the counts and the line table, or they would overwrite the overridden
  // bytes. Offsets count from the start of the image and must lie inside it.
  for (auto [at, value] : overrides_) image[at] = value;
  return image;
}

}  // namespace quire::testing
