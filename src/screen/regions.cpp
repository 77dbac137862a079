/*
 * Copies rectangles of text cells between video memory and buffers, moves and shapes the cursor,
 * and keeps a stack of saved screen areas. SaveRegion puts the cells and the cursor on the heap
 * before it draws a window over them, and RestoreRegion undoes the latest save, so the two must be
 * called in pairs, last in first out. Cells go through LoadWord and StoreWord and so follow the
 * current screen target. InitRegions reads the video segment and must therefore run after video
 * detection.
 */
#include "screen/regions.h"

#include <cstring>

#include "core/reader.h"
#include "screen/video.h"

namespace quire::screen {

namespace {

constexpr uint16_t kMonoSegment = 0xB000;

uint8_t Low(int value) {
  return static_cast<uint8_t>(value);
}

// Columns and rows count from 1, with 80 cells of 2 bytes to a row: column 3 of row 2 is at 160 +
// 4 = 164.
uint16_t CellOffset(uint8_t column, uint8_t row) {
  return static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2);
}

// Cells per row of a copy: 8-bit, as the copies count them.
uint8_t RowCells(uint8_t x1, uint8_t x2) {
  // A right edge left of x1 wraps: x1 = 10 and x2 = 5 give -4, which becomes 252 cells.
  return Low(x2 - x1 + 1);
}

// Bytes of the cell buffer of a rectangle, counted exactly as the copies walk
// it, so that a buffer always holds what CopyFromScreen puts into it.
uint32_t RegionBytes(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  // Inverted rows give 0, since the copy loops then make no pass; the full 80 x 25 screen takes
  // 4000 bytes.
  uint32_t rows = y1 <= y2 ? static_cast<uint32_t>(y2 - y1 + 1) : 0;
  return RowCells(x1, x2) * rows * 2u;
}

pc::Registers CallVideo(Reader& r, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  r.m().Int10(regs);
  return regs;
}

uint8_t ActivePage(Reader& r) {
  return CallVideo(r, 0x0F00).bh();
}

// Copied out by memcpy, as the record's address in machine memory need not suit the struct's
// alignment.
SavedRegion LoadRecord(Reader& r, uint32_t address) {
  SavedRegion record;
  std::memcpy(&record, r.m().MemoryAt(address), sizeof record);
  return record;
}

void StoreRecord(Reader& r, uint32_t address, const SavedRegion& record) {
  std::memcpy(r.m().MemoryAt(address), &record, sizeof record);
}

}  // namespace

void CopyFromScreen(Reader& r, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t* buffer) {
  uint8_t w = RowCells(x1, x2);
  // An int counter lets the loop end even at y2 = 255, where an 8-bit one would wrap.
  for (int row = y1; row <= y2; ++row) {
    uint16_t source = CellOffset(x1, Low(row));
    uint8_t* destination = buffer + (row - y1) * w * 2;
    for (int i = 0; i < w; ++i, source += 2) {
      uint16_t word = LoadWord(r, source);
      destination[i * 2] = Low(word);
      destination[i * 2 + 1] = Low(word >> 8);
    }
  }
}

void CopyToScreen(Reader& r, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2,
                  const uint8_t* buffer) {
  uint8_t w = RowCells(x1, x2);
  for (int row = y1; row <= y2; ++row) {
    uint16_t destination = CellOffset(x1, Low(row));
    const uint8_t* source = buffer + (row - y1) * w * 2;
    for (int i = 0; i < w; ++i, destination += 2)
      StoreWord(r, destination, static_cast<uint16_t>(source[i * 2 + 1] << 8 | source[i * 2]));
  }
}

void FillArea(Reader& r, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fg, uint8_t bg,
              uint8_t ch) {
  SetAreaAttr(r, x1, y1, x2, y2, fg, bg);
  String255 run = CharRun(Low(x2 - x1 + 1), ch);
  for (int row = y1; row <= y2; ++row) WriteCharsAt(r, x1, Low(row), run);
}

void ReadCellAt(Reader& r, uint8_t x, uint8_t y, uint8_t& attr, uint8_t& ch) {
  uint8_t cell[2];
  CopyFromScreen(r, x, y, x, y, cell);
  ch = cell[0];
  attr = cell[1];
}

uint8_t ReadCharAt(Reader& r, uint8_t x, uint8_t y) {
  uint8_t attr, ch;
  ReadCellAt(r, x, y, attr, ch);
  return ch;
}

