#include "bind/markdown_limits.h"

#include <algorithm>
#include <vector>

#include "bind/output_file.h"
#include "bind/source.h"

namespace quire::bind {

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A line without the marks of the block quotes and the indentation it stands in.
std::string_view Inner(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t>");
  return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

bool Blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

bool Fence(std::string_view inner) {
  return inner.substr(0, 3) == "```" || inner.substr(0, 3) == "~~~";
}

// A table's delimiter row (|---|:-:|), and the number of its columns.
std::size_t DelimiterColumns(std::string_view inner) {
  if (inner.find('|') == std::string_view::npos) return 0;
  if (inner.find_first_not_of("|-: \t\r") != std::string_view::npos) return 0;
  std::size_t columns = 0;
  for (std::size_t i = 0; i < inner.size(); ++i)
    columns += inner[i] == '-' && (i == 0 || inner[i - 1] != '-');
  return columns;
}

// Where the quote and list markers at the start of a line (">", "- ", "1. ")
// open more than kMaxNesting levels: the byte range of those past it, and
// where the first of them stands.
struct Markers {
  std::size_t from = 0, to = 0, first = 0;
};
Markers DeepMarkers(std::string_view line) {
  std::size_t at = 0, levels = 0, from = 0, first = 0;
  for (;;) {
    std::size_t start = at;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t marker = at;
    if (at < line.size() && line[at] == '>') {
      ++at;
    } else if (at < line.size() && (line[at] == '-' || line[at] == '*' || line[at] == '+')) {
      ++at;
    } else {
      while (at < line.size() && at - marker < 9 && line[at] >= '0' && line[at] <= '9') ++at;
      if (at == marker || at >= line.size() || (line[at] != '.' && line[at] != ')')) {
        at = start;
        break;
      }
      ++at;
    }
    // A list marker stands before a blank or at the end of the line.
    if (line[marker] != '>' && at < line.size() && line[at] != ' ' && line[at] != '\t') {
      at = start;
      break;
    }
    if (++levels == static_cast<std::size_t>(kMaxNesting) + 1) {
      from = start;
      first = marker;
    }
  }
  if (levels <= static_cast<std::size_t>(kMaxNesting)) return {at, at, at};
  return {from, at, first};
}

// Whether a line (without its quote marks) begins with a list item's marker.
bool ListMarker(std::string_view inner) {
  std::size_t at = 0;
  if (!inner.empty() && (inner[0] == '-' || inner[0] == '*' || inner[0] == '+')) {
    at = 1;
  } else {
    while (at < inner.size() && at < 9 && inner[at] >= '0' && inner[at] <= '9') ++at;
    if (at == 0 || at >= inner.size() || (inner[at] != '.' && inner[at] != ')')) return false;
    ++at;
  }
  return at == inner.size() || inner[at] == ' ' || inner[at] == '\t';
}

// The column of byte `at`, counted in characters as an editor shows them.
int ColumnOf(std::string_view line, std::size_t at) {
  int column = 1;
  for (std::size_t i = 0; i < at && i < line.size(); ++i)
    column += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
  return column;
}

// One warning for all the places of a kind, at the first, with their number.
struct Noted {
  std::size_t count = 0;
  Location first;
  // Byte `at` of source line `number`: its column is counted only for the first.
  void Add(int number, std::string_view line, std::size_t at) {
    if (count++ == 0) first = {number, ColumnOf(line, at)};
  }
  void Warn(Diagnostics& diagnostics, const std::string& what, const char* one,
            const char* many) const {
    if (count == 0) return;
    diagnostics.Warning(first, what + " (" + Thousands(count) + " " + (count == 1 ? one : many) +
                                   " in the source)");
  }
};

// The columns of indentation of a line inside its block quotes.
std::size_t Indentation(std::string_view line) {
  std::size_t at = 0;
  while (true) {
    std::size_t quote = line.find_first_not_of(' ', at);
    if (quote == std::string_view::npos || line[quote] != '>' || quote - at > 3) break;
    at = quote + 1;
    if (at < line.size() && line[at] == ' ') ++at;
  }
  std::size_t columns = 0;
  for (; at < line.size() && (line[at] == ' ' || line[at] == '\t'); ++at)
    columns = line[at] == '\t' ? columns + 4 - columns % 4 : columns + 1;
  return columns;
}

// The end of the part of a table row kept: after its last bar that fits.
std::size_t RowEnd(std::string_view line) {
  std::size_t bars = 0, end = line.size();
  for (std::size_t k = 0; k < line.size(); ++k) {
    if (line[k] != '|') continue;
    if (++bars == kMaxTableRowBars) end = k + 1;
    if (bars > kMaxTableRowBars) return end;
  }
  return line.size();
}

// The counts of one stretch of inlines that the library reads as one: a
// paragraph, or one row of a table.
struct Marks {
  std::size_t images = 0, delimiters = 0;
};

}  // namespace

bool CapForLibrary(std::string_view body, std::string& capped, Diagnostics& diagnostics) {
  const std::vector<std::string_view> lines = Lines(body);
  capped.clear();
  capped.reserve(body.size());
  bool inFence = false, delimiterNext = false, inParagraph = false;
  std::size_t tableColumns = 0;  // 0: not in a table
  std::size_t cells = 0, blocks = 0;
  bool afterBlank = true;
  Marks marks;
  Noted cutRows, plainImages, plainMarks, deepLines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    std::string_view line = lines[i];
    std::string shallower;
    if (!inFence) {
      Markers deep = DeepMarkers(line);
      if (deep.from < deep.to) {
        deepLines.Add(number, line, deep.first);
        shallower.assign(line.substr(0, deep.from)).append(line.substr(deep.to));
        line = shallower;
      }
    }
    const std::string_view inner = Inner(line);
    if (i > 0) capped += '\n';
    if (Fence(inner)) inFence = !inFence;
    // Code is the library's to copy, not to parse: a fenced block, and an
    // indented one (which cannot go on a paragraph, and has lines a screen
    // could show).
    bool code = inFence || Fence(inner) ||
                (!inParagraph && Indentation(line) >= 4 && line.size() <= kMaxCodeLineBytes);
    if (code || Blank(line) || inner.empty() || inner[0] == '#') {
      tableColumns = 0;
      marks = {};
    }
    // A block starts after a blank line or with a marker; HTML and link
    // definitions, which make no line, are not counted.
    const bool starts = !code && !Blank(line) && !inner.empty() && inner[0] != '<' &&
                        !(inner[0] == '[' && inner.find("]:") != std::string_view::npos) &&
                        (afterBlank || inner[0] == '#' || ListMarker(inner));
    if (starts && ++blocks > kMaxBlocks) {
      diagnostics.Error({number, 1}, "the source has more than " + Thousands(kMaxBlocks) +
                                         " paragraphs, list items and other blocks, twice the "
                                         "lines of all the volumes a book holds");
      return false;
    }
    // Each list item is a paragraph of its own to the library.
    if (starts) marks = {};
    afterBlank = Blank(line);
    inParagraph = !code && !Blank(line);
    if (code) {
      capped += line;
      continue;
    }
    // A header row is known by the delimiter row under it; the rows follow.
    const bool delimiter = delimiterNext;
    delimiterNext = false;
    if (tableColumns == 0 && !Blank(line) && i + 1 < lines.size()) {
      std::size_t below = DelimiterColumns(Inner(lines[i + 1]));
      tableColumns = std::min(below, kMaxTableRowBars);
      delimiterNext = below > 0;
    }
    std::size_t end = line.size();
    if (tableColumns > 0 && !Blank(line)) {
      if (!delimiter) cells += tableColumns;
      if (cells > kMaxTableCells) {
        diagnostics.Error({number, 1}, "the tables have more than " + Thousands(kMaxTableCells) +
                                           " cells, more than a book holds (every cell takes "
                                           "at least one byte of the text of its volumes)");
        return false;
      }
      end = RowEnd(line);
      if (end < line.size()) cutRows.Add(number, line, end);
      marks = {};  // the cells of each row are read on their own
    }
    for (std::size_t k = 0; k < end; ++k) {
      const char c = line[k];
      const bool escaped = k > 0 && line[k - 1] == '\\';
      if (!escaped && c == '!' && k + 1 < end && line[k + 1] == '[' &&
          ++marks.images > kMaxImagesInParagraph) {
        plainImages.Add(number, line, k);
        capped += '\\';
      } else if (!escaped && (c == '*' || c == '_' || c == '~' || c == '[') &&
                 ++marks.delimiters > kMaxMarksInParagraph) {
        plainMarks.Add(number, line, k);
        capped += '\\';
      }
      capped += c;
    }
  }
  deepLines.Warn(diagnostics,
                 "more than " + std::to_string(kMaxNesting) +
                     " levels of nesting: the deeper ones are laid out at that depth",
                 "line", "lines");
  cutRows.Warn(diagnostics,
               "a table row is cut after its " + std::to_string(kMaxTableRowBars) +
                   "th '|': the columns after it could not be shown on a line",
               "row cut", "rows cut");
  plainImages.Warn(diagnostics,
                   "more than " + std::to_string(kMaxImagesInParagraph) +
                       " images open in one paragraph: this one and those after it are read "
                       "as a '!' and a link",
                   "image", "images");
  plainMarks.Warn(diagnostics,
                  "more than " + Thousands(kMaxMarksInParagraph) +
                      " '*', '_', '~' and '[' in one paragraph: this one and those after it "
                      "are read as plain characters",
                  "mark", "marks");
  return true;
}

}  // namespace quire::bind
