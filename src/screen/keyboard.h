#pragma once
// Keyboard input and the one-line editor.
#include <cstdint>

#include "base/fixed_string.h"

namespace quire {
struct Reader;
}

namespace quire::screen {

// Scan codes of the extended keys the reader acts on.
namespace scan {
// Valid only while extendedKey is set: 0x50 is Down then, and the letter P otherwise.
inline constexpr uint8_t kF1 = 0x3B, kF10 = 0x44, kHome = 0x47, kUp = 0x48, kPgUp = 0x49,
                         kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51,
                         kIns = 0x52, kDel = 0x53, kShiftTab = 0x0F, kCtrlLeft = 0x73,
                         kCtrlRight = 0x74, kCtrlPgDn = 0x76, kCtrlPgUp = 0x84, kAltC = 0x2E;
}

uint8_t ReadKeyCode(Reader& r);
void EditLine(Reader& r, uint8_t x, uint8_t y, uint8_t width, const String255& prompt,
              String255& text, uint8_t& exitKey);
String255 EditField(Reader& r, uint16_t startColumn, uint16_t y, uint16_t width,
                    const String255& initial, uint8_t& exitKey);
void ConsoleWriteAt(Reader& r, uint8_t x, uint8_t y, const String255& s);
// "a" to "z" become "A" to "Z"; extended keys' scan codes are treated alike.
uint8_t UpperKey(uint8_t code);
String255 UpperCase(const String255& s);
void InitKeyboard(Reader& r);

}  // namespace quire::screen