void PlaceCursor(Reader& r, uint8_t x, uint8_t y) {
  r.m().Con().GotoXY(x, y);
}

uint8_t CursorColumn(Reader& r) {
  return r.m().Con().WhereX();
}

uint8_t CursorRow(Reader& r) {
  return r.m().Con().WhereY();
}

void GetCursor(Reader& r, uint8_t& x, uint8_t& y, uint8_t& top, uint8_t& bottom) {
  uint8_t page = ActivePage(r);
  pc::Registers regs = CallVideo(r, 0x0300, static_cast<uint16_t>(page << 8));
  x = Low(regs.dl() + 1);
  y = Low(regs.dh() + 1);
  // The mask keeps a hidden cursor hidden: CX 2000h reads back as 0 and 0, which SetCursorShape
  // turns into 2000h again.
  top = regs.ch() & 0x0F;
  bottom = regs.cl() & 0x0F;
}

// BIOS positions count from 0, the arguments from 1.
void SetCursorPos(Reader& r, uint8_t x, uint8_t y) {
  uint8_t page = ActivePage(r);
  CallVideo(r, 0x0200, static_cast<uint16_t>(page << 8), 0,
            static_cast<uint16_t>(Low(y - 1) << 8 | Low(x - 1)));
}

void SetCursorShape(Reader& r, uint8_t top, uint8_t bottom) {
  // Bit 5 of CH, 2000h in CX, turns the cursor off.
  uint16_t cx = top == 0 && bottom == 0 ? 0x2000 : static_cast<uint16_t>(top << 8 | bottom);
  CallVideo(r, 0x0100, 0, cx);
}

void ShowCursor(Reader& r) {
  uint8_t bottom = r.screen.videoSegment == kMonoSegment ? 13 : 7;
  SetCursorShape(r, r.screen.cursorTopLine, bottom);
}

void HideCursor(Reader& r) {
  SetCursorShape(r, 0, 0);
}

// Beyond the ten places of the stack a save still draws its window and counts
// its level, so that every RestoreRegion stays paired with its own save, but
// it keeps no cells: its restore only drops the level.
void SaveRegion(Reader& r, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
                uint16_t style) {
  ScreenState& s = r.screen;
  // Held at 255 so that the 8-bit count cannot wrap to 0 and overwrite places still in use.
  if (s.regionDepth < 255) ++s.regionDepth;
  if (s.regionDepth <= kRegionStackSize) {
    uint32_t address = pc::HeapAlloc(r.m(), r.heap, sizeof(SavedRegion));
    s.regionStack[s.regionDepth] = address;
    SavedRegion record{};
    record.x1 = Low(x1);
    record.y1 = Low(y1);
    record.x2 = Low(x2);
    record.y2 = Low(y2);
    // The size comes from the 8-bit coordinates kept in the record, so RestoreRegion can work out
    // the same number when it frees the cells.
    record.cells =
        pc::HeapAlloc(r.m(), r.heap, RegionBytes(record.x1, record.y1, record.x2, record.y2));
    CopyFromScreen(r, record.x1, record.y1, record.x2, record.y2, r.m().MemoryAt(record.cells));
    GetCursor(r, record.cursorX, record.cursorY, record.cursorTop, record.cursorBottom);
    StoreRecord(r, address, record);
  }
  DrawWindow(r, x1, y1, x2, y2, fg, bg, style);
}

void RestoreRegion(Reader& r) {
  ScreenState& s = r.screen;
  if (s.regionDepth == 0) return;
  if (s.regionDepth <= kRegionStackSize) {
    uint32_t address = s.regionStack[s.regionDepth];
    SavedRegion record = LoadRecord(r, address);
    CopyToScreen(r, record.x1, record.y1, record.x2, record.y2, r.m().MemoryAt(record.cells));
    SetCursorPos(r, record.cursorX, record.cursorY);
    SetCursorShape(r, record.cursorTop, record.cursorBottom);
    pc::HeapFree(r.heap, record.cells, RegionBytes(record.x1, record.y1, record.x2, record.y2));
    pc::HeapFree(r.heap, address, sizeof(SavedRegion));
    s.regionStack[s.regionDepth] = 0;
  }
  --s.regionDepth;
}

// cursorTopLine pairs with the bottom line in ShowCursor: 12 to 13 in monochrome, 6 to 7
// otherwise.
void InitRegions(Reader& r) {
  r.screen.cursorTopLine = r.screen.videoSegment == kMonoSegment ? 12 : 6;
}

}  // namespace quire::screen
