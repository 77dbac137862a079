#pragma once
// A publication as its source describes it, before it is laid out into the
// two images: the record's settings and the lines, each with the place in
// the source it came from so that every fault can be reported there.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bind/run_encoder.h"
#include "bind/transliteration.h"

namespace quire::bind {

// 1-based line and column (in characters) of the source file.
struct Location {
  int line = 0;
  int column = 0;
};

// A count as messages write it, with thousands separators (9,834).
std::string Thousands(std::size_t n);

// The characters of one bind that had no code page 437 form and were
// transliterated or replaced: counted, so that one warning sums them up
// instead of one line for each.
class CharacterTally {
 public:
  // `at` is where the character stands; only the first one's is kept.
  void Count(char32_t c, Location at);
  // Some letters were replaced by their codes: the transliteration library is missing.
  void NoteMissingLibrary() { missingLibrary_ = true; }
  std::size_t Total() const { return total_; }
  // The summary warnings (without "warning: "), at the first character's place.
  std::vector<std::string> Summary() const;
  Location First() const { return first_; }

 private:
  std::map<char32_t, std::size_t> counts_;
  std::map<char32_t, std::size_t> order_;  // first appearance, for ties
  std::size_t total_ = 0;
  Location first_;
  bool missingLibrary_ = false;
};

// Faults and warnings in compiler form, "file:line:column: message", listed
// in the order of their places in the source (a fault found late, such as an
// unclosed block, still comes out where it is).
class Diagnostics {
 public:
  explicit Diagnostics(std::string file) : file_(std::move(file)) {}
  void Error(Location at, const std::string& message);
  // Something that binds but will surprise the reader; "warning: " is added.
  void Warning(Location at, const std::string& message);
  bool HasErrors() const { return errors_ > 0; }
  bool HasWarnings() const { return entries_.size() > errors_; }
  // The faults only, in source order.
  std::vector<std::string> Messages() const;
  // The warnings only, in source order.
  std::vector<std::string> Warnings() const;
  // Faults and warnings together, in source order.
  std::vector<std::string> All() const;
  // The same, but of the warnings that read alike but for their numbers and
  // quoted words only the first `perKind` (faults all), then one line that
  // counts the rest: a document written for other tools may earn hundreds.
  std::vector<std::string> Brief(std::size_t perKind) const;
  const std::string& File() const { return file_; }
  CharacterTally& Characters() { return characters_; }
  // The tally's summary, added as warnings (once, when the source is read).
  void SumUpCharacters();

 private:
  struct Entry {
    Location at;
    bool warning = false;
    std::string text;
  };
  std::vector<std::string> Listed(bool errors, bool warnings) const;
  std::string file_;
  std::vector<Entry> entries_;
  std::size_t errors_ = 0;
  CharacterTally characters_;
};

enum class LineKind { kText, kPlainDrawing, kColourDrawing };

struct SourceLine {
  LineKind kind = LineKind::kText;
  // Text lines: the code page 437 bytes as written (formatting bytes
  // included, 9 for a tab), and the source column of each.
  std::vector<uint8_t> text;
  std::vector<int> columns;
  // Drawing rows: the cells (attributes are ignored in plain drawings).
  std::vector<Cell> cells;
  Location at;
};

struct SourceSection {
  uint32_t firstLine = 0;  // 1-based line of the publication
  // The heading level it was made from (1 the highest); a source too big for
  // one image is split into volumes at the highest levels that make them fit.
  int level = 1;
  bool hasCaption = false;
  std::vector<uint8_t> caption;
  Location at;
};

struct PublicationSource {
  std::vector<uint8_t> title;
  uint8_t leftMargin = 0;
  uint8_t defaultScheme = 0;
  // Scheme 1 in record order: bar, text, bold, italic, underline.
  std::array<uint8_t, 5> customColours = {0x70, 0x07, 0x0E, 0x0A, 0x0F};
  uint8_t menuNormalAttr = 0x1F;
  uint8_t menuHighlightAttr = 0x30;
  uint8_t menuStyle = 1;
  std::vector<std::vector<uint8_t>> headerLines;
  std::vector<std::vector<uint8_t>> infoLines;
  std::vector<SourceSection> sections;
  uint8_t outputRights = 2;
  uint16_t outputLineCap = 0;
  uint8_t pageBreakChar = 0xFF;
  bool compression = true;
  // How characters without a code page 437 form were read, at the end of the
  // settings (a Markdown body is read as its front matter says).
  CharacterMode characters = CharacterMode::kStrict;
  uint8_t menuScreenFlag = 0;
  std::vector<SourceLine> lines;
  std::vector<SourceLine> menuScreen;
  Location end;  // the place after the last source line
};

}  // namespace quire::bind
