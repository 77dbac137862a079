#include "viewer/page_rendering.h"

#include <algorithm>

#include "core/reader.h"
#include "publication/phrase_dictionary.h"
#include "screen/video.h"

namespace quire::viewer {

namespace {

namespace pl = publication;

constexpr int kColumns = 80;
constexpr uint8_t kPrefixEnd = ']';

// One line being drawn. Columns and widths are plain ints: a line wider than
// 255 positions (or a run of tabs past the right edge) must not wrap around
// and draw over the row again.
struct LineCursor {
  uint16_t line = 0;
  uint8_t row = 0;
  uint32_t p = 0;           // position in TextBlock
  bool runLine = false;     // a RunLine rather than a text line
  uint8_t runKind = 0;      // its first byte
  bool compressed = false;  // phrase codes stand for dictionary entries
  bool inBlock = false;
  uint8_t attr = 0;  // the current attribute, "a"
  int width = 0;     // running width of SkipColumns
  int col = 1;       // next screen column
};

uint8_t At(const Reader& r, uint32_t p) {
  return r.pub.text.At(p);
}

void WriteRun(Reader& r, int col, uint8_t row, uint8_t attr, uint8_t ch, int count) {
  if (count <= 0) return;
  screen::FillAt(r, static_cast<uint8_t>(col), row, attr, ch,
                 static_cast<uint8_t>(std::min(count, kColumns)));
}

// Steps 5 and 6: where the line's content starts and which form it has.
void ReadLineKind(Reader& r, LineCursor& c) {
  const auto& record = r.record();
  c.p = record.LineTable(c.line);
  c.compressed = record.PhraseCompression() != 0;
  if (c.compressed && At(r, c.p) == pl::kUncompressedMarker) {
    // Read as a text line whatever follows the marker, as the decoder does.
    c.compressed = false;
    ++c.p;
  } else {
    c.runLine = pl::IsRunLineKind(At(r, c.p));
    c.runKind = At(r, c.p);
  }
  r.pub.kind.isRunLine = c.runLine;
  r.pub.kind.runKind = c.runLine ? c.runKind : 0;
}

// Step 7: the hidden prefixes of a text line. The "]" of a program reference
// is looked for from the character after "[X" on, and never beyond the
// line's end: a reference without "]" hides the whole line.
void SkipHiddenPrefix(const Reader& r, LineCursor& c) {
  if (At(r, c.p) == '-' && At(r, c.p + 1) == 'C' && At(r, c.p + 2) == '-') {
    c.p += 3;
    return;
  }
  if (At(r, c.p) != '[' || At(r, c.p + 1) != 'X') return;
  c.p += 2;
  if (At(r, c.p) == pl::kLineEnd) return;
  do {
    ++c.p;
  } while (At(r, c.p) != kPrefixEnd && At(r, c.p) != pl::kLineEnd);
  if (At(r, c.p) == kPrefixEnd) ++c.p;
}

// Display positions of one text-line byte.
int TextWidth(const Reader& r, const LineCursor& c, uint8_t b) {
  if (b == pl::kTab) return 8;
  if (c.compressed && pl::IsPhraseCode(b)) return static_cast<int>(pl::Phrase(b).size());
  if (pl::IsControlByte(b) || b == r.record().PageBreakChar()) return 0;
  return 1;
}

// Step 9: walks the elements left of the window. Returns false when the whole
// line lies left of it.
bool SkipColumns(Reader& r, LineCursor& c) {
  const int left = r.nav.leftColumn;
  pl::RunElement crossing;
  while (At(r, c.p) != pl::kLineEnd && c.width <= left) {
    if (c.runLine) {
      crossing = pl::NextRun(r.pub.text, c.p, c.runKind, r.colours.textColour);
      c.width += crossing.count;
    } else {
      c.width += TextWidth(r, c, At(r, c.p));
      ++c.p;
    }
  }
  if (c.width <= left) return false;
  c.col = c.width - left + 1;
  if (c.runLine) {
    WriteRun(r, 1, c.row, crossing.attribute, crossing.character, c.col - 1);
  } else {
    WriteRun(r, 1, c.row, c.attr, ' ', c.col - 1);
  }
  return true;
}

void DrawRunElement(Reader& r, LineCursor& c) {
  pl::RunElement e = pl::NextRun(r.pub.text, c.p, c.runKind, r.colours.textColour);
  if (c.col > kColumns) return;
  int n = std::min<int>(e.count, kColumns + 1 - c.col);
  WriteRun(r, c.col, c.row, c.inBlock ? r.colours.blockColour : e.attribute, e.character, n);
  c.col += n;
}

void ApplyControlByte(Reader& r, LineCursor& c, uint8_t b) {
  if (c.inBlock) return;
  const ColourState& k = r.colours;
  switch (b) {
    case pl::kBoldOn:
      c.attr = k.boldColour;
      break;
    case pl::kItalicOn:
      c.attr = k.italicColour;
      break;
    case pl::kUnderlineOn:
      c.attr = k.underlineColour;
      break;
    default:
      c.attr = k.textColour;
      break;
  }
}

void DrawPhrase(Reader& r, LineCursor& c, uint8_t code) {
  std::string_view phrase = pl::Phrase(code);
  if (c.col <= kColumns) {
    std::size_t room = static_cast<std::size_t>(kColumns + 1 - c.col);
    screen::WriteAt(r, static_cast<uint8_t>(c.col), c.row, c.attr, phrase.substr(0, room));
  }
  c.col += static_cast<int>(phrase.size());
}

// One element of a text line (step 11); false when the loop ends here.
bool DrawTextElement(Reader& r, LineCursor& c) {
  uint8_t b = At(r, c.p++);
  if (pl::IsControlByte(b)) {
    ApplyControlByte(r, c, b);
  } else if (b == pl::kTab) {
    if (c.col <= kColumns)
      WriteRun(r, c.col, c.row, c.attr, ' ', std::min(8, kColumns + 1 - c.col));
    c.col += 8;
  } else if (c.compressed && pl::IsPhraseCode(b)) {
    DrawPhrase(r, c, b);
  } else if (c.col > kColumns) {
    return false;
  } else if (b != r.record().PageBreakChar()) {
    WriteRun(r, c.col, c.row, c.attr, b == pl::kFormFeed ? ' ' : b, 1);
    ++c.col;
  }
  return true;
}

// Steps 10 to 12: the margin, the elements from col on, the right marker.
void DrawElements(Reader& r, LineCursor& c) {
  if (!c.runLine) screen::WriteAt(r, 1, c.row, c.attr, r.core.marginText);
  bool more = true;
  while (more && At(r, c.p) != pl::kLineEnd) {
    if (c.runLine) {
      DrawRunElement(r, c);
    } else {
      more = DrawTextElement(r, c);
    }
  }
  // Shown when at least one byte follows the first one that did not fit.
  if (c.col > kColumns && At(r, c.p) != pl::kLineEnd) {
    WriteRun(r, kColumns, c.row, c.attr, kRightMarker, 1);
  }
}

}  // namespace

void DrawPage(Reader& r) {
  uint16_t top = r.nav.topLine;
  int last = top + r.core.screenRows - 3;
  for (int line = top; line <= last; ++line) {
    // A number past the 16-bit range is no line (0 draws a blank row).
    uint16_t shown = line > 0xFFFF ? 0 : static_cast<uint16_t>(line);
    DrawLine(r, shown, static_cast<uint8_t>(line - top + 2));
  }
}

void DrawLine(Reader& r, uint16_t line, uint8_t row) {
  const BlockState& block = r.block;
  LineCursor c;
  c.line = line;
  c.row = row;
  // A block is marked in one volume of a book (always the only one of a book of one).
  c.inBlock = block.markingActive && block.blockStart <= line && line <= block.blockEnd &&
              block.blockVolume == r.volumes.shown;
  c.attr = c.inBlock ? r.colours.blockColour : r.colours.textColour;
  bool beyondText = line > r.core.lineCount && !r.menu.drawingMenuScreen;
  if (beyondText || line == 0 || line > pl::kMaxLines) {
    WriteRun(r, 1, row, c.attr, ' ', kColumns);
    return;
  }
  ReadLineKind(r, c);
  if (c.runLine) {
    ++c.p;
  } else {
    SkipHiddenPrefix(r, c);
    c.width = r.record().LeftMargin();
  }
  bool visible = true;
  if (r.nav.leftColumn == 0) {
    c.col = c.runLine ? 1 : r.record().LeftMargin() + 1;
  } else {
    visible = SkipColumns(r, c);
  }
  if (visible) {
    DrawElements(r, c);
  } else {
    c.col = 1;
  }
  c.col = std::min(c.col, kColumns + 1);
  WriteRun(r, c.col, row, c.attr, ' ', kColumns + 1 - c.col);
  if (r.nav.leftColumn > 0) WriteRun(r, 1, row, c.attr, kLeftMarker, 1);
}

void ScrollWindow(Reader& r, bool insertTop) {
  pc::Console& con = r.m().Con();
  uint8_t rows = r.core.screenRows;
  con.SetAttr(r.colours.textColour);
  con.SetWindow(1, 2, kColumns, static_cast<uint8_t>(rows - 1));
  con.GotoXY(1, 1);
  if (insertTop) {
    con.InsertRow();
  } else {
    con.DeleteRow();
  }
  if (r.screen.adapterClass == 2) screen::BlinkOff(r, 2);
  con.SetWindow(1, 1, kColumns, rows);
}

}  // namespace quire::viewer
