#pragma once
#include <cstdint>

#include "base/fixed_string.h"

namespace quire::search {

struct SearchState {
  String80 searchText;           // SearchText
  String80 searchKey;            // SearchKey: SearchText with a-z upper-cased
  bool globalSearch = true;      // GlobalSearch
  bool repeatSearch = false;     // RepeatSearch
  uint16_t searchFirst = 1;      // SearchFirst
  uint16_t searchLast = 0;       // SearchLast
  uint16_t lastFound = 0;        // LastFound: the line after the last hit, 0 before any
  uint8_t highlightAttr = 0x30;  // HighlightAttr
  // A book of several volumes: the range and the line after the last hit as
  // book lines, counted through every volume (the fields above keep them
  // within the volume shown).
  uint32_t bookFirst = 1;
  uint32_t bookLast = 0;
  uint32_t bookLastFound = 0;
};

}  // namespace quire::search
