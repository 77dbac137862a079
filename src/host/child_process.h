#pragma once
// A program named in the publication, run as a child process: started
// directly (no shell), in the reader's working directory, with the default
// signal handling, and waited for.
#include <cstdint>
#include <string>
#include <vector>

namespace quire::host {

struct ChildOutcome {
  // 0 when the program ran (whatever its exit status), else the DOS error of
  // the start: 2 not found, 5 access denied, 8 not enough memory, 11 bad format.
  uint16_t error = 0;
  // SIGINT, SIGTERM or SIGHUP sent to the reader meanwhile and passed on; 0 if none.
  int signal = 0;
};

// Runs `path` with `args` (argv[0] is `path`) and waits for it to end. Ctrl-C
// and Ctrl-\ typed meanwhile are the child's alone; SIGINT (sent by another
// process), SIGTERM and SIGHUP sent to the reader are passed on to it.
ChildOutcome RunChildProcess(const std::string& path, const std::vector<std::string>& args);

// The DOS error code that stands for a host errno of a failed start.
uint16_t DosErrorOfStart(int error);

}  // namespace quire::host
