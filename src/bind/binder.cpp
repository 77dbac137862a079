// The binder: publication source to image.
#include "bind/binder.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "bind/book_binding.h"
#include "bind/cp437.h"
#include "bind/markdown_import.h"
#include "bind/output_file.h"
#include "bind/phrase_encoder.h"
#include "bind/source_parser.h"
#include "bind/text_import.h"
#include "bind/volume_split.h"
#include "publication/image.h"
#include "publication/layout.h"
#include "publication/line_decoding.h"
#include "publication/publication_record.h"

namespace quire::bind {

namespace pub = quire::publication;
namespace off = quire::publication::offset;

namespace {

constexpr std::size_t kMaxDecoded = 255;  // the reader's decoded line
constexpr std::size_t kMaxProgramText = 80;
constexpr std::size_t kMaxMenuScreenLines = 255;  // MenuScreenLineCount is a byte
constexpr std::size_t kScreenColumns = 80;
// The title row: the caption is centred between the title and the key hints,
// which begin after column 60 when the help window is there.
constexpr std::size_t kLastCaptionColumn = 60;

// Warns of a caption that the title row would write over its key hints; in
// a book of volumes the title row shows `label` more columns after the title.
void CheckTitleRow(const PublicationSource& source, Diagnostics& diagnostics,
                   std::size_t label = 0) {
  const std::size_t title = source.title.size() + label;
  for (const SourceSection& s : source.sections) {
    if (!s.hasCaption) continue;
    std::size_t caption = s.caption.size();
    while (caption > 0 && s.caption[caption - 1] == ' ') --caption;
    // Columns are counted from 1 here. With a title of 20 and a caption of 40, left starts at 23,
    // moves to 22 because the row is tight, shown is 42 and end is 63, so the warning says 3
    // columns. A caption of 37 ends exactly at column 60 and passes.
    std::size_t left = title + 3;
    if (caption + left + 1 >= kLastCaptionColumn && title >= 10) left = title + 2;
    std::size_t shown = caption + 2;  // after the section sign and a dash
    std::size_t end = left + shown - 1;
    if (shown >= kLastCaptionColumn - left + 1 && end > kLastCaptionColumn) {
      std::size_t over = end - kLastCaptionColumn;
      diagnostics.Warning(s.at, "the title (" + std::to_string(title) +
                                    " characters) and this caption (" + std::to_string(caption) +
                                    ") are too long together: the caption runs " +
                                    std::to_string(over) + (over == 1 ? " column" : " columns") +
                                    " into the key hints of the title row (57 fit together)");
    }
  }
}

// The section menu lays 17 to 32 entries out in two columns, each caption
// padded to the longest and centred on column 21 or 61: one wider than 38
// runs over the frame on the screen's edges.
constexpr std::size_t kFirstTwoColumnCount = 17, kLastTwoColumnCount = 32;
constexpr std::size_t kTwoColumnCaptionWidth = 38;

void CheckMenuColumns(const PublicationSource& source, Diagnostics& diagnostics) {
  // Sections without a caption have no menu entry, so they do not count towards the two-column
  // range.
  const auto entries = static_cast<std::size_t>(std::count_if(
      source.sections.begin(), source.sections.end(), [](auto& s) { return s.hasCaption; }));
  if (entries < kFirstTwoColumnCount || entries > kLastTwoColumnCount) return;
  for (const SourceSection& s : source.sections) {
    if (!s.hasCaption) continue;
    std::size_t width = s.caption.size();
    while (width > 0 && s.caption[width - 1] == ' ') --width;
    if (width <= kTwoColumnCaptionWidth) continue;
    std::string shown;
    // Captions are held in code page 437, while messages are UTF-8; width was counted before this,
    // in characters and not in UTF-8 bytes.
    for (std::size_t i = 0; i < width; ++i) shown += Cp437ToUtf8(s.caption[i]);
    diagnostics.Warning(s.at, "the caption \"" + shown + "\" is " + std::to_string(width) +
                                  " characters wide: the section menu shows " +
                                  std::to_string(entries) + " entries in two columns, which fit " +
                                  std::to_string(kTwoColumnCaptionWidth) +
                                  " characters, and writes over its frame");
  }
}

// A text line's characters as the reader decodes them, each with the source
// column it came from (a tab's eight blanks all point at the tab). A line
// without tabs, most lines, is its own expansion and is not copied.
class Expanded {
 public:
  // The order of the members matters: they are initialised as declared, so Expand fills ownText_
  // and ownColumns_ before text and columns are bound to them. Moving expanded_ above the vectors
  // would break this. Without tabs the references point into the line, which must therefore
  // outlive this object.
  explicit Expanded(const SourceLine& line)
      : expanded_(Expand(line)),
        text(expanded_ ? ownText_ : line.text),
        columns(expanded_ ? ownColumns_ : line.columns) {}
  // A copy's references would still point into the vectors of the object it was copied from.
  Expanded(const Expanded&) = delete;
  Expanded& operator=(const Expanded&) = delete;

 private:
  bool Expand(const SourceLine& line) {
    if (std::find(line.text.begin(), line.text.end(), pub::kTab) == line.text.end()) return false;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      // A tab is eight blanks wherever it stands, not a move to the next tab stop: "a", tab, "b"
      // expands to 10 characters.
      int n = line.text[i] == pub::kTab ? 8 : 1;
      for (int k = 0; k < n; ++k) {
        ownText_.push_back(n == 8 ? uint8_t{' '} : line.text[i]);
        ownColumns_.push_back(line.columns[i]);
      }
    }
    return true;
  }
  std::vector<uint8_t> ownText_;
  std::vector<int> ownColumns_;
  bool expanded_;

