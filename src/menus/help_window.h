#pragma once
// The help window: the beginning of HELP.DOC on a full-screen frame.
#include <cstdint>

namespace quire {
struct Reader;
}

namespace quire::menus {

// The colours of the help window and the info screen.
void DialogColours(Reader& r, uint8_t& fg, uint8_t& bg);
// HELP.DOC in the current directory, then along "path": sets HelpAvailable
// and HelpFileName, once in a run (later calls keep the first answer).
void LookForHelpFile(Reader& r);
void HelpWindow(Reader& r);

}  // namespace quire::menus
