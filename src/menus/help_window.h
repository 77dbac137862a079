#pragma once
// The help window: the beginning of HELP.DOC on a full-screen frame.
#include <cstdint>

namespace quire {
struct Reader;
}

namespace quire::menus {

// The colours of the help window and the info screen.
void DialogColours(Reader& r, uint8_t& fg, uint8_t& bg);
void HelpWindow(Reader& r);

}  // namespace quire::menus