 public:
  const std::vector<uint8_t>& text;
  const std::vector<int>& columns;
};

// Measures one line against what the reader can hold. The first error found ends the check of that
// line with false; a warning leaves the result true, so the line is still laid out.
class LineChecker {
 public:
  LineChecker(const PublicationSource& source, Diagnostics& diag) : source_(source), diag_(diag) {}

  bool Check(const SourceLine& line) {
    return line.kind == LineKind::kText ? CheckText(line) : CheckDrawing(line);
  }

 private:
  Location At(const SourceLine& line, const Expanded& e, std::size_t i) const {
    // An index past the text, as for an empty line, falls back to the column where the line itself
    // begins.
    return {line.at.line, i < e.columns.size() ? e.columns[i] : line.at.column};
  }

  bool CheckText(const SourceLine& line) {
    const Expanded e(line);
    // The kind of a stored line is told by its first byte, so text beginning with one of the
    // drawing kinds could not be told from a drawing.
    if (!e.text.empty() && pub::IsRunLineKind(e.text[0])) {
      diag_.Error(At(line, e, 0), "a text line cannot begin with byte " +
                                      std::to_string(e.text[0]) +
                                      ": the reader would take it for a drawing");
      return false;
    }
    if (e.text.size() > kMaxDecoded) {
      // Index 255 is the first character that no longer fits, so the message points there.
      diag_.Error(At(line, e, kMaxDecoded), "the line decodes to " + std::to_string(e.text.size()) +
                                                " characters; the reader keeps at most 255");
      return false;
    }
    std::size_t width = source_.leftMargin;
    // Control bytes and the page break character take up no column, so they count towards the
    // decoded length above but not towards the width.
    for (uint8_t c : e.text) width += !pub::IsControlByte(c) && c != source_.pageBreakChar;
    if (width > kMaxDecoded) {
      diag_.Error(At(line, e, 0), "the line is " + std::to_string(width) +
                                      " columns wide with the margin; at most 255");
      return false;
    }
    bool program = e.text.size() >= 2 && e.text[0] == '[' && e.text[1] == 'X';
    // The screen hides these prefixes.
    std::size_t hidden = 0;
    if (program) {
      while (hidden < e.text.size() && e.text[hidden] != ']') ++hidden;
      // Steps past the "]" itself. Without any "]" hidden ends one beyond the text, which is why
      // it is held to width before the subtraction below.
      ++hidden;
    } else if (e.text.size() >= 3 && e.text[0] == '-' && e.text[1] == 'C' && e.text[2] == '-') {
      hidden = 3;
    }
    // One column too many shows no sign that the line goes on.
    if (width - std::min(hidden, width) == kScreenColumns + 1) {
      diag_.Warning(At(line, e, e.text.size() - 1),
                    "the line is 81 columns wide with the margin: the reader hides its last "
                    "character, with no sign that it is there");
    }
    // The program syntax is checked last, after the length and width limits that hold for every
    // text line.
    if (program) return CheckProgram(line, e);
    return true;
  }

  bool CheckDrawing(const SourceLine& line) {
    // One cell decodes to one character, so the number of cells is also the decoded length.
    if (line.cells.size() > kMaxDecoded) {
      diag_.Error(
          {line.at.line, line.at.column},
          "the drawing row is " + std::to_string(line.cells.size()) + " columns wide; at most 255");
      return false;
    }
    return true;
  }

  // A program line must read the same to the screen (which hides up to the
  // first "]" after "[X") and to the launcher (which takes the command from
  // after the ":" up to its "]"), and name a command the launcher can hold.
  bool CheckProgram(const SourceLine& line, const Expanded& e) {
    const auto& s = e.text;
    const std::size_t n = s.size();
    auto fail = [&](std::size_t i, const std::string& message) {
      diag_.Error(At(line, e, i), "program line: " + message);
      return false;
    };
    // Starts after "[X", which the caller has already found.
    std::size_t i = 2;
    // Up to two options are taken, in either order, with blanks before each, as in "[X -P
    // -S:command]caption". A pass that finds no "-" takes nothing but blanks.
    for (int field = 0; field < 2; ++field) {
      while (i < n && s[i] == ' ') ++i;
      if (i < n && s[i] == '-') {
        ++i;
        // Small letters are accepted too. A "-" at the very end of the line gives 0 and so counts
        // as an unknown option.
        int letter = i < n ? std::toupper(s[i]) : 0;
        if (letter != 'P' && letter != 'S')
          return fail(i, "unknown option (only -P, no pause afterwards, and -S, no swapping)");
        ++i;
      }
    }
    std::size_t colon = i;
    while (colon < n && s[colon] != ':') ++colon;
    if (colon >= n) return fail(0, "no ':' before the command, as in [X:command]caption");
    // The search for "]" begins one character into the command, so a "]" right after the ":" is
    // not taken as the end; the empty command gets its own message below.
    std::size_t command = colon + 1, close = command + 1;
    while (close < n && s[close] != ']') ++close;
    std::size_t hidden = 2;
    while (hidden < n && s[hidden] != ']') ++hidden;
    if (command < n && s[command] == ']')
      return fail(command, "the command is empty, as in [X:command]caption");
    if (close >= n || command >= n) return fail(0, "no ']' after the command");
    // The screen's "]" and the launcher's must be the same one. In "[X:DIR]List" both are at index
    // 6. In "[X]:DIR]List" the screen would stop at 2 and the launcher at 7, so the line is
    // refused.
    if (hidden != close) return fail(hidden, "a ']' before the end of the command");
    if (s[command] == ' ') return fail(command, "the command begins with a blank");
    // The command's name ends at the first blank, and its arguments begin after the blanks that
    // follow.
    std::size_t blank = command;
    while (blank < close && s[blank] != ' ') ++blank;
    std::size_t args = blank;
    while (args < close && s[args] == ' ') ++args;
    if (close - command > kMaxProgramText || close - args > kMaxProgramText)
      return fail(command, "the command is longer than 80 characters");
    bool caption = false;
    // Blanks and control bytes do not make a caption, since neither shows anything on the screen.
    for (std::size_t k = close + 1; k < n; ++k) caption |= s[k] != ' ' && !pub::IsControlByte(s[k]);
    if (!caption) {
      diag_.Warning(At(line, e, 0),
                    "the program line has no caption after its ']': the screen shows it as an "
                    "empty line");
    }
    return true;
  }

