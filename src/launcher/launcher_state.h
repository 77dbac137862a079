#pragma once
// The program launcher's state: the options and outcome of the last run, and
// the swap layer's three operations as the program start hands them over.
#include <cstdint>

#include "base/fixed_string.h"

namespace quire {
struct Reader;
}

namespace quire::launcher {

// The swap layer's entry points, set at the program start. Plain function
// pointers, so that they travel with the image like the rest of the state.
struct SwapOperations {
  // Reserves the swap storage for the image up to `heapTop`; true when the image can be swapped.
  bool (*prepare)(Reader& r, uint32_t heapTop, const String80& swapPath) = nullptr;
  // Swaps out, runs `program` with `tail`, swaps in: the run's result.
  uint16_t (*exec)(Reader& r, const String80& program, const String80& tail) = nullptr;
  // Releases what prepare reserved.
  void (*cleanup)(Reader& r) = nullptr;
};

struct RunState {
  bool runWithoutPause = false;  // RunWithoutPause: option -P
  bool runWithoutSwap = false;   // RunWithoutSwap: option -S
  uint16_t runResult = 0;        // RunResult
  SwapOperations swap;
};

// The swap layer's globals: part of the image, so they are swapped with it.
struct SwapState {
  bool useEMS = true;         // UseEMS
  int32_t swapSize = 0;       // SwapSize
  bool emsUsed = false;       // EMSUsed
  bool diskUsed = false;      // DiskUsed
  uint16_t emsHandle = 0;     // EMS handle
  uint16_t frameSegment = 0;  // Frame segment
  int16_t fileHandle = -1;    // File handle
  String80 swapFilePath;      // Swap file path (the zero byte is added where DOS needs it)
  FixedString<11> swapFileName{"qzswap1.$$$"};  // SwapFileName; its seventh character is the digit
};

struct LauncherState {
  RunState run;
  SwapState swap;
};

}  // namespace quire::launcher
