#pragma once
// Binding a source held in a string, and reading the result back through the
// reader's own views and decoder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bind/binder.h"
#include "bind/dump.h"
#include "bind/source_parser.h"
#include "publication/layout.h"
#include "publication/line_decoding.h"
#include "publication/publication_record.h"

namespace quire::bind::testing {

struct BindOutcome {
  std::optional<BoundImage> bound;
  std::vector<std::string> messages;  // the faults
  std::vector<std::string> warnings;
};

inline BindOutcome BindText(const std::string& source, const std::filesystem::path& base =
                                                           std::filesystem::temp_directory_path()) {
  Diagnostics diagnostics("t.qsrc");
  BindOutcome outcome;
  outcome.bound = BindSource(source, base / "t.qsrc", SourceFormat::kSource, diagnostics);
  outcome.messages = diagnostics.Messages();
  outcome.warnings = diagnostics.Warnings();
  return outcome;
}

// The same for a Markdown source; `messages` holds its warnings too.
inline BindOutcome BindMarkdown(const std::string& source, ParseOptions options = {},
                                const std::string& name = "t.md") {
  Diagnostics diagnostics(name);
  BindOutcome outcome;
  outcome.bound = BindSource(source, std::filesystem::temp_directory_path() / name,
                             SourceFormat::kMarkdown, diagnostics, options);
  outcome.messages = diagnostics.All();
  outcome.warnings = diagnostics.Warnings();
  return outcome;
}

// Every volume of a bound book: its volumes, or the one image.
inline std::vector<std::vector<uint8_t>> VolumesOf(const BoundImage& bound) {
  return bound.volumes.empty() ? std::vector<std::vector<uint8_t>>{bound.image} : bound.volumes;
}

// The text of every line as the dump lists it (formatting bytes as markup),
// with "draw " before a plain drawing row.
inline std::vector<std::string> DumpedLines(const std::vector<uint8_t>& image) {
  std::vector<std::string> lines;
  std::string dump = DumpImage(image);
  std::size_t start = dump.find("\nLines");
  while ((start = dump.find('\n', start)) != std::string::npos) {
    std::size_t end = dump.find('\n', start + 1);
    std::string row = dump.substr(start + 1, end == std::string::npos ? end : end - start - 1);
    start = end;
    std::size_t open = row.find('|');
    if (row.empty() || row[0] != ' ' || open == std::string::npos || open > 30) continue;
    std::string text = row.substr(open + 1, row.size() - open - 2);
    lines.push_back(row.find(" draw ") != std::string::npos ? "draw " + text : text);
  }
  return lines;
}

// A bound image opened as the reader opens it; `all` makes LineCount cover
// the menu-screen lines too, so that they decode.
struct Opened {
  std::vector<uint8_t> image;
  publication::Publication pub;

  explicit Opened(std::vector<uint8_t> bytes, bool all = false) : image(std::move(bytes)) {
    pub.record = publication::PublicationRecord(image.data());
    pub.text = publication::TextBlock(image.data() + publication::kRecordSize);
    if (all) {
      unsigned total = pub.record.LineCount() + pub.record.MenuScreenLineCount();
      image[publication::offset::kLineCount] = static_cast<uint8_t>(total & 0xFF);
      image[publication::offset::kLineCount + 1] = static_cast<uint8_t>(total >> 8);
    }
  }
  const publication::PublicationRecord& Record() const { return pub.record; }
  std::string Decode(uint16_t line, bool keepControls = true) {
    String255 s;
    publication::DecodeLine(pub, line, s, keepControls);
    return std::string(s.view());
  }
  // The stored bytes of a line, without its 13.
  std::string Stored(uint16_t line) const {
    std::string s;
    for (uint32_t at = pub.record.LineTable(line); pub.text.At(at) != publication::kLineEnd; ++at)
      s.push_back(static_cast<char>(pub.text.At(at)));
    return s;
  }
};

// A string of code page 437 bytes.
inline std::string Cp(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace quire::bind::testing