  const PublicationSource& source_;
  Diagnostics& diag_;
};

// Where a limit is crossed at line `i` (from 0, the menu screen after the
// text), named by the section the author knows.
std::string Where(const PublicationSource& source, std::size_t i) {
  // Text lines come first in the numbering and menu-screen lines follow, so an index at or past
  // the number of text lines lies in the menu screen.
  std::string text = "the limit is crossed at this line";
  if (i >= source.lines.size()) return text + ", in the menu screen";
  const SourceSection* in = nullptr;
  std::size_t number = 0;
  for (std::size_t k = 0; k < source.sections.size(); ++k) {
    if (source.sections[k].firstLine <= i + 1) {
      in = &source.sections[k];
      number = k + 1;
    }
  }
  if (!in) return source.sections.empty() ? text : text + ", before the first section";
  text += ", in section " + std::to_string(number);
  if (in->hasCaption) {
    text += " \"";
    for (uint8_t c : in->caption) text += Cp437ToUtf8(c);
    text += "\"";
  }
  return text;
}

// Phrase compression concerns text alone; the two drawing kinds differ in whether each run carries
// its attribute.
std::vector<uint8_t> StoredFormOf(const SourceLine& line, bool compressed) {
  switch (line.kind) {
    case LineKind::kText:
      return EncodeTextLine(line.text, compressed);
    case LineKind::kPlainDrawing:
      return EncodeRunLine(line.cells, false);
    case LineKind::kColourDrawing:
      return EncodeRunLine(line.cells, true);
  }
  return {};
}

void PutByte(std::vector<uint8_t>& image, std::size_t at, uint8_t value) {
  image[at] = value;
}
void PutWord(std::vector<uint8_t>& image, std::size_t at, uint16_t value) {
  // Low byte first, as the PC stores a word: 1234h becomes 34h, 12h.
  image[at] = static_cast<uint8_t>(value & 0xFF);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}
// Writes the length byte, then the characters. Nothing is measured here: the caller must know that
// the string fits its field. Bytes of the field after the string stay as they were, zero in a new
// image.
void PutString(std::vector<uint8_t>& image, std::size_t at, const std::vector<uint8_t>& s) {
  image[at] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), image.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

// Fills in the record around the line table, which the caller writes itself. The counts are
// narrowed to the width of their fields without a check, so they must fit before this is called.
void WriteRecord(const PublicationSource& src, std::size_t lineCount, std::size_t menuLines,
                 std::vector<uint8_t>& image) {
  PutByte(image, off::kLeftMargin, src.leftMargin);
  PutByte(image, off::kDefaultScheme, src.defaultScheme);
  for (int role = 0; role < 5; ++role)
    PutByte(image, off::kCustomBar + role, src.customColours[role]);
  PutByte(image, off::kMenuNormalAttr, src.menuNormalAttr);
  PutByte(image, off::kMenuHighlightAttr, src.menuHighlightAttr);
  PutString(image, off::kTitle, src.title);
  PutByte(image, off::kHeaderLineCount, static_cast<uint8_t>(src.headerLines.size()));
  // Each slot of 41 bytes is a length byte and room for 40 characters.
  for (std::size_t i = 0; i < src.headerLines.size(); ++i)
    PutString(image, off::kHeaderLines + 41 * i, src.headerLines[i]);
  PutByte(image, off::kMenuStyle, src.menuStyle);
  std::size_t entries = 0;
  for (const SourceSection& s : src.sections) {
    // Entries are packed without gaps while the section table below lists every section, so with
    // uncaptioned sections in between, menu entry k is not section k.
    if (s.hasCaption) PutString(image, off::kMenuEntries + 41 * entries++, s.caption);
  }
  PutByte(image, off::kMenuCount, static_cast<uint8_t>(entries));
  // Counts the text lines alone. The menu-screen lines have places in the line table right after
  // them and are counted in their own byte.
  PutWord(image, off::kLineCount, static_cast<uint16_t>(lineCount));
  PutByte(image, off::kSectionCount, static_cast<uint8_t>(src.sections.size()));
  for (std::size_t k = 0; k < src.sections.size(); ++k)
    PutWord(image, off::kSectionTable + 2 * k, static_cast<uint16_t>(src.sections[k].firstLine));
  PutByte(image, off::kPhraseCompression, src.compression ? 1 : 0);
  PutByte(image, off::kInfoLineCount, static_cast<uint8_t>(src.infoLines.size()));
  for (std::size_t i = 0; i < src.infoLines.size(); ++i)
    PutString(image, off::kInfoText + 59 * i, src.infoLines[i]);
  PutByte(image, off::kOutputRights, src.outputRights);
  PutByte(image, off::kPageBreakChar, src.pageBreakChar);
  PutByte(image, off::kMenuScreenFlag, src.menuScreenFlag);
  PutByte(image, off::kMenuScreenLineCount, static_cast<uint8_t>(menuLines));
  PutWord(image, off::kOutputLineCap, src.outputLineCap);
}

// Every line read back through the reader's own decoder and element reader.
// The menu-screen lines are read from a copy whose LineCount covers them,
// since the decoder leaves lines after LineCount empty.
std::optional<std::string> RoundTrip(const std::vector<uint8_t>& image,
                                     const std::vector<const SourceLine*>& lines) {
  // The publication below only looks into this copy, so the copy must live as long as p does.
  std::vector<uint8_t> copy = image;
  PutWord(copy, off::kLineCount, static_cast<uint16_t>(lines.size()));
  pub::Publication p;
  p.record = pub::PublicationRecord(copy.data());
  p.text = pub::TextBlock(copy.data() + pub::kRecordSize);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const SourceLine& line = *lines[i];
    auto number = static_cast<uint16_t>(i + 1);
    String255 s;
    // Decoding also sets p.kind, which the comparison below needs, so the kind must be read before
    // another line is decoded.
    pub::DecodeLine(p, number, s, true);
    std::vector<uint8_t> expected = ExpectedDecoding(line);
    bool run = line.kind != LineKind::kText;
    if (p.kind.isRunLine != run ||
        s.view() !=
            std::string_view(reinterpret_cast<const char*>(expected.data()), expected.size()))
      return "line " + std::to_string(number) + " does not decode back to its source";
    if (!run) continue;
    // A drawing's first byte is its kind, so its runs begin one byte after the place in the line
    // table.
    uint32_t at = p.record.LineTable(number) + 1;
    std::size_t cell = 0;
    uint8_t kind = line.kind == LineKind::kColourDrawing ? pub::kRunLineWithAttributes
                                                         : pub::kRunLineWithoutAttributes;
    while (p.text.At(at) != pub::kLineEnd) {
      // NextRun moves at on to the next run, which is what brings the loop to the line end. The
      // 07h stands in as attribute for drawings that store none, and those are compared by
      // character alone.
      pub::RunElement e = pub::NextRun(p.text, at, kind, 0x07);
      for (int k = 0; k < e.count; ++k, ++cell) {
        // The test for too many cells must come first, since it guards the two accesses that
        // follow.
        if (cell >= line.cells.size() || line.cells[cell].character != e.character ||
            (kind == pub::kRunLineWithAttributes && line.cells[cell].attribute != e.attribute))
          return "drawing line " + std::to_string(number) + " does not read back cell by cell";
      }
    }
    // Running out of runs early passes every test inside the loop, so the total is compared once
    // more here.
    if (cell != line.cells.size())
      return "drawing line " + std::to_string(number) + " reads back short";
  }
  pub::ClearLineKind(p);
  return std::nullopt;
}

}  // namespace

