/*
 * Settles which lines an output command covers and then walks through them. AskOutputRange turns a
 * key into a first and last line, a volume and the whole-book flag in r.output, and
 * ForEachOutputLine later reads these to call back line by line. Callers must check
 * r.core.lastPromptKey in between: after Esc the range still holds its earlier values.
 */
#include "output/output_range.h"

#include <algorithm>

#include "core/reader.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/block_marking.h"
#include "viewer/colour_schemes.h"
#include "viewer/status_line.h"
#include "viewer/volumes.h"

namespace quire::output {

namespace {

constexpr uint8_t kBlockOnlyRights = 3;
constexpr std::string_view kRangeQuestion =
    " <W>hole manuscript, <S>ection, s<C>reen, or <M>arked text? (or Esc) ";

uint8_t AskRangeLetter(Reader& r, uint8_t d) {
  String255 question(kRangeQuestion);
  question.Append(d);
  question.Append(' ');
  viewer::WriteHere(r, question);
  // The cursor stands just past the closing blank, so two columns back is the default letter,
  // which Enter accepts.
  screen::PlaceCursor(r, static_cast<uint8_t>(screen::CursorColumn(r) - 2), r.core.screenRows);
  screen::ShowCursor(r);
  uint8_t k = ReadOfferedKey(r, "CMSW\r\x1b");
  r.core.lastPromptKey = k == kEsc ? kEsc : 0;
  screen::HideCursor(r);
  return k == kEnter ? d : k;
}

}  // namespace

uint8_t ReadOfferedKey(Reader& r, std::string_view offered) {
  for (;;) {
    uint8_t k = screen::ReadKeyCode(r);
    // An extended key's scan code can equal an offered letter: Right arrow is 77, 'M', and Del is
    // 83, 'S'.
    if (r.keys.extendedKey) continue;
    if (k >= 'a' && k <= 'z') k = static_cast<uint8_t>(k - 0x20);
    if (offered.find(static_cast<char>(k)) != std::string_view::npos) return k;
  }
}

void AskOutputRange(Reader& r) {
  OutputState& o = r.output;
  r.block.blockFollows = false;
  o.markedOutput = false;
  // Cleared here because the question, which also sets it, is skipped when only marked text may be
  // output.
  r.core.lastPromptKey = 0;
  const uint8_t row = r.core.screenRows;
  screen::PlaceCursor(r, 1, row);
  r.m().Con().SetAttr(r.colours.promptAttr);
  screen::WriteAt(r, 1, row, r.colours.promptAttr, screen::CharString(' ', 80));
  const uint8_t d = r.block.markingActive ? 'M' : 'S';
  uint8_t answer = r.record().OutputRights() == kBlockOnlyRights ? 'M' : AskRangeLetter(r, d);
  // Must come before wholeBook is worked out, so that a section answer in a book without sections
  // covers every volume.
  if (r.record().SectionCount() == 0 && answer == 'S') answer = 'W';
  // In a book of several volumes the whole manuscript is every volume; the
  // other ranges lie in the volume shown, the block in its own.
  if (answer != kEsc) {
    o.wholeBook = answer == 'W' && viewer::MultiVolume(r);
    o.outVolume = answer == 'M' ? r.block.blockVolume : r.volumes.shown;
  }
  switch (answer) {
    case 'W':
      o.outFirst = 1;
      o.outLast = r.core.lineCount;
      break;
    case 'S':
      o.outFirst = viewer::SectionStartLine(r);
      o.outLast = viewer::SectionEndLine(r);
      break;
    case 'C': {
      uint32_t bottom = r.nav.topLine + r.core.screenRows - 3u;
      o.outFirst = r.nav.topLine;
      o.outLast = static_cast<uint16_t>(std::min<uint32_t>(bottom, r.core.lineCount));
      break;
    }
    case 'M':
      if (r.block.markingActive) {
        o.markedOutput = true;
        o.outFirst = r.block.blockStart;
        o.outLast = r.block.blockEnd;
      } else {
        ReportNoBlock(r);
      }
      break;
    default:  // Esc: the range stays as it was
      break;
  }
  viewer::UseTextColour(r);
  viewer::DrawStatusLine(r);
}

bool ForEachOutputLine(Reader& r, const std::function<bool(uint16_t)>& line) {
  const OutputState& o = r.output;
  viewer::VolumeVisit visit(r, o.wholeBook ? 0 : o.outVolume);
  if (!o.wholeBook) {
    // A 16-bit counter would wrap at an outLast of 65535 and never end.
    for (uint32_t l = o.outFirst; l <= o.outLast; ++l) {
      if (!line(static_cast<uint16_t>(l))) return false;
    }
    return true;
  }
  for (uint8_t v = 0; v < r.volumes.count; ++v) {
    visit.Move(v);
    // lineCount is read after the move to volume v; outFirst and outLast play no part here.
    for (uint32_t l = 1; l <= r.core.lineCount; ++l) {
      if (!line(static_cast<uint16_t>(l))) return false;
    }
  }
  return true;
}

void ReportNoBlock(Reader& r) {
  viewer::DrawStatusLine(r);
  viewer::PressAnyKey(r, String255("No text has been marked.  Press \"B\" to mark a block"));
  // Makes a missing block look like a cancelled question to the caller of AskOutputRange.
  r.core.lastPromptKey = kEsc;
  viewer::UseTextColour(r);
  viewer::DrawStatusLine(r);
}

}  // namespace quire::output
