#pragma once
// A publication as its source describes it, before it is laid out into the
// two images: the record's settings and the lines, each with the place in
// the source it came from so that every fault can be reported there.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bind/run_encoder.h"

namespace quire::bind {

// 1-based line and column (in characters) of the source file.
struct Location {
  int line = 0;
  int column = 0;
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
  const std::string& File() const { return file_; }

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
  uint8_t menuScreenFlag = 0;
  std::vector<SourceLine> lines;
  std::vector<SourceLine> menuScreen;
  Location end;  // the place after the last source line
};

}  // namespace quire::bind
