#pragma once
#include <cstdint>

#include "core/fixed_string.h"

namespace quire::viewer {

// Start-up, the key loop and shutdown.
struct CoreState {
  uint8_t screenRows = 25;       // ScreenRows
  uint16_t lineCount = 0;        // LineCount
  uint8_t savedConsoleAttr = 0;  // SavedConsoleAttr
  String80 marginText;           // MarginText
  uint8_t lastPromptKey = 0;     // LastPromptKey: 27 cancelled, else accepted
};

struct Bookmark {
  uint16_t line = 0;  // 0: no bookmark
  uint8_t column = 0;
};

// The position in the publication.
struct NavigationState {
  uint16_t topLine = 1;    // TopLine
  uint8_t leftColumn = 0;  // LeftColumn
  Bookmark bookmark;       // Bookmark
};

// The place kept from run to run when the user asks for it (QUIRE_REMEMBER).
struct PlaceState {
  uint64_t bookIdentity = 0;  // a hash of the publication image
  bool keeping = false;       // the place was taken up and is written at every end
};

// The colour roles of the active scheme and the two attributes beside them.
struct ColourState {
  uint8_t textColour = 0x07;       // TextColour
  uint8_t boldColour = 0x0E;       // BoldColour
  uint8_t italicColour = 0x0A;     // ItalicColour
  uint8_t underlineColour = 0x0F;  // UnderlineColour
  uint8_t barColour = 0x70;        // BarColour
  uint8_t blockColour = 0x70;      // BlockColour
  uint8_t promptAttr = 0x1F;       // PromptAttr
};

}  // namespace quire::viewer
