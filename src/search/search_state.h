#pragma once
#include <cstdint>

#include "core/fixed_string.h"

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
};

}  // namespace quire::search
