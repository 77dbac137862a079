#pragma once
// The key loop: one key, one command, then the position indicator.
#include <cstdint>

namespace quire {
struct Reader;
}

namespace quire::app {

using Command = void (*)(Reader&);

// The command of a key, by its code after upper-casing; nullptr for a code
// that is not in its table.
Command ExtendedKeyCommand(uint8_t code);
Command PlainKeyCommand(uint8_t code);

void MainLoop(Reader& r);
void AskQuit(Reader& r);

}  // namespace quire::app
