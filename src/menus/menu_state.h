#pragma once
#include <cstdint>

#include "core/fixed_string.h"

namespace quire::menus {

struct MenuState {
  uint8_t menuSelection = 1;       // MenuSelection
  bool drawingMenuScreen = false;  // DrawingMenuScreen
};

struct HelpState {
  String80 helpFileName;       // HelpFileName
  bool helpAvailable = false;  // HelpAvailable
};

}  // namespace quire::menus