std::string Thousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
    // with 6 left and one with 3 left, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::vector<uint8_t> ExpectedDecoding(const SourceLine& line) {
  if (line.kind == LineKind::kText) return ExpandTabs(line.text);
  std::vector<uint8_t> out;
  // The decoded text of a drawing shows characters below 32 as blanks. Their real codes are
  // compared cell by cell in RoundTrip, not through this.
  for (const Cell& c : line.cells) out.push_back(c.character < 32 ? uint8_t{' '} : c.character);
  return out;
}

std::vector<uint8_t> StoredForm(const SourceLine& line, bool compressed) {
  return StoredFormOf(line, compressed);
}

bool CheckLine(const PublicationSource& source, const SourceLine& line, Diagnostics& diagnostics) {
  return LineChecker(source, diagnostics).Check(line);
}

namespace {

// The bytes a line would take stored without phrase codes, for the summary:
// a text line as written; a drawing is stored the same either way.
std::size_t PlainSize(const SourceLine& line, const std::vector<uint8_t>& stored) {
  return line.kind == LineKind::kText ? line.text.size() : stored.size();
}

// LayOut's work; `given` holds the stored forms of every line (text, then
// menu screen) where they were made and the lines checked before.
std::optional<BoundImage> LayOutWith(const PublicationSource& source, Diagnostics& diagnostics,
                                     const std::vector<std::vector<uint8_t>>* given) {
  // Errors are gathered rather than returned at once, so that one run reports as many as it can;
  // the function gives up further down, before the record is written.
  if (source.lines.empty()) diagnostics.Error(source.end, "the publication has no text lines");
  CheckTitleRow(source, diagnostics);
  CheckMenuColumns(source, diagnostics);
  // These point into source, text first and then the menu screen. That order is also the order of
  // the line table and of given.
  std::vector<const SourceLine*> all;
  all.reserve(source.lines.size() + source.menuScreen.size());
  for (const SourceLine& l : source.lines) all.push_back(&l);
  for (const SourceLine& l : source.menuScreen) all.push_back(&l);
  if (source.menuScreen.size() > kMaxMenuScreenLines)
    diagnostics.Error(source.menuScreen[kMaxMenuScreenLines].at, "more than 255 menu-screen lines");

  BoundImage bound;
  // Starts from zeros over the full size, so unused table entries and the room after the text have
  // a fixed content.
  bound.image.assign(pub::kImageSize, 0);
  LineChecker checker(source, diagnostics);
  // Past a limit every line is still measured, so that the message can say
  // how much the publication needs.
  std::size_t used = 0, needed = 0;
  std::optional<std::size_t> textCrossed, linesCrossed;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const SourceLine& line = *all[i];
    // A faulty line is neither stored nor measured. Its error already rules out an image, so the
    // gap in the table does no harm.
    if (!given && !checker.Check(line)) continue;
    // i counts from 0, so the line at index kMaxLines is the first one too many.
    if (i == pub::kMaxLines) linesCrossed = i;
    std::vector<uint8_t> made =
        given ? std::vector<uint8_t>{} : StoredFormOf(line, source.compression);
    // Refers to the ready form when there is one, and otherwise to made, which is declared outside
    // the conditional so that it lives to the end of the pass.
    const std::vector<uint8_t>& stored = given ? (*given)[i] : made;
    needed += stored.size() + 1;
    // Remembers just the first line that does not fit; needed goes on growing to give the full
    // size for the message.
    if (needed > pub::kTextSize && !textCrossed) textCrossed = i;
    // From here on nothing may be written: the line would run past the text block or the line
    // table. Until then used and needed stay equal for the lines stored.
    if (textCrossed || linesCrossed) continue;
    // The table holds offsets from the start of the text block, not of the image. Stored lines of
    // 10 and 4 bytes stand at 0 and 11, and the next one at 16, because each is followed by a line
    // end.
    PutWord(bound.image, off::kLineTable + 2 * i, static_cast<uint16_t>(used));
    std::copy(stored.begin(), stored.end(),
              bound.image.begin() + static_cast<std::ptrdiff_t>(pub::kRecordSize + used));
    used += stored.size();
    bound.image[pub::kRecordSize + used++] = pub::kLineEnd;
    bound.summary.plainBytes += PlainSize(line, stored) + 1;
  }
  if (textCrossed) {
    diagnostics.Error(all[*textCrossed]->at, "the text needs " + Thousands(needed) + " bytes" +
                                                 (source.compression ? " after compression" : "") +
                                                 ", " + Thousands(needed - pub::kTextSize) +
                                                 " more than the " + Thousands(pub::kTextSize) +
                                                 " that fit; " + Where(source, *textCrossed));
  }
  if (linesCrossed) {
    diagnostics.Error(all[*linesCrossed]->at,
                      "the publication has " + Thousands(all.size()) + " lines" +
                          (source.menuScreen.empty() ? "" : " with the menu screen") + ", " +
                          Thousands(all.size() - pub::kMaxLines) + " more than the " +
                          Thousands(pub::kMaxLines) + " that fit; " + Where(source, *linesCrossed));
  }
  if (diagnostics.HasErrors()) return std::nullopt;

