/*
 * Turns the bytes of an image into a text listing. DumpImage refuses a span of the wrong size,
 * notes any validation fault, and works on its own copy of the bytes, over which it builds a
 * Publication. The record's fields are printed first, because the line count in the copy is then
 * raised to cover the menu screen. After that DumpLine decodes the lines one by one and shows
 * run-length lines a second time as their elements.
 */
#include "bind/dump.h"

#include <cstdio>
#include <vector>

#include "bind/cp437.h"
#include "bind/markup.h"
#include "publication/image.h"
#include "publication/layout.h"
#include "publication/line_decoding.h"
#include "publication/publication_record.h"

namespace quire::bind {

namespace pub = quire::publication;
namespace off = quire::publication::offset;

namespace {

// A byte has at most two hex digits, so four characters hold it with its terminator; 7 gives "07".
std::string Hex(uint8_t b) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%02X", b);
  return buffer;
}

// Pads the name to 20 columns so that the values line up: "SectionCount" has 12 letters and gets 8
// blanks. The 32-byte buffer bounds the name only; the value is appended afterwards and may have
// any length.
std::string Field(const char* name, const std::string& value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "  %-20s ", name);
  return buffer + value + "\n";
}

template <std::size_t K>
std::string Quoted(const FixedString<K>& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) out += Cp437ToUtf8(s[i]);
  return out + "\"";
}

// Decoded text with the bytes that are not shown as themselves in markup.
std::string Marked(const String255& s, uint8_t pageBreak) {
  // The order of the tests decides what a byte is shown as. Markup names win over the page-break
  // character, and the page-break character wins over 0, so with a page-break character of 0 each
  // 0 byte is listed as {page}. A brace is doubled to tell it from the braces of markup.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    uint8_t c = s[i];
    if (std::optional<std::string_view> markup = MarkupName(c)) {
      out += '{';
      out += *markup;
      out += '}';
    } else if (c == '{') {
      out += "{{";
    } else if (c == pageBreak) {
      out += "{page}";
    } else if (c == 0) {
      out += "{#0}";
    } else {
      out += Cp437ToUtf8(c);
    }
  }
  return out;
}

// For run-length lines, whose bytes are all glyphs: a brace stays single here, where Marked would
// double it.
std::string Glyphs(const String255& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) out += Cp437ToUtf8(s[i]);
  return out;
}

// Values outside 0 to 3 get a text too, since a damaged image is also listed; DumpRecord prints
// the number beside it.
const char* RightsText(uint8_t rights) {
  switch (rights) {
    case 0:
      return " (no output)";
    case 1:
      return " (printing)";
    case 2:
      return " (printing and sending to a file)";
    case 3:
      return " (a marked block only, of at most OutputLineCap lines)";
    default:
      return " (unknown)";
  }
}

std::string DumpRecord(const pub::PublicationRecord& r) {
  std::string out = "Record\n";
  auto n = [](unsigned v) { return std::to_string(v); };
  out += Field("LeftMargin", n(r.LeftMargin()));
  out += Field("DefaultScheme", n(r.DefaultScheme()));
  out +=
      Field("CustomColours", "bar " + Hex(r.CustomBar()) + "  text " + Hex(r.CustomText()) +
                                 "  bold " + Hex(r.CustomBold()) + "  italic " +
                                 Hex(r.CustomItalic()) + "  underline " + Hex(r.CustomUnderline()));
  out += Field("MenuNormalAttr", Hex(r.MenuNormalAttr()));
  out += Field("MenuHighlightAttr", Hex(r.MenuHighlightAttr()));
  out += Field("Title", Quoted(r.Title()));
  out += Field("HeaderLineCount", n(r.HeaderLineCount()));
  // The count comes from the image and may be larger than the table. It is printed as stored on
  // the line above, but the loop stops at the table's capacity; the menu, section and info loops
  // below do the same.
  for (int i = 1; i <= std::min<int>(r.HeaderLineCount(), pub::kMaxHeaderLines); ++i)
    out += Field(("HeaderLines[" + n(i) + "]").c_str(), Quoted(r.HeaderLine(i)));
  out += Field("MenuStyle", n(r.MenuStyle()));
  out += Field("MenuCount", n(r.MenuCount()));
  for (int i = 1; i <= std::min<int>(r.MenuCount(), pub::kMaxMenuEntries); ++i)
    out += Field(("MenuEntries[" + n(i) + "]").c_str(), Quoted(r.MenuEntry(i)));
  out += Field("LineCount", n(r.LineCount()));
  out += Field("SectionCount", n(r.SectionCount()));
  for (int k = 1; k <= std::min<int>(r.SectionCount(), pub::kMaxSections); ++k)
    out += Field(("SectionTable[" + n(k) + "]").c_str(), "line " + n(r.SectionTable(k)));
  out += Field("PhraseCompression", n(r.PhraseCompression()));
  out += Field("InfoLineCount", n(r.InfoLineCount()));
  for (int i = 1; i <= std::min<int>(r.InfoLineCount(), pub::kMaxInfoLines); ++i)
    out += Field(("InfoText[" + n(i) + "]").c_str(), Quoted(r.InfoLine(i)));
  out += Field("OutputRights", n(r.OutputRights()) + RightsText(r.OutputRights()));
  out += Field("PageBreakChar", Hex(r.PageBreakChar()) + " " + Cp437ToUtf8(r.PageBreakChar()));
  out += Field("MenuScreenFlag", n(r.MenuScreenFlag()));
  out += Field("MenuScreenLineCount", n(r.MenuScreenLineCount()));
  out += Field("OutputLineCap", n(r.OutputLineCap()));
  return out;
}

