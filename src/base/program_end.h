#pragma once
// "End the program with exit code N": thrown where a Part ends the program and
// caught by the program start (and the test harness), which then runs the
// exit procedures. No other exception crosses subsystem lines.
namespace quire {

struct ProgramEnd {
  int exitCode;
};

// Exit code of the runtime's heap-overflow end (run-time error 203).
inline constexpr int kHeapOverflowExitCode = 203;
// Ctrl-Break at a key read.
inline constexpr int kBreakExitCode = 255;

}  // namespace quire
