/*
 * Turns stored lines into plain text. DecodeLine finds a line through the line table and lets its
 * first byte choose the form: run-length lines go element by element through NextRun, others byte
 * by byte with phrases expanded. The kind it finds is kept in the publication for later callers.
 * The walks stop at a line end, which TextBlock also supplies past the end of the block, so they
 * terminate even on damaged data.
 */
#include "publication/line_decoding.h"

#include <array>

#include "publication/phrase_dictionary.h"

namespace quire::publication {

namespace {

// The escape 0, 0, d and the values it carries; any other d stands for 0.
struct Escape {
  uint8_t digit, value;
};
// A raw 13 would end the line, so a run of 13 copies is stored with its count as 0, 0, '3'.
constexpr std::array<Escape, 5> kEscapes = {{{'1', 9}, {'2', 10}, {'3', 13}, {'4', 26}, {'5', 27}}};

uint8_t EscapedValue(uint8_t d) {
  for (Escape e : kEscapes) {
    if (e.digit == d) return e.value;
  }
  return 0;
}

// One value of a run-length line; false when the line ends where it would stand.
bool ReadValue(const TextBlock& text, uint32_t& p, uint8_t& value) {
  uint8_t b = text.At(p);
  if (b == kLineEnd) return false;
  // A 0 followed by anything but another 0 is a plain value of 0, one byte long.
  if (b == 0 && text.At(p + 1) == 0) {
    uint8_t d = text.At(p + 2);
    if (d == kLineEnd) return false;
    value = EscapedValue(d);
    p += 3;
    return true;
  }
  value = b;
  p += 1;
  return true;
}

void AppendCopies(String255& s, uint8_t character, uint8_t count) {
  for (uint8_t i = 0; i < count && !s.full(); ++i) s.Append(character);
}

}  // namespace

RunElement NextRun(const TextBlock& text, uint32_t& position, uint8_t kind, uint8_t textColour) {
  RunElement element;
  uint32_t p = position;
  // At the line end the element is all zeros and the position stays put.
  if (text.At(p) == kLineEnd) return element;
  element.attribute = textColour;
  // The && order is the storage order, and the first value missing stops the reading. For kind 0,
  // the bytes 'A', 0, 0, '2' give ten copies of 'A' from 4 bytes.
  bool complete = (kind != kRunLineWithAttributes || ReadValue(text, p, element.attribute)) &&
                  ReadValue(text, p, element.character) && ReadValue(text, p, element.count);
  if (!complete) {
    // Cut short by the line end: nothing of it is shown, and the line ends.
    while (text.At(p) != kLineEnd) ++p;
    element = RunElement{textColour, 0, 0, static_cast<uint8_t>(p - position)};
  }
  element.bytes = static_cast<uint8_t>(p - position);
  position = p;
  return element;
}

void DecodeLine(Publication& publication, uint16_t line, String255& s, bool keepControls) {
  s.clear();
  const PublicationRecord& record = publication.record;
  const TextBlock& text = publication.text;
  if (line > record.LineCount() || line == 0) return;
  uint32_t p = record.LineTable(line);
  uint8_t first = text.At(p);
  publication.kind.isRunLine = IsRunLineKind(first);
  publication.kind.runKind = first;
  if (publication.kind.isRunLine) {
    ++p;
    while (text.At(p) != kLineEnd) {
      RunElement element = NextRun(text, p, first, 0);
      // Characters below 32 become blanks here, so keepControls has no effect on run-length lines.
      AppendCopies(s, element.character < 32 ? ' ' : element.character, element.count);
    }
    return;
  }
  bool compressed = record.PhraseCompression() != 0;
  // The marker counts only in a compressed publication; elsewhere a leading 1 is text.
  if (compressed && first == kUncompressedMarker) {
    compressed = false;
    ++p;
  }
  for (uint8_t c = text.At(p); c != kLineEnd && !s.full(); c = text.At(++p)) {
    if (c == kTab) {
      // A tab is eight blanks wherever it stands, not a move to the next tab stop.
      s.Append("        ");
    } else if (compressed && IsPhraseCode(c)) {
      s.Append(Phrase(c));
    } else if (keepControls || !IsControlByte(c)) {
      s.Append(c);
    }
  }
}

void ClearLineKind(Publication& publication) {
  publication.kind = LineKindState{};
}

uint16_t HiddenPrefixWidth(const String255& s) {
  if (s.size() < 2 || s[0] != '[' || s[1] != 'X') return 0;
  std::size_t i = 3;
  while (i < s.size() && s[i] != ']') ++i;  // s[i] is character i + 1
  // The width includes the closing bracket: "[X12]AB" gives 5.
  return static_cast<uint16_t>(i + 1);
}

}  // namespace quire::publication
