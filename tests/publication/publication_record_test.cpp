/*
 * Checks that the record's accessors read and write the right bytes of an image. The read tests
 * fill the whole record with a pattern computed from each byte's position, then compare every
 * accessor in a table with what the pattern gives at a literal offset. Those literal numbers pin
 * the stored layout independently of the constants in the layout header. The setter test compares
 * the image before and after, and the last test covers reads past the text block.
 */
#include "publication/publication_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fixture_builder.h"

namespace quire::publication {
namespace {

using quire::testing::FixtureBuilder;

// Neighbouring bytes differ, so an accessor that reads one byte off is caught.
uint8_t Canary(std::size_t at) {
  // The pattern rises by 7 a byte and repeats after 256 bytes, so offset 1 holds 10 and offset 2
  // holds 17. Offsets a multiple of 256 apart look alike.
  return static_cast<uint8_t>(at * 7 + 3);
}

std::vector<uint8_t> CanaryRecord() {
  FixtureBuilder builder;
  // This overwrites the counts and lengths too, so the image is not a valid book. It serves for
  // reading fields, and Build must keep the raw bytes as set.
  for (std::size_t at = 0; at < kRecordSize; ++at) builder.SetByte(at, Canary(at));
  return builder.Build();
}

uint16_t CanaryWord(std::size_t at) {
  // The low byte comes first. At 2477 the pattern gives 190 and then 197, so LineCount must read
  // 190 + 197 * 256 = 50622.
  return static_cast<uint16_t>(Canary(at) | Canary(at + 1) << 8);
}

// The string[k] at `at` as the bytes say: length cut to k, then the characters.
std::string CanaryString(std::size_t at, std::size_t capacity) {
  // Title's length byte at offset 10 is 73, so the cut to 30 is really exercised. The accessor
  // must not read on into the next field.
  std::size_t n = std::min<std::size_t>(Canary(at), capacity);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(Canary(at + 1 + i)));
  return s;
}

// CustomColour counts from 0 and reads the same bytes as the named colours: index 0 is CustomBar
// at 3 and index 4 is CustomUnderline at 7.
TEST(PublicationRecord, ByteFieldsReadTheirOffsets) {
  std::vector<uint8_t> image = CanaryRecord();
  PublicationRecord r(image.data());
  struct Field {
    const char* name;
    std::size_t at;
    std::function<unsigned()> read;
  } fields[] = {
      {"LeftMargin", 1, [&] { return r.LeftMargin(); }},
      {"DefaultScheme", 2, [&] { return r.DefaultScheme(); }},
      {"CustomBar", 3, [&] { return r.CustomBar(); }},
      {"CustomText", 4, [&] { return r.CustomText(); }},
      {"CustomBold", 5, [&] { return r.CustomBold(); }},
      {"CustomItalic", 6, [&] { return r.CustomItalic(); }},
      {"CustomUnderline", 7, [&] { return r.CustomUnderline(); }},
      {"CustomColour(0)", 3, [&] { return r.CustomColour(0); }},
      {"CustomColour(4)", 7, [&] { return r.CustomColour(4); }},
      {"MenuNormalAttr", 8, [&] { return r.MenuNormalAttr(); }},
      {"MenuHighlightAttr", 9, [&] { return r.MenuHighlightAttr(); }},
      {"HeaderLineCount", 41, [&] { return r.HeaderLineCount(); }},
      {"MenuStyle", 165, [&] { return r.MenuStyle(); }},
      {"MenuCount", 166, [&] { return r.MenuCount(); }},
      {"SectionCount", 36079, [&] { return r.SectionCount(); }},
      {"PhraseCompression", 36360, [&] { return r.PhraseCompression(); }},
      {"InfoLineCount", 36361, [&] { return r.InfoLineCount(); }},
      {"OutputRights", 36952, [&] { return r.OutputRights(); }},
      {"PageBreakChar", 36953, [&] { return r.PageBreakChar(); }},
      {"MenuScreenFlag", 36954, [&] { return r.MenuScreenFlag(); }},
      {"MenuScreenLineCount", 36955, [&] { return r.MenuScreenLineCount(); }},
  };
  for (const Field& f : fields) EXPECT_EQ(f.read(), Canary(f.at)) << f.name;
}

// Table indexes count from 1, so entry i lies 2 * (i - 1) bytes into its table. Testing the last
// entry also checks the fit with the next field: LineTable(16800) takes 36077 and 36078, right
// before SectionCount at 36079.
TEST(PublicationRecord, WordFieldsReadLittleEndianAtTheirOffsets) {
  std::vector<uint8_t> image = CanaryRecord();
  PublicationRecord r(image.data());
  struct Field {
    const char* name;
    std::size_t at;
    std::function<unsigned()> read;
  } fields[] = {
      {"LineCount", 2477, [&] { return r.LineCount(); }},
      {"LineTable[1]", 2479, [&] { return r.LineTable(1); }},
      {"LineTable[2]", 2481, [&] { return r.LineTable(2); }},
      {"LineTable[16800]", 2479 + 2 * 16799, [&] { return r.LineTable(16800); }},
      {"SectionTable[1]", 36080, [&] { return r.SectionTable(1); }},
      {"SectionTable[140]", 36080 + 2 * 139, [&] { return r.SectionTable(140); }},
      {"OutputLineCap", 36956, [&] { return r.OutputLineCap(); }},
  };
  for (const Field& f : fields) EXPECT_EQ(f.read(), CanaryWord(f.at)) << f.name;
}

TEST(PublicationRecord, StringFieldsReadTheirOffsetsAndCapacities) {
  std::vector<uint8_t> image = CanaryRecord();
  PublicationRecord r(image.data());
  struct Field {
    const char* name;
    std::size_t at, capacity;
    std::function<std::string()> read;
  } fields[] = {
      {"Title", 10, 30, [&] { return std::string(r.Title().view()); }},
      {"HeaderLine(1)", 42, 40, [&] { return std::string(r.HeaderLine(1).view()); }},
      {"HeaderLine(3)", 42 + 82, 40, [&] { return std::string(r.HeaderLine(3).view()); }},
      {"MenuEntry(1)", 167, 40, [&] { return std::string(r.MenuEntry(1).view()); }},
      {"MenuEntry(2)", 208, 40, [&] { return std::string(r.MenuEntry(2).view()); }},
      {"MenuEntry(56)", 167 + 41 * 55, 40, [&] { return std::string(r.MenuEntry(56).view()); }},
      {"InfoLine(1)", 36362, 58, [&] { return std::string(r.InfoLine(1).view()); }},
      {"InfoLine(10)", 36362 + 59 * 9, 58, [&] { return std::string(r.InfoLine(10).view()); }},
  };
  for (const Field& f : fields) EXPECT_EQ(f.read(), CanaryString(f.at, f.capacity)) << f.name;
}

TEST(PublicationRecord, ShortStringsReadOnlyTheirLength) {
  std::vector<uint8_t> image =
      FixtureBuilder().Title("Book").MenuEntry("One").MenuEntry("Two").InfoLine("i").Build();
  PublicationRecord r(image.data());
  EXPECT_EQ(r.Title(), std::string_view("Book"));
  EXPECT_EQ(r.MenuEntry(2), std::string_view("Two"));
  EXPECT_EQ(r.InfoLine(1), std::string_view("i"));
  // No header line was added, so its length byte is 0 and the result is empty.
  EXPECT_EQ(r.HeaderLine(1), std::string_view(""));
}

// The in-memory copy changes in its three places, and nowhere else.
TEST(PublicationRecord, SettersChangeOnlyTheirField) {
  std::vector<uint8_t> image = CanaryRecord();
  std::vector<uint8_t> before = image;
  PublicationRecord r(image.data());
  r.SetDefaultScheme(17);
  r.SetMenuStyle(2);
  // Entry 2 starts at 208: the length 3 goes there and the characters to 209 to 211. The rest of
  // the entry, up to 248, must keep its old bytes.
  r.SetMenuEntry(2, FixedString<40>("abc"));
  EXPECT_EQ(r.DefaultScheme(), 17);
  EXPECT_EQ(r.MenuStyle(), 2);
  EXPECT_EQ(r.MenuEntry(2), std::string_view("abc"));
  // The loop covers the whole image, so a stray write into the text block would show as well.
  for (std::size_t at = 0; at < image.size(); ++at) {
    bool field = at == 2 || at == 165 || (at >= 208 && at <= 211);
    if (!field) {
      EXPECT_EQ(image[at], before[at]) << "offset " << at;
    }
  }
}

TEST(TextBlock, ReadsBeyondTheBlockAreLineEnds) {
  std::vector<uint8_t> block(kTextSize, 'x');
  TextBlock text(block.data());
  EXPECT_EQ(text.At(kTextSize - 1), 'x');
  EXPECT_EQ(text.At(kTextSize), kLineEnd);
  // The position 70000 does not fit in 16 bits. Cut to 16 bits it would be 4464, inside the block,
  // and would return 'x' instead of a line end.
  EXPECT_EQ(text.At(70000), kLineEnd);
}

}  // namespace
}  // namespace quire::publication
