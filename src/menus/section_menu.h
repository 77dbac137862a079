#pragma once
// The section menu: the captions prepared at start-up, the menu's colours
// from the publication's menu style, and the jump to the chosen section.
#include <cstdint>

namespace quire {
struct Reader;
}

namespace quire::menus {

struct MenuColours {
  uint8_t normal;
  uint8_t highlight;
};

// Cuts the trailing blanks of every caption in memory; the greatest length left.
uint8_t LongestCaption(Reader& r);
// Every caption filled up with blanks to CaptionWidth, the longest caption's length.
void PadCaptions(Reader& r);
// The menu's attributes; a menu style above 50 becomes 1 on a colour screen.
MenuColours ChooseMenuColours(Reader& r);
void SectionMenu(Reader& r);

}  // namespace quire::menus
