#pragma once
#include <cstdint>

#include "base/fixed_string.h"
#include "publication/layout.h"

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
  uint8_t volume = 0;  // in a book of several volumes, from 0
};

// The position in the publication.
struct NavigationState {
  uint16_t topLine = 1;    // TopLine
  uint8_t leftColumn = 0;  // LeftColumn
  Bookmark bookmark;       // Bookmark
};

// A book of several volumes: which one the reader shows, and what it keeps
// of each so that the position can be told in the whole book. A book of one
// image has count 1, and nothing here changes what the reader does with it.
struct VolumeState {
  uint8_t count = 1;   // volumes of the book
  uint8_t shown = 0;   // the volume of the text window, from 0
  uint8_t loaded = 0;  // the volume whose image stands in the reader's copy
  uint32_t bookLines = 0;
  uint16_t bookEntries = 0;  // section-menu entries of every volume
  uint16_t menuEntry = 0;    // the book's section menu: the entry last highlighted, from 0
  uint16_t lineCount[publication::kMaxVolumes] = {};
  uint8_t menuCount[publication::kMaxVolumes] = {};
  // The book is still being bound: `count` volumes are there, more follow.
  bool binding = false;
  // The book is cut short of its text (what the machine's CutNote says):
  // the note is to be shown on the status row, or stands there until a key.
  bool notePending = false;
  bool noteShown = false;
};

// The marked block and the section lookup.
struct BlockState {
  bool markingActive = false;   // MarkingActive
  bool blockFollows = false;    // BlockFollows
  uint16_t blockAnchor = 0;     // BlockAnchor
  uint16_t blockStart = 0;      // BlockStart
  uint16_t blockEnd = 0;        // BlockEnd
  uint16_t currentSection = 0;  // CurrentSection
  uint8_t blockVolume = 0;      // the volume of a book of several where the block is marked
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
