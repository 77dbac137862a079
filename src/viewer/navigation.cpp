#include "viewer/navigation.h"

#include "core/reader.h"
#include "output/block_marking.h"
#include "viewer/page_rendering.h"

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
  output::UpdateBlock(r);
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
  output::SectionStartLine(r);
  if (n > 0 && r.nav.topLine < S(r, 1)) return 0;
  return r.block.currentSection;
}

}  // namespace

void LineUp(Reader& r) {
  if (r.nav.topLine <= 1) return;
  ScrollWindow(r, true);
  --r.nav.topLine;
  output::UpdateBlock(r);
  if (r.block.blockFollows) {
    DrawPage(r);
  } else {
    DrawLine(r, r.nav.topLine, 2);
  }
}

void LineDown(Reader& r) {
  if (LastShown(r) >= r.core.lineCount) return;
  ++r.nav.topLine;
  output::UpdateBlock(r);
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
  if (LastShown(r) >= r.core.lineCount) return;
  MoveTo(r, r.nav.topLine + PageStep(r));
}

void PageUp(Reader& r) {
  if (r.nav.topLine <= 1) return;
  int top = r.nav.topLine;
  MoveTo(r, top < r.core.screenRows - 2 ? 1 : top - PageStep(r));
}

void GoToTop(Reader& r) {
  MoveTo(r, 1);
}

void GoToEnd(Reader& r) {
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
  if (n == 0) return;
  int current = SectionOfTopLine(r);
  if (current < n) MoveTo(r, S(r, current + 1));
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
  MoveTo(r, top);
}

void SetBookmark(Reader& r) {
  r.nav.bookmark = {r.nav.topLine, r.nav.leftColumn};
}

void GoToBookmark(Reader& r) {
  if (r.nav.bookmark.line == 0) return;
  r.nav.topLine = r.nav.bookmark.line;
  r.nav.leftColumn = r.nav.bookmark.column;
  DrawPage(r);
}

}  // namespace quire::viewer
