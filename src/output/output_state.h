#pragma once
#include <cstdint>

#include "core/fixed_string.h"

namespace quire::output {

// The marked block and the section lookup.
struct BlockState {
  bool markingActive = false;  // MarkingActive
  bool blockFollows = false;   // BlockFollows
  uint16_t blockAnchor = 0;    // BlockAnchor
  uint16_t blockStart = 0;     // BlockStart
  uint16_t blockEnd = 0;       // BlockEnd
  uint16_t currentSection = 0;  // CurrentSection
};

// The output range and send to file.
struct OutputState {
  uint16_t outFirst = 0;      // OutFirst
  uint16_t outLast = 0;       // OutLast
  bool markedOutput = false;  // MarkedOutput
  String80 fileName;          // FileName
};

}  // namespace quire::output
