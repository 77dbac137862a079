#pragma once
#include <cstdint>

#include "base/fixed_string.h"

namespace quire::menus {

// The section menu and its selection list.
struct MenuState {
  uint8_t menuSelection = 1;       // MenuSelection
  uint8_t captionWidth = 0;        // CaptionWidth
  bool drawingMenuScreen = false;  // DrawingMenuScreen
};

struct HelpState {
  String80 helpFileName;       // HelpFileName
  bool helpAvailable = false;  // HelpAvailable
  bool helpLookedFor = false;  // HELP.DOC was looked for in this run
};

}  // namespace quire::menus
