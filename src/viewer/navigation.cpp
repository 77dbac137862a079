#include "viewer/navigation.h"

#include "core/reader.h"
#include "viewer/block_marking.h"
#include "viewer/page_rendering.h"
#include "viewer/volumes.h"

namespace quire::viewer {

namespace {

// The highest LeftColumn from which a step to the right is still taken.
constexpr uint8_t kLastShiftFrom = 185;
constexpr uint8_t kShiftStep = 8;

// Lines of one page step: the window's rows less one line of overlap.
int PageStep(const Reader& r) {
  return r.core.screenRows - 3;
}
int LastShown(const Reader& r) {
  return r.nav.topLine + PageStep(r);
}

uint16_t S(const Reader& r, int k) {
  return r.record().SectionTable(k);
}

void MoveTo(Reader& r, int topLine) {
  r.nav.topLine = static_cast<uint16_t>(topLine);
  UpdateBlock(r);
  DrawPage(r);
}

void SetLeftColumn(Reader& r, int column) {
  r.nav.leftColumn = static_cast<uint8_t>(column);
  DrawPage(r);
}

// The section that holds the top line; 0 while the top line lies before the
// first section, where the section lookup leaves its number untouched and
// S(0) does not exist.
int SectionOfTopLine(Reader& r) {
  int n = r.record().SectionCount();
  SectionStartLine(r);
  if (n > 0 && r.nav.topLine < S(r, 1)) return 0;
  return r.block.currentSection;
}

// At the last line of a volume: true when there is more after it, in the
// volume (one still open, waited for) or after it; with the next volume
// then shown from its first line.
bool EnterNextVolume(Reader& r) {
  if (!MultiVolume(r) || !BindPastLine(r, static_cast<uint16_t>(LastShown(r)))) return false;
  if (LastShown(r) < r.core.lineCount) return true;
  ShowVolume(r, static_cast<uint8_t>(r.volumes.shown + 1));
  MoveTo(r, 1);
  return false;
}

// Where the window stands at the end of the volume in place: its last line
// in the window's last row, or its first line where it all fits.
int EndTopLine(const Reader& r) {
  return r.core.lineCount > r.core.screenRows - 2 ? r.core.lineCount - PageStep(r) : 1;
}

// Before the first line of a volume, the end of the one before.
void EnterPreviousVolume(Reader& r) {
  if (!MultiVolume(r) || r.volumes.shown == 0) return;
  ShowVolume(r, static_cast<uint8_t>(r.volumes.shown - 1));
  MoveTo(r, EndTopLine(r));
}

// The first line of the last section of the volume in place (line 1 without sections).
int LastSectionStart(const Reader& r) {
  int n = r.record().SectionCount();
  return n > 0 ? S(r, n) : 1;
}

}  // namespace

void LineUp(Reader& r) {
  if (r.nav.topLine <= 1) return EnterPreviousVolume(r);
  ScrollWindow(r, true);
  --r.nav.topLine;
  UpdateBlock(r);
  if (r.block.blockFollows) {
    DrawPage(r);
  } else {
    DrawLine(r, r.nav.topLine, 2);
  }
}

void LineDown(Reader& r) {
  if (LastShown(r) >= r.core.lineCount && !EnterNextVolume(r)) return;
  ++r.nav.topLine;
  UpdateBlock(r);
  ScrollWindow(r, false);
  // A following block whose start moves down leaves rows above the new one
  // with a stale colour; redraw them all, as scrolling up does.
  if (r.block.markingActive && r.block.blockFollows) {
    DrawPage(r);
  } else {
    DrawLine(r, static_cast<uint16_t>(LastShown(r)), static_cast<uint8_t>(r.core.screenRows - 1));
  }
}

void PageDown(Reader& r) {
  if (LastShown(r) >= r.core.lineCount && !EnterNextVolume(r)) return;
  MoveTo(r, r.nav.topLine + PageStep(r));
}

void PageUp(Reader& r) {
  if (r.nav.topLine <= 1) return EnterPreviousVolume(r);
  int top = r.nav.topLine;
  MoveTo(r, top < r.core.screenRows - 2 ? 1 : top - PageStep(r));
}

void GoToTop(Reader& r) {
  // The top and the end are those of the whole book.
  if (MultiVolume(r)) ShowVolume(r, 0);
  MoveTo(r, 1);
}

void GoToEnd(Reader& r) {
  // The end of a book being bound is where its binding ends, or, when an Esc
  // gives that wait up, the end of what has come.
  CompleteBook(r);
  // The end of a book cut short says again that its text goes on.
  r.volumes.notePending = !r.m().CutNote().empty();
  if (MultiVolume(r)) {
    ShowVolume(r, static_cast<uint8_t>(r.volumes.count - 1));
    return MoveTo(r, EndTopLine(r));
  }
  if (r.core.lineCount <= r.core.screenRows - 2) return;
  MoveTo(r, r.core.lineCount - PageStep(r));
}

void ColumnLeft(Reader& r) {
  if (r.nav.leftColumn > 0) SetLeftColumn(r, r.nav.leftColumn - 1);
}

void ColumnRight(Reader& r) {
  if (r.nav.leftColumn <= kLastShiftFrom) SetLeftColumn(r, r.nav.leftColumn + 1);
}

void ShiftLeft(Reader& r) {
  int column = r.nav.leftColumn;
  SetLeftColumn(r, column >= kShiftStep ? column - kShiftStep : 0);
}

void ShiftRight(Reader& r) {
  if (r.nav.leftColumn <= kLastShiftFrom) SetLeftColumn(r, r.nav.leftColumn + kShiftStep);
}

void NextSection(Reader& r) {
  int n = r.record().SectionCount();
  int current = n == 0 ? 0 : SectionOfTopLine(r);
  if (n > 0 && current < n) return MoveTo(r, S(r, current + 1));
  // In the last section of a volume, the first section of the next.
  if (!MultiVolume(r) || !BindVolumesTo(r, static_cast<uint8_t>(r.volumes.shown + 1))) return;
  ShowVolume(r, static_cast<uint8_t>(r.volumes.shown + 1));
  MoveTo(r, r.record().SectionCount() > 0 ? S(r, 1) : 1);
}

void PreviousSection(Reader& r) {
  int n = r.record().SectionCount();
  int top = 1;
  if (n > 1) {
    int current = SectionOfTopLine(r);
    top = r.nav.topLine;
    if (current == 0) {
      top = 1;  // before the first section: back to the publication's start
    } else if (r.nav.topLine != S(r, current)) {
      top = S(r, current);
    } else if (current > 1) {
      top = S(r, current - 1);
    }
  }
  // Already at the first section of a volume: the last section of the one before.
  bool atFirst = top == r.nav.topLine && (n == 0 || top <= S(r, 1));
  if (MultiVolume(r) && r.volumes.shown > 0 && atFirst) {
    ShowVolume(r, static_cast<uint8_t>(r.volumes.shown - 1));
    top = LastSectionStart(r);
  }
  MoveTo(r, top);
}

void SetBookmark(Reader& r) {
  r.nav.bookmark = {r.nav.topLine, r.nav.leftColumn, r.volumes.shown};
}

void GoToBookmark(Reader& r) {
  if (r.nav.bookmark.line == 0) return;
  if (MultiVolume(r)) ShowVolume(r, r.nav.bookmark.volume);
  r.nav.topLine = r.nav.bookmark.line;
  r.nav.leftColumn = r.nav.bookmark.column;
  DrawPage(r);
}

}  // namespace quire::viewer
