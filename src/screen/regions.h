#pragma once
// Saved screen regions and the cursor.
#include <cstdint>

namespace quire {
struct Reader;
}

namespace quire::screen {

// A SavedRegion record as it lies on the heap; Cells is the linear address
// of its cell buffer.
struct SavedRegion {
  uint32_t cells;
  uint8_t x1, y1, x2, y2;
  uint8_t cursorX, cursorY;
  uint8_t cursorTop, cursorBottom;
};

void CopyFromScreen(Reader& r, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t* buffer);
void CopyToScreen(Reader& r, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, const uint8_t* buffer);
void FillArea(Reader& r, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fg, uint8_t bg,
              uint8_t ch);
void ReadCellAt(Reader& r, uint8_t x, uint8_t y, uint8_t& attr, uint8_t& ch);
uint8_t ReadCharAt(Reader& r, uint8_t x, uint8_t y);
void PlaceCursor(Reader& r, uint8_t x, uint8_t y);
uint8_t CursorColumn(Reader& r);
uint8_t CursorRow(Reader& r);
void GetCursor(Reader& r, uint8_t& x, uint8_t& y, uint8_t& top, uint8_t& bottom);
void SetCursorPos(Reader& r, uint8_t x, uint8_t y);
void SetCursorShape(Reader& r, uint8_t top, uint8_t bottom);
void ShowCursor(Reader& r);
void HideCursor(Reader& r);
void SaveRegion(Reader& r, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
                uint16_t style);
void RestoreRegion(Reader& r);
void InitRegions(Reader& r);

}  // namespace quire::screen
