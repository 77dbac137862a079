#pragma once
#include <cstdint>

#include "base/fixed_string.h"

namespace quire::output {

// The output range and send to file.
struct OutputState {
  uint16_t outFirst = 0;      // OutFirst
  uint16_t outLast = 0;       // OutLast
  bool markedOutput = false;  // MarkedOutput
  // A book of several volumes: the range covers every line of every volume,
  // or lies in this one.
  bool wholeBook = false;
  uint8_t outVolume = 0;
  String80 fileName;            // FileName
  uint8_t appendDefault = 'A';  // AppendDefault: 'A' append, 'O' overwrite
  bool ioError = false;         // IOError
};

// Printing.
struct PrintState {
  bool printerIsHP = false;      // PrinterIsHP
  int16_t pageLength = 66;       // PageLength
  uint16_t pageNo = 0;           // PageNo
  bool altLineChars = false;     // AltLineChars
  bool continueNextPage = true;  // ContinueNextPage
  bool pauseEachPage = false;    // PauseEachPage
  uint16_t linesOnPage = 0;      // j: text lines printed on the current page
  bool printoutEnded = false;    // "N" at the between-pages question stopped the printout
  bool writeFailed = false;      // a write to the printer failed during this printout
  // The control strings of the chosen printer kind.
  FixedString<7> boldOnCode, boldOffCode, italicOnCode, italicOffCode, underlineOnCode,
      underlineOffCode, pageLengthCode;
};

}  // namespace quire::output