  WriteRecord(source, source.lines.size(), source.menuScreen.size(), bound.image);
  // The author's mistakes have been reported by now, so a failure of this check or of the reading
  // back lies in the binder and is worded as an internal error.
  if (auto fault = pub::ValidateImage(bound.image)) {
    diagnostics.Error(source.end, "internal error: the image fails its check: " + *fault);
    return std::nullopt;
  }
  if (auto fault = RoundTrip(bound.image, all)) {
    diagnostics.Error(source.end, "internal error: " + *fault);
    return std::nullopt;
  }
  BindSummary& s = bound.summary;
  s.lines = source.lines.size();
  s.menuScreenLines = source.menuScreen.size();
  s.sections = source.sections.size();
  s.menuEntries = static_cast<std::size_t>(std::count_if(
      source.sections.begin(), source.sections.end(), [](auto& x) { return x.hasCaption; }));
  // Includes the line ends and the menu-screen lines, as plainBytes does, so that the two can be
  // compared.
  s.textBytes = used;
  return bound;
}

}  // namespace

std::optional<BoundImage> LayOut(const PublicationSource& source, Diagnostics& diagnostics) {
  return LayOutWith(source, diagnostics, nullptr);
}

// Lays out ready stored lines in the same way as LayOutWith, but with no limits tested and no
// reading back. The lines must fit the text block and the line table. The menu screen is left out:
// its count is written as 0.
std::vector<uint8_t> OpenImage(const PublicationSource& frame,
                               const std::vector<std::vector<uint8_t>>& stored) {
  std::vector<uint8_t> image(pub::kImageSize, 0);
  std::size_t used = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    PutWord(image, off::kLineTable + 2 * i, static_cast<uint16_t>(used));
    std::copy(stored[i].begin(), stored[i].end(),
              image.begin() + static_cast<std::ptrdiff_t>(pub::kRecordSize + used));
    used += stored[i].size();
    image[pub::kRecordSize + used++] = pub::kLineEnd;
  }
  WriteRecord(frame, stored.size(), 0, image);
  return image;
}

std::optional<BoundImage> LayOutStored(const PublicationSource& source,
                                       const std::vector<std::vector<uint8_t>>& stored,
                                       Diagnostics& diagnostics) {
  return LayOutWith(source, diagnostics, &stored);
}

