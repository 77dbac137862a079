#pragma once
// The full-screen list from which the section menu's entry is picked.
#include <cstdint>
#include <string_view>

#include "base/fixed_string.h"

namespace quire {
struct Reader;
}

namespace quire::menus {

// Where the entries stand; recomputed whenever the list is drawn.
struct MenuLayout {
  uint8_t columns = 1;
  uint8_t topRow = 0;  // the row above each column's first entry
  uint8_t x1 = 0, x2 = 0, x3 = 0;
  uint8_t column1Last = 0, column2Last = 0;
};

// The layout for the record's entries; with three columns it may first cut
// the captions in memory to 22 characters.
MenuLayout LayOutMenu(Reader& r);
// Column and row of entry i.
void EntryPosition(const MenuLayout& layout, uint8_t i, uint8_t& column, uint8_t& row);
// The selection after an extended key (scan code) on entry s of n.
uint8_t MoveSelection(const MenuLayout& layout, uint8_t s, uint8_t n, uint8_t scan);

String255 EdgeBand(const Reader& r, int side);
// The single-line frame around the screen with the publication's header lines
// between their bands, in the normal colours; the inside is not cleared.
void DrawFrameAndHeader(Reader& r, uint8_t fg, uint8_t bg);
// The message over the frame's bottom line.
inline constexpr std::string_view kSelectMessage =
    " Select with arrow keys, Enter to accept, <C>ancel, Escape or \"Q\" to quit ";
// Esc at the list: "Quit ? (Y/N)". Yes ends the program; otherwise the
// dialog is blanked and the caller draws the whole list again.
void QuitDialog(Reader& r, uint8_t fg, uint8_t bg);
// Leaves MenuSelection at the chosen or last highlighted entry and
// LastPromptKey at 0 (accepted) or 27 (cancelled); Q and the quit dialog's
// yes end the program.
void SelectFromList(Reader& r, uint8_t fg, uint8_t bg, uint8_t highlight);

}  // namespace quire::menus
