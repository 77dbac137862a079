#pragma once
#include <cstdint>

#include "core/fixed_string.h"

namespace quire::search {

struct SearchState {
  String80 searchText;           // SearchText
  bool globalSearch = true;      // GlobalSearch
  bool repeatSearch = false;     // RepeatSearch
  uint8_t highlightAttr = 0x30;  // HighlightAttr
};

}  // namespace quire::search
