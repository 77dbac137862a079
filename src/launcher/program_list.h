#pragma once
// The key-X command: the program lines in the text window, one of them chosen and run.
#include <cstdint>

namespace quire {
struct Reader;
}

namespace quire::launcher {

void ProgramList(Reader& r);
// A line whose decoded text (formatting bytes kept) begins with "[X"; never a drawing line.
bool IsProgramLine(Reader& r, uint16_t line);
// Moves the highlight to the next program line below (`down`) or above, wrapping around.
void StepProgramSelection(Reader& r, uint16_t& sel, bool down);

}  // namespace quire::launcher
