#pragma once
// Running the program that a program line names: "[X", options, ":", the
// command, "]", the caption.
#include <cstdint>

#include "base/fixed_string.h"

namespace quire {
struct Reader;
}

namespace quire::launcher {

// RunResult values the reader reports in words.
inline constexpr uint16_t kRunOk = 0, kNotFound = 2, kNoMemory = 8, kSwapFailed = 1;
// A command text longer than the 80 characters the reader holds is refused
// with this result (bad format) rather than cut into another command.
inline constexpr uint16_t kCommandTooLong = 11;

// Runs the program of one decoded program line and sets the screen up again;
// on return `line` holds the program part.
void RunProgramLine(Reader& r, String255& line);
// Sets the options; `line` becomes the program part in capitals (as written
// where the machine's names have case) and `args` the argument text. False when the command text is
// longer than 80 characters (the parts are then cut to what the strings hold).
bool ParseProgramLine(Reader& r, String255& line, String80& args);
// Finds `prog` (current directory, then PATH; ".com" and ".exe" tried when it
// has no dot) and runs it with the command tail `tail`; sets RunResult.
void RunProgram(Reader& r, const String80& prog, const String80& tail, bool noSwap);
// Runs `prog` without swapping; sets RunResult.
void RunPlain(Reader& r, const String80& prog, const String80& tail);

}  // namespace quire::launcher