// The elements of a run-length line as [attribute 'character' xcount].
std::string Runs(pub::Publication& p, uint16_t line) {
  // The first byte of the line is its kind and tells NextRun how to read the elements after it.
  // NextRun moves `at` past each element, which is what brings the loop to the line end.
  uint32_t at = p.record.LineTable(line);
  uint8_t kind = p.text.At(at++);
  std::string out;
  while (p.text.At(at) != pub::kLineEnd) {
    pub::RunElement e = pub::NextRun(p.text, at, kind, 0x07);
    if (!out.empty()) out += ' ';
    out += '[';
    if (kind == pub::kRunLineWithAttributes) out += Hex(e.attribute) + " ";
    out += '\'';
    out += Cp437ToUtf8(e.character);
    out += "' x";
    out += std::to_string(e.count);
    out += ']';
  }
  return out;
}

std::size_t StoredLength(const pub::Publication& p, uint16_t line) {
  // A run line's escapes never hold a 13, so its first 13 is its end too.
  uint32_t start = p.record.LineTable(line), at = start;
  while (at < pub::kTextSize && p.text.At(at) != pub::kLineEnd) ++at;
  // The kind byte is counted and the line end is not: a line starting at 100 with its 13 at 112
  // has 12 stored bytes. Without a line end the count stops at the end of the text block.
  return at - start;
}

std::string DumpLine(pub::Publication& p, uint16_t line) {
  String255 s;
  pub::DecodeLine(p, line, s, true);
  uint32_t start = p.record.LineTable(line);
  uint8_t first = p.text.At(start);
  const char* kind = !p.kind.isRunLine                      ? "text  "
                     : first == pub::kRunLineWithAttributes ? "colour"
                                                            : "draw  ";
  // A first byte of 1 has this meaning only in a text line of an image with phrase compression;
  // elsewhere no "u" is shown.
  bool marked = !p.kind.isRunLine && p.record.PhraseCompression() && first == 1;
  char head[64];
  std::snprintf(head, sizeof head, "%6u @%-5u %3zu %s%s|", static_cast<unsigned>(line),
                static_cast<unsigned>(start), StoredLength(p, line), kind, marked ? "u" : " ");
  std::string out = head;
  out += p.kind.isRunLine ? Glyphs(s) : Marked(s, p.record.PageBreakChar());
  out += "|\n";
  // The head is 6 + 2 + 5 + 1 + 3 + 1 + 6 + 1 + 1 = 26 characters wide, so the elements start
  // below the line's first glyph. A change of the head's format must change this number too.
  if (p.kind.isRunLine) out += std::string(26, ' ') + Runs(p, line) + "\n";
  return out;
}

}  // namespace

std::string DumpImage(std::span<const uint8_t> image) {
  std::string out;
  // The size must be right before anything else, because the record and the text block are laid
  // over fixed offsets of the copy.
  if (image.size() != pub::kImageSize)
    return "not an image: " + std::to_string(image.size()) + " bytes\n";
  if (auto fault = pub::ValidateImage(image)) out += "DAMAGED: " + *fault + "\n";
  // The line count is patched below and the caller's bytes are const, hence the copy.
  std::vector<uint8_t> copy(image.begin(), image.end());
  pub::Publication p;
  p.record = pub::PublicationRecord(copy.data());
  p.text = pub::TextBlock(copy.data() + pub::kRecordSize);
  out += DumpRecord(p.record);
  unsigned lines = p.record.LineCount();
  // Both counts come from the image, so their sum is capped at the size of the line table.
  unsigned total = std::min<unsigned>(lines + p.record.MenuScreenLineCount(), pub::kMaxLines);
  // Menu-screen lines decode only while LineCount covers them.
  copy[off::kLineCount] = static_cast<uint8_t>(total & 0xFF);
  copy[off::kLineCount + 1] = static_cast<uint8_t>(total >> 8);
  out += "Lines (number, offset, stored bytes, kind, u = stored without phrases)\n";
  for (unsigned i = 1; i <= total; ++i) {
    if (i == lines + 1) out += "Menu screen\n";
    out += DumpLine(p, static_cast<uint16_t>(i));
  }
  return out;
}

}  // namespace quire::bind
