#pragma once
#include <cstdint>

namespace quire::screen {

inline constexpr int kRegionStackSize = 10;

// Video detection, direct writing and saved regions.
struct ScreenState {
  uint16_t videoSegment = 0xB800;  // VideoSegment
  uint16_t targetSegment = 0xB800;  // ScreenTarget
  uint16_t targetOffset = 0;
  uint8_t snowCheck = 0;     // SnowCheck
  uint8_t windowMargin = 0;  // WindowMargin
  uint8_t adapterClass = 0;  // AdapterClass: 1 monochrome, 2 CGA, 3 EGA or better
  // RegionStack[1..10]: linear addresses of SavedRegion records on the heap (index 0 unused).
  uint32_t regionStack[kRegionStackSize + 1] = {};
  uint8_t regionDepth = 0;    // RegionDepth
  uint8_t cursorTopLine = 6;  // CursorTopLine
};

// Keyboard input and the line editor.
struct KeyboardState {
  bool extendedKey = false;  // ExtendedKey
  bool insertMode = true;    // InsertMode
  bool monoMode = false;     // MonoMode
};

}  // namespace quire::screen
