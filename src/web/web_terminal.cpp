/*
 * Joins the emulated PC's video memory and keyboard buffer to the page. Present first fits the
 * picture to the current mode, then paints the rows marked dirty, sends their text and moves the
 * cursor if it changed. PumpKeys takes keys from the page to the machine. Console text gathers in
 * endText_ until Present clears it, so EndText gives what was written since the last screen
 * update.
 */
#include "web/web_terminal.h"

#include "unicode/cp437.h"

namespace quire::web {

namespace {

// How long a command may run without the browser getting a turn, while it
// looks for keys (the Esc of a long search or printout).
constexpr double kTurnEveryMs = 40;

}  // namespace

WebTerminal::WebTerminal(Page& page, const pc::VideoConfig& video)
    : page_(page), adapter_(video.adapter), colourDisplay_(video.colourDisplay) {}

std::string RowText(const uint8_t* cells) {
  std::string text;
  text.reserve(80 * 3);
  // A cell is two bytes, the character first and its attribute second; the attribute is not text.
  for (int column = 0; column < 80; ++column)
    unicode::AppendUtf8(text, unicode::kCp437[cells[2 * column]]);
  return text;
}

void WebTerminal::FitPicture(pc::Machine& machine) {
  const pc::VideoState& state = machine.Video().State();
  CellGeometry geometry = GeometryFor(adapter_, colourDisplay_, state.rows);
  const CellGeometry& now = painter_.Geometry();
  if (configured_ && painter_.Rows() == state.rows && now.width == geometry.width &&
      now.glyphLines == geometry.glyphLines && now.lineRepeat == geometry.lineRepeat &&
      now.mono == geometry.mono)
    return;
  painter_.Configure(geometry, state.rows);
  configured_ = true;
  page_.SetPicture(painter_.Width(), painter_.Height(), painter_.Rows());
  // A new picture starts without the old rows, so all of them must be painted. Present reads the
  // dirty rows after this call for that reason.
  machine.MarkAllDirty();
}

void WebTerminal::Present(pc::Machine& machine) {
  FitPicture(machine);
  const pc::VideoState& state = machine.Video().State();
  const uint8_t* page = machine.DisplayedPage();
  uint64_t dirty = machine.DirtyRows();
  // Drops marks below the picture: 25 rows leave the mask 1FFFFFFh. With 64 rows the shift would
  // be undefined, and there is nothing to drop.
  if (painter_.Rows() < 64) dirty &= (uint64_t{1} << painter_.Rows()) - 1;
  if (dirty != 0) {
    painter_.Paint(page, dirty, state.blink);
    // Both searches end only because at least one bit is set, which the test above ensures.
    int first = 0;
    while (!(dirty >> first & 1)) ++first;
    int last = 63;
    while (!(dirty >> last & 1)) --last;
    int cellHeight = painter_.Geometry().Height();
    page_.Paint(painter_.Pixels(), painter_.Width(), first * cellHeight, (last + 1) * cellHeight);
    for (int row = first; row <= last; ++row)
      if (dirty >> row & 1) page_.ShowRowText(row, RowText(page + row * 160));
  }
  machine.ClearDirtyRows();
  bool hidden = machine.Video().CursorHidden();
  CursorPlace cursor = painter_.Cursor(state, hidden, page);
  // The page hears of the cursor just when its place or look differs from the last one sent.
  if (!(cursor == cursor_)) {
    cursor_ = cursor;
    page_.ShowCursor(cursor);
  }
  // What was written before this point has been seen on the screen.
  endText_.clear();
}

void WebTerminal::PumpKeys(pc::Machine& machine, bool block) {
  if (block) {
    page_.WaitForKey();
  } else if (page_.Now() - lastTurn_ >= kTurnEveryMs) {
    page_.Pause(0);
  }
  lastTurn_ = page_.Now();
  // Empties the page's queue in the order typed; a Ctrl-Break goes to PushBreak and its keystroke
  // is ignored.
  while (std::optional<PageKey> key = page_.TakeKey()) {
    if (key->ctrlBreak) {
      machine.PushBreak();
    } else {
      machine.PushKeystroke(key->keystroke);
    }
  }
}

// Takes no keys: those pressed meanwhile are left to the next PumpKeys.
void WebTerminal::Sleep(pc::Machine&, uint32_t milliseconds) {
  page_.Pause(static_cast<int>(milliseconds));
  lastTurn_ = page_.Now();
}

std::string WebTerminal::EndText() const {
  // The console's own line ends and bell are not text for the page.
  std::string text;
  for (char c : endText_) {
    // Made unsigned first: a plain char may be negative from 80h up and would index before the
    // table.
    auto byte = static_cast<uint8_t>(c);
    if (byte == '\r' || byte == 7 || byte == 8) continue;
    if (byte == '\n') {
      text += '\n';
    } else {
      unicode::AppendUtf8(text, unicode::kCp437[byte]);
    }
  }
  return text;
}

}  // namespace quire::web
