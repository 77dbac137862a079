#pragma once
// The two frame rows (title row and status row) and the small status-row
// operations that prompts and messages use.
#include <cstdint>

#include "base/fixed_string.h"

namespace quire {
struct Reader;
}

namespace quire::viewer {

void DrawStatusLine(Reader& r);
void ShowPosition(Reader& r);
// Caption of menu entry i, centred between `left` and `right` on row 1.
void ShowSectionCaption(Reader& r, uint8_t i, int left, int right);
void PressAnyKey(Reader& r, const String255& message);
void ClearStatusRow(Reader& r);
void WriteHere(Reader& r, const String255& s);
void CentreText(Reader& r, uint8_t x1, uint8_t x2, uint8_t row, uint8_t attr, const String255& s);
void TrimRight(String255& s);
String255 NumberToText(uint16_t value, uint8_t width);

}  // namespace quire::viewer