namespace {

std::size_t Captions(const std::vector<SourceSection>& sections) {
  return static_cast<std::size_t>(
      std::count_if(sections.begin(), sections.end(), [](auto& s) { return s.hasCaption; }));
}

// Every line's stored form, or nothing when the source plainly fits one
// image: a text line never takes more than its bytes, the uncompressed marker
// and the line end, so most sources are not encoded twice.
std::optional<std::vector<std::vector<uint8_t>>> StoredBeyondOneImage(
    const PublicationSource& source) {
  const std::size_t lineCount = source.lines.size() + source.menuScreen.size();
  // A short text can still need several volumes when it has too many lines, sections or menu
  // entries.
  bool countsFit = lineCount <= pub::kMaxLines && source.sections.size() <= pub::kMaxSections &&
                   Captions(source.sections) <= pub::kMaxMenuEntries;
  if (countsFit) {
    std::size_t most = 0;
    for (const auto* lines : {&source.lines, &source.menuScreen}) {
      for (const SourceLine& l : *lines)
        most += l.kind == LineKind::kText ? l.text.size() + 2 : StoredFormOf(l, false).size() + 1;
    }
    // Even the highest estimate fits, so nothing needs encoding here; LayOut does it later, once.
    if (most <= pub::kTextSize) return std::nullopt;
  }
  std::vector<std::vector<uint8_t>> stored;
  stored.reserve(lineCount);
  std::size_t total = 0;
  for (const auto* lines : {&source.lines, &source.menuScreen}) {
    for (const SourceLine& l : *lines) {
      stored.push_back(StoredFormOf(l, source.compression));
      total += stored.back().size() + 1;
    }
  }
  // Compression may have brought the text under the limit after all. When a count is too high the
  // forms are returned whatever their size, since the split is planned from them.
  if (countsFit && total <= pub::kTextSize) return std::nullopt;
  return stored;
}

// " 12/12": what the title row adds to the title in the widest volume number,
// where the title's 30 columns leave room for it.
std::size_t VolumeLabelWidth(std::size_t volumes, std::size_t title) {
  // A blank, a slash and the number twice: 12 volumes take 2 + 2 * 2 = 6 columns, 5 volumes take
  // 4. With a title of 26, six more make 32, over the 30 there are, so no label is counted.
  std::size_t width = 2 + 2 * std::to_string(volumes).size();
  return title + width <= pub::kTitleCapacity ? width : 0;
}

// The volume of lines [first, end): the source's settings and menu screen,
// its own lines (moved out of `lines`) and sections, and the continued
// section at its first line.
PublicationSource VolumeSource(const PublicationSource& frame, std::vector<SourceLine>& lines,
                               const std::vector<SourceSection>& sections, std::size_t first,
                               std::size_t end, bool continues) {
  // The frame must come with its sections already emptied, since the volume's own are appended to
  // what is copied here. Empty lines in it also spare a copy of the whole text for each volume.
  PublicationSource v = frame;
  // Moves the lines out, so a range can be taken once; the vector keeps its length and the indexes
  // of later volumes still hold.
  v.lines.assign(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(first)),
                 std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(end)));
  const SourceSection* open = nullptr;
  for (const SourceSection& s : sections) {
    std::size_t at = s.firstLine - 1;
    // Ends up as the last section that begins before this volume, the one still running at its
    // first line. This relies on sections being in line order.
    if (at < first) open = &s;
    if (at < first || at >= end) continue;
    v.sections.push_back(s);
    v.sections.back().firstLine = static_cast<uint32_t>(at - first + 1);
  }
  if (continues && open) {
    // The copy keeps its caption, so the continued section has an entry in this volume's menu as
    // well. It goes in front to keep the sections in line order.
    v.sections.insert(v.sections.begin(), *open);
    v.sections.front().firstLine = 1;
  }
  return v;
}

}  // namespace

// Puts up an image of the volume still being bound. While lastOpen_ is set the last element is
// such an image, and the next call replaces it instead of adding another. changedFrom_ keeps the
// lowest index touched.
void BookBinding::Show(std::vector<uint8_t>&& image) {
  if (!lastOpen_) volumes_.emplace_back();
  volumes_.back() = std::move(image);
  lastOpen_ = true;
  changedFrom_ = std::min(changedFrom_, volumes_.size() - 1);
}

void BookBinding::Add(BoundImage&& volume) {
  // The finished volume takes the place of the open image. With two finished volumes and an open
  // one, the list shrinks to 2, changedFrom_ becomes at most 2, and the new volume lands at index
  // 2.
  if (lastOpen_) volumes_.pop_back();
  lastOpen_ = false;
  changedFrom_ = std::min(changedFrom_, volumes_.size());
  BindSummary& s = summary_;
  s.lines += volume.summary.lines;
  s.sections += volume.summary.sections;
  s.menuEntries += volume.summary.menuEntries;
  s.textBytes += volume.summary.textBytes;
  s.plainBytes += volume.summary.plainBytes;
  // Set, not added: every volume carries the same menu screen, so its lines count once for the
  // book, although their bytes are in each volume's textBytes.
  s.menuScreenLines = volume.summary.menuScreenLines;
  s.volumes = volumes_.size() + 1;
  volumes_.push_back(std::move(volume.image));
}

