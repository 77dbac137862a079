/*
 * Shows the section captions over the whole screen in one, two or three columns and moves a
 * highlight among them until a key ends the choice. SelectFromList lays the entries out, draws
 * them and reads keys, and starts over with a full redraw when the quit dialog is refused.
 * EntryPosition and MoveSelection read the same MenuLayout, so a change to how columns are filled
 * touches both. The highlighted entry is r.menu.menuSelection, counted from 1, and
 * r.menu.captionWidth must be set before the layout is computed.
 */
#include "menus/selection_list.h"

#include <algorithm>

#include "base/program_end.h"
#include "core/reader.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/page_rendering.h"
#include "viewer/status_line.h"
#include "viewer/video_setup.h"

namespace quire::menus {

namespace {

constexpr uint8_t kEnter = 13, kEsc = 27, kCancel = 'C', kQuit = 'Q', kYes = 'Y', kNo = 'N';
constexpr uint8_t kAccepted = 0, kCancelled = 27;
constexpr uint8_t kHeaderColour = 14;
constexpr uint8_t kThreeColumnWidth = 22;
constexpr uint8_t kUpperHalf = 0xDF, kLowerHalf = 0xDC;
constexpr uint8_t kBandWidth = 41;  // between the two edge bands

uint8_t Half(int v) {
  return static_cast<uint8_t>(v / 2);
}
uint8_t CeilDiv(int v, int d) {
  return static_cast<uint8_t>((v + d - 1) / d);
}

// Columns are centred on screen column 41, on 21 and 61, or on 17, 41 and 65. topRow lies one
// above the first entry: 5 entries give 14 - 2 - 1 = 11 and stand in rows 12 to 16.
MenuLayout Compute(uint8_t n, uint8_t w) {
  MenuLayout l;
  if (n <= 16) {
    l.columns = 1;
    l.x1 = static_cast<uint8_t>(41 - Half(w));
    l.topRow = static_cast<uint8_t>(14 - Half(n));
    if (n < 7) --l.topRow;
    if (n == 16) ++l.topRow;
  } else if (n <= 32) {
    l.columns = 2;
    l.column1Last = CeilDiv(n, 2);
    l.x1 = static_cast<uint8_t>(21 - Half(w));
    l.x2 = static_cast<uint8_t>(61 - Half(w));
    l.topRow = static_cast<uint8_t>(14 - Half(l.column1Last));
    if (n > 30) ++l.topRow;
  } else {
    l.columns = 3;
    l.column1Last = CeilDiv(n, 3);
    // What the first column leaves is halved, rounding up, so a later column is never longer than
    // an earlier one: 35 entries split into 12, 12 and 11.
    l.column2Last = static_cast<uint8_t>(l.column1Last + CeilDiv(n - l.column1Last, 2));
    l.x1 = static_cast<uint8_t>(17 - Half(w));
    l.x2 = static_cast<uint8_t>(41 - Half(w));
    l.x3 = static_cast<uint8_t>(65 - Half(w));
    l.topRow = static_cast<uint8_t>(14 - Half(l.column1Last));
  }
  return l;
}

// Three columns of wider captions do not fit: the captions themselves are
// cut, so that every other place showing them shows the same text.
void CutCaptions(Reader& r) {
  publication::PublicationRecord& record = r.pub.record;
  for (int i = 1; i <= record.MenuCount(); ++i) {
    auto caption = record.MenuEntry(i);
    caption.Resize(std::min<std::size_t>(caption.size(), kThreeColumnWidth));
    record.SetMenuEntry(i, caption);
  }
  // LayOutMenu computes again from this width. At 22 the columns take 6 to 27, 30 to 51 and 54 to
  // 75, two blanks apart.
  r.menu.captionWidth = kThreeColumnWidth;
}

void DrawEntry(Reader& r, const MenuLayout& layout, uint8_t i, uint8_t attr) {
  uint8_t column = 0, row = 0;
  EntryPosition(layout, i, column, row);
  screen::WriteAt(r, column, row, attr, r.record().MenuEntry(i));
}

void DrawMenuScreen(Reader& r) {
  // The menu screen's lines are numbered on from the text's last line. They are drawn from column
  // 0 whatever the page's left column is, which is put back afterwards.
  const uint8_t keptColumn = r.nav.leftColumn;
  r.nav.leftColumn = 0;
  r.menu.drawingMenuScreen = true;
  r.pub.kind = {};
  const int lineCount = r.core.lineCount;
  const int last = lineCount + r.record().MenuScreenLineCount();
  for (int line = lineCount + 1; line <= last; ++line) {
    if (line - lineCount > r.core.screenRows) break;
    viewer::DrawLine(r, static_cast<uint16_t>(line), static_cast<uint8_t>(line - lineCount));
  }
  r.menu.drawingMenuScreen = false;
  r.nav.leftColumn = keptColumn;
}

// The edge bands are 20 and 19 wide, so with the 41 between them a row fills all 80 columns.
String255 BandRow(const Reader& r, uint8_t middle) {
  String255 s = EdgeBand(r, 1);
  s.Append(screen::CharString(middle, kBandWidth));
  s.Append(EdgeBand(r, 2));
  return s;
}

}  // namespace

void DrawFrameAndHeader(Reader& r, uint8_t fg, uint8_t bg) {
  const uint8_t normal = screen::MakeAttr(fg, bg);
  screen::DrawBox(r, 1, 1, 80, r.core.screenRows, fg, bg, 1);
  const uint8_t headers = r.record().HeaderLineCount();
  if (headers == 0) return;
  // The bands replace the top of the frame, so the box has to be drawn first. Three header lines
  // put the upper half blocks in row 1, the headers in rows 2 to 4 and the lower half blocks in
  // row 5.
  screen::WriteAt(r, 1, 1, normal, BandRow(r, kUpperHalf));
  for (uint8_t i = 1; i <= headers; ++i) {
    const uint8_t row = static_cast<uint8_t>(i + 1);
    screen::WriteAt(r, 1, row, normal, BandRow(r, ' '));
    String255 header;
    header.Append(r.record().HeaderLine(i));
    screen::ShowMessage(r, 1, 80, row, kHeaderColour, bg, header);
  }
  screen::WriteAt(r, 1, static_cast<uint8_t>(headers + 2), normal, BandRow(r, kLowerHalf));
}

namespace {

void DrawList(Reader& r, const MenuLayout& layout, uint8_t fg, uint8_t bg, uint8_t highlight) {
  const uint8_t normal = screen::MakeAttr(fg, bg);
  const bool menuScreen = r.record().MenuScreenFlag() != 0;
  if (menuScreen) {
    DrawMenuScreen(r);
  } else {
    DrawFrameAndHeader(r, fg, bg);
  }
  for (uint8_t i = 1; i <= r.record().MenuCount(); ++i) DrawEntry(r, layout, i, normal);
  // Drawn over its normal copy, so it must come after the loop; menuSelection has to be a valid
  // entry number here.
  DrawEntry(r, layout, r.menu.menuSelection, highlight);
  r.m().Con().SetAttr(normal);
  if (!menuScreen) {
    viewer::CentreText(r, 1, 80, r.core.screenRows, normal, String255(kSelectMessage));
  }
}

[[noreturn]] void EndProgram(Reader& r) {
  // The viewer is shut down before the exception leaves the menu; nothing after a call to
  // EndProgram runs.
  viewer::ShutDown(r);
  throw ProgramEnd{0};
}

}  // namespace

void QuitDialog(Reader& r, uint8_t fg, uint8_t bg) {
  // On 25 rows with fewer than three header lines mid is 11: the box covers rows 10 to 16 and the
  // question stands in row 13.
  uint8_t mid = Half(r.core.screenRows);
  if (r.record().HeaderLineCount() < 3) --mid;
  const uint8_t top = static_cast<uint8_t>(mid - 1), bottom = static_cast<uint8_t>(mid + 5);
  screen::FillArea(r, 21, top, 61, bottom, fg, bg, ' ');
  screen::DrawBox(r, 21, top, 61, bottom, fg, bg, 2);
  screen::WriteAt(r, 35, static_cast<uint8_t>(mid + 2), screen::MakeAttr(fg, bg),
                  String255("Quit ? (Y/N)"));
  uint8_t k = 0;
  // The codes count whatever ExtendedKey says: PgDn (scan 81) answers as Q.
  do {
    k = screen::UpperKey(screen::ReadKeyCode(r));
  } while (k != kEsc && k != kNo && k != kQuit && k != kYes);
  if (k == kYes || k == kQuit) EndProgram(r);
  screen::FillArea(r, 21, top, 61, bottom, fg, bg, ' ');
}

MenuLayout LayOutMenu(Reader& r) {
  const uint8_t n = r.record().MenuCount();
  // The number of columns depends on the entry count alone, so the second pass keeps three columns
  // and only moves them. Once cut, the captions are 22 wide and later calls skip this step.
  MenuLayout layout = Compute(n, r.menu.captionWidth);
  if (layout.columns == 3 && r.menu.captionWidth > kThreeColumnWidth) {
    CutCaptions(r);
    layout = Compute(n, r.menu.captionWidth);
  }
  return layout;
}

void EntryPosition(const MenuLayout& l, uint8_t i, uint8_t& column, uint8_t& row) {
  // The column count is tested first because column1Last stays 0 in a one-column layout, as
  // column2Last does in a two-column one. With 35 entries, entry 26 is the second in column three,
  // at topRow + 2.
  if (l.columns == 1 || i <= l.column1Last) {
    column = l.x1;
    row = static_cast<uint8_t>(l.topRow + i);
  } else if (l.columns == 2 || i <= l.column2Last) {
    column = l.x2;
    row = static_cast<uint8_t>(l.topRow + i - l.column1Last);
  } else {
    column = l.x3;
    row = static_cast<uint8_t>(l.topRow + i - l.column2Last);
  }
}

uint8_t MoveSelection(const MenuLayout& l, uint8_t s, uint8_t n, uint8_t scan) {
  const int c1 = l.column1Last, c2 = l.column2Last;
  // A sideways move keeps the row; where the last column is too short for it, the last entry is
  // taken. With 31 entries in two columns, Right from 16 gives 32, cut to 31.
  auto bounded = [n](int v) { return static_cast<uint8_t>(std::min<int>(v, n)); };
  switch (scan) {
    case screen::scan::kUp:
      return s <= 1 ? n : static_cast<uint8_t>(s - 1);
    case screen::scan::kDown:
      return s >= n ? 1 : static_cast<uint8_t>(s + 1);
    case screen::scan::kHome:
      return 1;
    case screen::scan::kEnd:
      return n;
    case screen::scan::kLeft:
      if (l.columns == 1) return s;
      if (l.columns == 2) return bounded(s > c1 ? s - c1 : s + c1);
      // Left from the first column wraps to the third, and Right from the third wraps to the
      // first.
      if (s <= c1) return bounded(s + c2);
      if (s <= c2) return static_cast<uint8_t>(s - c1);
      return static_cast<uint8_t>(s - c2 + c1);
    case screen::scan::kRight:
      if (l.columns == 1) return s;
      if (l.columns == 2) return bounded(s > c1 ? s - c1 : s + c1);
      if (s <= c1) return static_cast<uint8_t>(s + c1);
      if (s <= c2) return bounded(s - c1 + c2);
      return static_cast<uint8_t>(s - c2);
    default:
      return s;
  }
}

String255 EdgeBand(const Reader& r, int side) {
  const uint8_t style = r.record().MenuStyle();
  String255 band;
  if (style <= 10) {
    // Light shade to full block towards the centre.
    struct Run {
      uint8_t ch, left, right;
    };
    // The left counts add up to 20 and the right ones to 19; BandRow relies on both sums.
    constexpr Run kRuns[] = {{0xB0, 11, 10}, {0xB1, 5, 5}, {0xB2, 3, 3}, {0xDB, 1, 1}};
    if (side == 1) {
      for (const Run& run : kRuns) band.Append(screen::CharString(run.ch, run.left));
    } else {
      // The runs are taken backwards, so the right band mirrors the left with its full block
      // towards the centre.
      for (int k = 3; k >= 0; --k) band.Append(screen::CharString(kRuns[k].ch, kRuns[k].right));
    }
    return band;
  }
  // Above 10 the style's tens choose one shade for the whole band: 11 to 20 the lightest, 41 and
  // up the full block.
  uint8_t ch = 0xDB;
  if (style <= 20) {
    ch = 0xB0;
  } else if (style <= 30) {
    ch = 0xB1;
  } else if (style <= 40) {
    ch = 0xB2;
  }
  return screen::CharString(ch, side == 1 ? 20 : 19);
}

void SelectFromList(Reader& r, uint8_t fg, uint8_t bg, uint8_t highlight) {
  const uint8_t normal = screen::MakeAttr(fg, bg);
  const uint8_t n = r.record().MenuCount();
  for (;;) {
    const MenuLayout layout = LayOutMenu(r);
    DrawList(r, layout, fg, bg, highlight);
    uint8_t k = 0;
    for (;;) {
      k = screen::UpperKey(screen::ReadKeyCode(r));
      // Scan codes share values with letters, PgDn's 81 being 'Q', so only this flag tells a
      // movement key from a command.
      const bool extended = r.keys.extendedKey;
      // The old entry loses its highlight before the selection moves; afterwards its number would
      // be gone.
      DrawEntry(r, layout, r.menu.menuSelection, normal);
      if (extended) r.menu.menuSelection = MoveSelection(layout, r.menu.menuSelection, n, k);
      DrawEntry(r, layout, r.menu.menuSelection, highlight);
      if (!extended && (k == kEnter || k == kEsc || k == kCancel || k == kQuit)) break;
    }
    if (k == kEnter || k == kCancel) {
      r.core.lastPromptKey = k == kEnter ? kAccepted : kCancelled;
      screen::HideCursor(r);
      return;
    }
    if (k == kQuit) EndProgram(r);
    // Only Esc gets here. When the dialog returns, the outer loop redraws what it covered, with
    // the selection unchanged.
    QuitDialog(r, fg, bg);
  }
}

}  // namespace quire::menus
