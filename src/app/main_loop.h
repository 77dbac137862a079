#pragma once
// The key loop: one key, one command, then the position indicator.
#include <cstdint>

namespace quire {
struct Reader;
}

namespace quire::viewer {

using Command = void (*)(Reader&);

// The command of a key, by its code after upper-casing; nullptr for a code
// that is not in its table.
Command ExtendedKeyCommand(uint8_t code);
Command PlainKeyCommand(uint8_t code);

// "a" to "z" become "A" to "Z"; extended keys' scan codes are treated alike.
uint8_t UpperKey(uint8_t code);

void MainLoop(Reader& r);
void AskQuit(Reader& r);

}  // namespace quire::viewer