// Does all the checking and planning up front, while the images are made later, one for each call
// of Step. A failure here sets done_ as well, so Step then has nothing to do.
PlannedBook::PlannedBook(PublicationSource source, Diagnostics& diagnostics, bool cutPastLimit)
    : diagnostics_(diagnostics), source_(std::move(source)) {
  menuEntries_ = Captions(source_.sections);
  std::optional<std::vector<std::vector<uint8_t>>> stored = StoredBeyondOneImage(source_);
  if (!stored) {
    single_ = true;
    // The plan has one entry covering all lines. The line checks are left to LayOut, which reports
    // to the same diagnostics.
    plan_.push_back({0, source_.lines.size(), false});
    return;
  }
  stored_ = std::move(*stored);
  // The source itself is checked once; each volume is then laid out as a
  // publication of its own, whose messages would only repeat these.
  if (source_.menuScreen.size() > kMaxMenuScreenLines)
    diagnostics.Error(source_.menuScreen[kMaxMenuScreenLines].at,
                      "more than 255 menu-screen lines");
  LineChecker checker(source_, diagnostics);
  for (const auto* lines : {&source_.lines, &source_.menuScreen}) {
    // The results can be ignored because the errors are collected in diagnostics and looked at
    // once after the loop.
    for (const SourceLine& l : *lines) checker.Check(l);
  }
  // Errors reported before this constructor ran, such as those of an import, count here too and
  // also stop the book.
  failed_ = done_ = diagnostics.HasErrors();
  if (done_) return;

  SplitInput split;
  const std::size_t n = source_.lines.size();
  for (std::size_t i = 0; i < stored_.size(); ++i) {
    // The extra byte is the line end, which LayOutWith adds when it stores the line.
    const std::size_t size = stored_[i].size() + 1;
    if (i < n) {
      split.lineBytes.push_back(size);
    } else {
      // Stored forms from index n on are the menu screen. It goes into each volume, so its bytes
      // are a fixed cost to every one of them and not part of what is divided.
      split.fixedBytes += size;
    }
  }
  split.fixedLines = source_.menuScreen.size();
  for (const SourceLine& l : source_.lines)
    split.blankLines.push_back(l.kind == LineKind::kText && l.text.empty());
  for (const SourceSection& s : source_.sections)
    split.sections.push_back({s.firstLine - 1, s.level, s.hasCaption});
  split.limits = {pub::kTextSize, pub::kMaxLines, pub::kMaxSections, pub::kMaxMenuEntries};
  std::vector<VolumeStart> starts = PlanVolumes(split);
  if (starts.empty()) {
    diagnostics.Error(source_.end, "the menu screen leaves no room in a volume for the text");
    failed_ = done_ = true;
    return;
  }
  std::size_t end = n;
  if (starts.size() > pub::kMaxVolumes) {
    // The start at index kMaxVolumes belongs to the first volume too many. Its first line is where
    // the error points, or where the text is cut off.
    const std::size_t first = starts[pub::kMaxVolumes].firstLine;
    if (!cutPastLimit) {
      diagnostics.Error(source_.lines[first].at,
                        "the publication needs " + std::to_string(starts.size()) +
                            " volumes, more than the " + std::to_string(pub::kMaxVolumes) +
                            " a book holds; " + Where(source_, first));
      failed_ = done_ = true;
      return;
    }
    cutNote_ = "only its first " + std::to_string(pub::kMaxVolumes) +
               " volumes are shown, the most a book holds";
    starts.resize(pub::kMaxVolumes);
    end = first;
  }
  for (std::size_t v = 0; v < starts.size(); ++v) {
    // A volume runs up to the start of the next one and the last up to end: starts at 0 and 400
    // with 900 lines give 0 to 400 and 400 to 900, the upper bound not included.
    plan_.push_back({starts[v].firstLine, v + 1 < starts.size() ? starts[v + 1].firstLine : end,
                     starts[v].continues});
  }
  // A caption that fits the title row beside the title alone may not beside the volume number.
  CheckTitleRow(source_, diagnostics, VolumeLabelWidth(plan_.size(), source_.title.size()));
  // The menu entries of the volumes that are kept.
  menuEntries_ = 0;
  for (const SourceSection& s : source_.sections)
    menuEntries_ += s.hasCaption && s.firstLine - 1 < end ? 1 : 0;
  // Must come after the checks and counts above, which still read the sections from source_. From
  // here on source_ is the frame that every volume copies: settings and menu screen without text.
  // The clearing makes sure of that, as a moved-from vector need not be empty.
  lines_ = std::move(source_.lines);
  sections_ = std::move(source_.sections);
  source_.lines.clear();
  source_.sections.clear();
}

// Makes one volume for each call. The call that fails still returns true, so a caller that runs
// this until it gives false has to ask Failed() afterwards.
bool PlannedBook::Step(int /*waitMs*/) {
  if (done_) return false;
  // The number of volumes finished so far is also the index of the next one in the plan.
  const std::size_t v = volumes_.size();
  std::optional<BoundImage> bound;
  if (single_) {
    bound = LayOut(source_, diagnostics_);
    failed_ = !bound;
  } else {
    const Volume& at = plan_[v];
    // The text's forms are moved, because no other volume needs them, while the menu screen's are
    // copied below for the volumes to come. stored_ keeps its length, so the plan's indexes stay
    // good.
    std::vector<std::vector<uint8_t>> stored(
        std::make_move_iterator(stored_.begin() + static_cast<std::ptrdiff_t>(at.firstLine)),
        std::make_move_iterator(stored_.begin() + static_cast<std::ptrdiff_t>(at.endLine)));
    // Every volume carries the menu screen.
    stored.insert(stored.end(),
                  stored_.end() - static_cast<std::ptrdiff_t>(source_.menuScreen.size()),
                  stored_.end());
    // Collects this volume's messages apart from the book's, where they would repeat the checks
    // already made. If the layout fails, the first of them is quoted.
    Diagnostics own(diagnostics_.File());
    bound = LayOutStored(
        VolumeSource(source_, lines_, sections_, at.firstLine, at.endLine, at.continues), stored,
        own);
    if (!bound) {
      diagnostics_.Error(source_.end, "internal error: volume " + std::to_string(v + 1) +
                                          " does not lay out: " + own.Messages().front());
      failed_ = true;
    } else if (at.continues) {
      // A section that runs over three volumes stands in the section table of each, but counts
      // once in the summary.
      --bound->summary.sections;  // the continued section is counted where it begins
    }
  }
  if (failed_) {
    done_ = true;
    return true;
  }
  Add(std::move(*bound));
  done_ = volumes_.size() == plan_.size();
  return true;
}

