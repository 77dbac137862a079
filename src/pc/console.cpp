/*
 * Draws text into a window of the screen by storing character and attribute pairs straight into
 * display memory, while INT 10h moves the cursor. The cursor position is not kept here: it is read
 * back from the video state, 0-based, and converted to the 1-based screen or window coordinates.
 * The window bounds and the attribute in state_ are shared by writing, scrolling and clearing.
 * Keystrokes arrive as 16-bit values, and ReadKey gives out an extended one over two calls.
 */
#include "pc/console.h"

#include "base/program_end.h"
#include "pc/machine.h"

namespace quire::pc {

void Console::Start() {
  const VideoState& video = machine_.Video().State();
  state_.lastMode = static_cast<uint16_t>(video.mode | (video.font8x8 ? kFont8x8 : 0));
  state_.windowLeft = 1;
  state_.windowTop = 1;
  state_.windowRight = 80;
  state_.windowBottom = video.rows;
  // The runtime starts with the attribute of the cell under the cursor.
  uint32_t cell = Linear(machine_.Video().DisplaySegment(), 0) +
                  (video.cursorRow * 80u + video.cursorColumn) * 2u;
  // A cell is two bytes, character first, so the attribute is at offset 1.
  state_.attr = machine_.Peek(cell + 1);
}

void Console::GotoXY(uint8_t column, uint8_t row) {
  // Window to screen coordinates, still 1-based: column 5 in a window whose left edge is 11 gives
  // x = 15, and the BIOS gets 14.
  int x = column + state_.windowLeft - 1;
  int y = row + state_.windowTop - 1;
  if (column < 1 || row < 1 || x > state_.windowRight || y > state_.windowBottom) return;
  Registers r;
  r.ax = 0x0200;
  r.dx = static_cast<uint16_t>((y - 1) << 8 | (x - 1));
  machine_.Int10(r);
}

uint8_t Console::WhereX() const {
  // The 2 is one step from 0-based to 1-based and one for the window's own origin: cursor column
  // 14 with left edge 11 gives 5.
  return static_cast<uint8_t>(machine_.Video().State().cursorColumn + 2 - state_.windowLeft);
}

uint8_t Console::WhereY() const {
  return static_cast<uint8_t>(machine_.Video().State().cursorRow + 2 - state_.windowTop);
}

void Console::StoreCell(uint8_t column, uint8_t row, uint8_t character) {
  // The first loop lets a retrace already under way run out; without it the store could begin in
  // the tail of one, with too little time left.
  if (state_.retraceOption) {
    // Wait for the start of a horizontal retrace before the store.
    while ((machine_.In(0x3DA) & 0x01) != 0) {
    }
    while ((machine_.In(0x3DA) & 0x01) == 0) {
    }
  }
  uint32_t cell =
      Linear(machine_.Video().DisplaySegment(), 0) + ((row - 1) * 80u + (column - 1)) * 2u;
  machine_.Poke16(cell, static_cast<uint16_t>(state_.attr << 8 | character));
}

void Console::LineFeed() {
  const VideoState& video = machine_.Video().State();
  // One number serves twice: y is the current row counted from 1, for the test against the window,
  // and the next row counted from 0, for the BIOS.
  int y = video.cursorRow + 1;
  if (y >= state_.windowBottom) {
    // On the bottom row the text moves up and the cursor stays where it is.
    ScrollUp(state_.windowTop);
  } else {
    Registers r;
    r.ax = 0x0200;
    r.dx = static_cast<uint16_t>(y << 8 | video.cursorColumn);
    machine_.Int10(r);
  }
}

void Console::Write(const uint8_t* text, std::size_t length) {
  machine_.ConsoleText(text, length);
  for (std::size_t i = 0; i < length; ++i) {
    const VideoState& video = machine_.Video().State();
    uint8_t x = static_cast<uint8_t>(video.cursorColumn + 1);
    uint8_t y = static_cast<uint8_t>(video.cursorRow + 1);
    Registers r;
    // Function 02h, set cursor, shared by the branches below, which fill in only DX.
    r.ax = 0x0200;
    switch (text[i]) {
      case 7:
        machine_.Bell();
        continue;
      case 8:
        // A backspace stops at the window's left edge and moves the cursor without blanking the
        // cell.
        if (x > state_.windowLeft) {
          r.dx = static_cast<uint16_t>((y - 1) << 8 | (x - 2));
          machine_.Int10(r);
        }
        continue;
      case 10:
        LineFeed();
        continue;
      case 13:
        r.dx = static_cast<uint16_t>((y - 1) << 8 | (state_.windowLeft - 1));
        machine_.Int10(r);
        continue;
      default:
        break;
    }
    StoreCell(x, y, text[i]);
    // The cursor returns to the left edge before LineFeed, which keeps the column it finds. The
    // wrap comes at once, so a character in the window's bottom right cell scrolls the window
    // immediately.
    if (x >= state_.windowRight) {
      r.dx = static_cast<uint16_t>((y - 1) << 8 | (state_.windowLeft - 1));
      machine_.Int10(r);
      LineFeed();
    } else {
      // x counts from 1, so as a 0-based column it is already the next cell.
      r.dx = static_cast<uint16_t>((y - 1) << 8 | x);
      machine_.Int10(r);
    }
  }
}

void Console::Write(std::string_view text) {
  Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void Console::Clear() {
  machine_.ConsoleCleared();
  const uint32_t base = Linear(machine_.Video().DisplaySegment(), 0);
  for (uint8_t y = state_.windowTop; y <= state_.windowBottom; ++y)
    ClearRow(base + ((y - 1) * 80u + (state_.windowLeft - 1)) * 2u);
  GotoXY(1, 1);
}

void Console::SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  uint8_t rows = RowCount();
  // A rejected window leaves the old bounds and the cursor unchanged.
  if (left < 1 || top < 1 || left > right || top > bottom || right > 80 || bottom > rows) return;
  state_.windowLeft = left;
  state_.windowTop = top;
  state_.windowRight = right;
  state_.windowBottom = bottom;
  // Comes after the new bounds are stored, because GotoXY measures from them.
  GotoXY(1, 1);
}

// fromRow is a screen row, not a window row. Rows are copied from the top down, so each is read
// before it is overwritten; a fromRow below the window changes nothing.
void Console::ScrollUp(uint8_t fromRow) {
  uint32_t base = Linear(machine_.Video().DisplaySegment(), 0);
  uint32_t width = (state_.windowRight - state_.windowLeft + 1) * 2u;
  auto rowStart = [&](uint8_t y) { return base + ((y - 1) * 80u + (state_.windowLeft - 1)) * 2u; };
  // Each row of the window takes the one below it; the last is cleared.
  for (uint8_t y = fromRow; y < state_.windowBottom; ++y)
    machine_.MoveBytes(rowStart(y), rowStart(static_cast<uint8_t>(y + 1)), width);
  if (fromRow <= state_.windowBottom) ClearRow(rowStart(state_.windowBottom));
}

// Copies from the bottom up, the reverse of ScrollUp, since going down would smear the first row
// over the rest.
void Console::ScrollDown(uint8_t fromRow) {
  uint32_t base = Linear(machine_.Video().DisplaySegment(), 0);
  uint32_t width = (state_.windowRight - state_.windowLeft + 1) * 2u;
  auto rowStart = [&](uint8_t y) { return base + ((y - 1) * 80u + (state_.windowLeft - 1)) * 2u; };
  // Each row of the window takes the one above it; the first is cleared.
  for (uint8_t y = state_.windowBottom; y > fromRow; --y)
    machine_.MoveBytes(rowStart(y), rowStart(static_cast<uint8_t>(y - 1)), width);
  if (fromRow >= 1 && fromRow <= state_.windowBottom) ClearRow(rowStart(fromRow));
}

void Console::ClearRow(uint32_t start) {
  machine_.FillCells(start, static_cast<uint16_t>(state_.attr << 8 | ' '),
                     state_.windowRight - state_.windowLeft + 1u);
}

void Console::InsertRow() {
  // The 0-based cursor row becomes the 1-based screen row the scroll expects; the cursor itself
  // does not move.
  ScrollDown(static_cast<uint8_t>(machine_.Video().State().cursorRow + 1));
}

void Console::DeleteRow() {
  ScrollUp(static_cast<uint8_t>(machine_.Video().State().cursorRow + 1));
}

void Console::SetTextMode(uint16_t modeValue) {
  Registers r;
  // Only the low byte is the BIOS mode. The font flag lies above it: 259 sets mode 3, then loads
  // the 8 x 8 font.
  r.ax = static_cast<uint16_t>(modeValue & 0xFF);
  machine_.Int10(r);
  if (modeValue & kFont8x8) {
    r.ax = 0x1112;
    r.bx = 0;
    machine_.Int10(r);
  }
  state_.lastMode = modeValue;
  state_.windowLeft = 1;
  state_.windowTop = 1;
  state_.windowRight = 80;
  // Read after the mode and font calls, as both can change the number of rows.
  state_.windowBottom = RowCount();
}

uint8_t Console::RowCount() const {
  return machine_.Video().State().rows;
}

bool Console::KeyPressed() {
  return pendingScan_ >= 0 || machine_.KeyWaiting();
}

bool Console::KeyBuffered() const {
  return pendingScan_ >= 0 || machine_.KeyBuffered();
}

uint8_t Console::ReadKey() {
  // The second half of an extended key goes out before the keyboard is asked again; F1, keystroke
  // 3B00h, gives 0 and then 3Bh.
  if (pendingScan_ >= 0) {
    auto scan = static_cast<uint8_t>(pendingScan_);
    pendingScan_ = -1;
    return scan;
  }
  uint16_t key = machine_.ReadKeystroke();
  lastKeystroke_ = key;
  // Tested before the keystroke is split, since a break's zero low byte would otherwise pass for
  // an extended key. With checkBreak off, the caller gets 3, the code of Ctrl-C.
  if (machine_.TakeBreak()) {
    if (state_.checkBreak) throw ProgramEnd{kBreakExitCode};
    return 3;
  }
  auto character = static_cast<uint8_t>(key);
  if (character == 0) pendingScan_ = key >> 8;
  return character;
}

void Console::Delay(uint32_t milliseconds) {
  machine_.Pause(milliseconds);
}

}  // namespace quire::pc
