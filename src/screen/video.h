#pragma once
// Video detection and direct screen writing: every store goes straight into
// video memory at ScreenTarget, waiting for a retrace on a CGA.
#include <cstdint>
#include <string_view>

#include "base/fixed_string.h"

namespace quire {
struct Reader;
}

namespace quire::screen {

// Box styles: 0 blank, 1 single, 2 double, 3 single horizontal / double
// vertical, 4 double horizontal / single vertical; any other value a frame
// of its low byte.
struct BoxChars {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
BoxChars BoxStyle(uint16_t style);

void ScreenInit(Reader& r);
void DetectVideo(Reader& r);
uint8_t CurrentVideoMode(Reader& r);
uint8_t DisplayType(Reader& r);
bool HasEgaOrVga(Reader& r);
bool IsColour(Reader& r);

uint8_t MakeAttr(uint8_t fg, uint8_t bg);
String255 CharString(uint8_t ch, uint8_t n);
String255 CharRun(uint8_t n, uint8_t ch);

void WriteAt(Reader& r, uint8_t column, uint8_t row, uint8_t attr, const String255& s);
void WriteAt(Reader& r, uint8_t column, uint8_t row, uint8_t attr, std::string_view s);
// Any of the reader's fixed strings (String80 included), written as WriteAt writes a String255.
template <std::size_t N>
void WriteAt(Reader& r, uint8_t column, uint8_t row, uint8_t attr, const FixedString<N>& s) {
  WriteAt(r, column, row, attr, s.view());
}
// `count` cells of `ch` in `attr`, as WriteAt writes CharString(ch, count).
void FillAt(Reader& r, uint8_t column, uint8_t row, uint8_t attr, uint8_t ch, uint8_t count);
void WriteCharsAt(Reader& r, uint8_t column, uint8_t row, const String255& s);
void SetAttrAt(Reader& r, uint8_t column, uint8_t row, uint8_t attr, uint16_t count);
void WriteColoured(Reader& r, uint8_t column, uint8_t row, uint8_t fg, uint8_t bg,
                   const String255& s);
void ShowMessage(Reader& r, uint8_t x1, uint8_t x2, uint8_t row, uint8_t fg, uint8_t bg,
                 const String255& s);
void SetAreaAttr(Reader& r, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fg, uint8_t bg);
void ClearArea(Reader& r, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg);
void DrawBox(Reader& r, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
             uint16_t style);
void DrawWindow(Reader& r, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
                uint16_t style);
void BlinkOff(Reader& r, uint8_t kind);
void BlinkOn(Reader& r, uint8_t kind);

// One store into video memory at a byte offset from ScreenTarget, with the
// retrace wait when SnowCheck is 1 (also used by the region copies).
void StoreWord(Reader& r, uint16_t cellOffset, uint16_t word);
void StoreByte(Reader& r, uint16_t byteOffset, uint8_t value);
uint16_t LoadWord(Reader& r, uint16_t cellOffset);
void RetraceWait(Reader& r);

}  // namespace quire::screen