std::optional<BoundImage> LayOutBook(PublicationSource source, Diagnostics& diagnostics) {
  PlannedBook book(std::move(source), diagnostics);
  // Each pass binds a volume; the loop ends after the last one or after a failure.
  while (book.Step(0)) {
  }
  if (book.Failed()) return std::nullopt;
  BoundImage bound;
  bound.summary = book.Summary();
  // Copied, not moved, since the list that is handed over next must still hold its first volume.
  bound.image = book.Volumes().front();
  if (book.PlannedVolumes() > 1) {
    // Filled for a real book alone. A publication that fits one image leaves volumes empty and is
    // found in image.
    bound.volumes = std::move(book.Volumes());
  } else {
    bound.summary.volumes = 1;
  }
  return bound;
}

namespace {
std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The parameter is an unsigned char because tolower is undefined for negative values, which a
  // plain char above 127 can be.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}
}  // namespace

std::optional<SourceFormat> FormatNamed(std::string_view name) {
  if (name == "markdown") return SourceFormat::kMarkdown;
  if (name == "text") return SourceFormat::kText;
  if (name == "qsrc" || name == "source") return SourceFormat::kSource;
  return std::nullopt;
}

bool IsSourcePath(const std::filesystem::path& path) {
  std::string ext = LowerExtension(path);
  return ext == ".qsrc" || ext == ".md" || ext == ".markdown" || ext == ".txt";
}

SourceFormat FormatOf(const std::filesystem::path& path, SourceFormat chosen) {
  if (chosen != SourceFormat::kByExtension) return chosen;
  std::string ext = LowerExtension(path);
  if (ext == ".txt") return SourceFormat::kText;
  // Any other extension, or none, is read as the binder's own source format, even where
  // IsSourcePath would not accept the path.
  return ext == ".md" || ext == ".markdown" ? SourceFormat::kMarkdown : SourceFormat::kSource;
}

std::optional<BoundImage> BindSource(std::string_view content, const std::filesystem::path& path,
                                     SourceFormat format, Diagnostics& diagnostics,
                                     ParseOptions options) {
  SourceFormat chosen = FormatOf(path, format);
  PublicationSource source;
  if (chosen == SourceFormat::kMarkdown) {
    source = ImportMarkdown(content, path, diagnostics, options);
  } else if (chosen == SourceFormat::kText) {
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    source = ImportText(bytes, path.filename().string(), diagnostics, options);
  } else {
    source = ParseSource(content, path.parent_path(), diagnostics, options);
  }
  diagnostics.SumUpCharacters();
  // The lines of a faulty source are still checked, so that one run lists
  // every fault; a Markdown source with faults may lack lines.
  if (chosen == SourceFormat::kMarkdown && diagnostics.HasErrors()) return std::nullopt;
  // Errors found by the parser do not get lost here: a single image and a planned book both end
  // without a result when diagnostics holds any.
  return LayOutBook(std::move(source), diagnostics);
}

std::optional<BoundImage> BindSourceFile(const std::filesystem::path& path,
                                         Diagnostics& diagnostics, SourceFormat format,
                                         ParseOptions options) {
  std::string fault;
  auto bytes = ReadWholeFile(path, &fault);
  if (!bytes) {
    // There is no text to point into yet, so the message is given the first position of the file.
    diagnostics.Error({1, 1}, "cannot read the source file: " + fault);
    return std::nullopt;
  }
  std::string content(bytes->begin(), bytes->end());
  return BindSource(content, path, format, diagnostics, options);
}

std::string SummaryText(const BindSummary& s) {
  // The sizes are unsigned, so the comparison must come first: text that hardly compresses can
  // take more bytes stored than written, and then the saving is shown as 0.
  std::size_t saved = s.plainBytes > s.textBytes ? s.plainBytes - s.textBytes : 0;
  char percent[32];
  // From 50,000 bytes down to 40,000 the saving is 10,000, shown as 20.0%. Empty counts give 0.0%
  // instead of a division by zero.
  std::snprintf(
      percent, sizeof percent, "%.1f%%",
      s.plainBytes ? 100.0 * static_cast<double>(saved) / static_cast<double>(s.plainBytes) : 0.0);
  auto count = [](std::size_t n, const char* one, const char* many) {
    return Thousands(n) + " " + (n == 1 ? one : many);
  };
  // A book of volumes: the counts of the whole book, each volume's text within an image's room.
  std::string volumes = s.volumes > 1 ? Thousands(s.volumes) + " volumes: " : "";
  // For a book textBytes is the sum over its volumes and may exceed one image's room, so the room
  // is given for each volume.
  std::string room = s.volumes > 1 ? " bytes in " + Thousands(s.volumes) + " volumes of " +
                                         Thousands(pub::kTextSize) + " each"
                                   : " of " + Thousands(pub::kTextSize) + " bytes";
  return volumes + count(s.lines, "line", "lines") +
         (s.menuScreenLines ? " (+" + std::to_string(s.menuScreenLines) + " menu-screen)" : "") +
         ", " + count(s.sections, "section", "sections") + ", " +
         count(s.menuEntries, "menu entry", "menu entries") + "; text " + Thousands(s.textBytes) +
         room + "; phrase compression saved " + Thousands(saved) + " bytes (" + percent + ")";
}

}  // namespace quire::bind
