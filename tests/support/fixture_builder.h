#pragma once
// Builds publication images field by field, so a test makes the publication
// it needs in a few lines. Lines are given as their stored bytes, without the
// final 13, which the builder appends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire::testing {

class FixtureBuilder {
 public:
  FixtureBuilder();

  FixtureBuilder& Title(std::string_view title);
  FixtureBuilder& LeftMargin(uint8_t margin);
  FixtureBuilder& DefaultScheme(uint8_t scheme);
  FixtureBuilder& CustomColours(uint8_t bar, uint8_t text, uint8_t bold, uint8_t italic,
                                uint8_t underline);
  FixtureBuilder& MenuColours(uint8_t normal, uint8_t highlight);
  FixtureBuilder& MenuStyle(uint8_t style);
  FixtureBuilder& HeaderLine(std::string_view text);
  FixtureBuilder& MenuEntry(std::string_view caption);
  FixtureBuilder& Section(uint16_t firstLine);
  FixtureBuilder& InfoLine(std::string_view text);
  FixtureBuilder& Compression(bool on);
  FixtureBuilder& OutputRights(uint8_t rights, uint16_t lineCap = 0);
  FixtureBuilder& PageBreakChar(uint8_t c);
  FixtureBuilder& MenuScreenFlag(uint8_t flag);

  // A publication line, stored as given.
  FixtureBuilder& Line(std::string_view bytes);
  // `count` lines "Line 1", "Line 2", ... (or `prefix` + number).
  FixtureBuilder& NumberedLines(int count, std::string_view prefix = "Line ");
  // A line of the publisher's menu screen, stored after the publication's lines.
  FixtureBuilder& MenuScreenLine(std::string_view bytes);

  // Overrides applied last, for damaged or unusual images.
  FixtureBuilder& SetByte(std::size_t offset, uint8_t value);
  FixtureBuilder& SetWord(std::size_t offset, uint16_t value);
  FixtureBuilder& LineCountOverride(uint16_t count);

  // The 101,472-byte image.
  std::vector<uint8_t> Build() const;

 private:
  std::vector<uint8_t> record_;
  std::vector<std::string> lines_;
  std::vector<std::string> menuScreen_;
  std::vector<std::pair<std::size_t, uint8_t>> overrides_;
  int headerLines_ = 0, menuEntries_ = 0, sections_ = 0, infoLines_ = 0;
  bool lineCountOverridden_ = false;
  uint16_t lineCount_ = 0;
};

// Bytes of a std::string as a line (for lines holding bytes such as 0 or 27).
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace quire::testing
