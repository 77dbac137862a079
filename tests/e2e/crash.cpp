// quire-e2e-crash HOW: takes the terminal over as the reader does, shows a
// line, and at the first key ends as HOW says: "terminate" (an exception that
// nothing catches), "segv", "fpe", "bus" (real faults) or "overflow" (a stack
// overflow). The end-to-end tests check that the terminal is given back.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/terminal.h"

// term.h defines macros with common names: it comes last.
#include <curses.h>
#include <term.h>

namespace {

// The faults are meant: the sanitizers must not report them first.
__attribute__((no_sanitize("address", "undefined"))) void Segv() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

__attribute__((no_sanitize("address", "undefined"))) int Fpe() {
  volatile int dividend = 1000, zero = 0;
  return dividend / zero;
}

__attribute__((no_sanitize("address", "undefined"))) void Bus() {
  char name[] = "/tmp/quire-crash-XXXXXX";
  int fd = mkstemp(name);
  unlink(name);
  auto* page =
      static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  page[0] = 1;  // beyond the end of an empty file
}

__attribute__((no_sanitize("address", "undefined"))) int Overflow(int depth) {
  if (depth < 0) return 0;  // never: the stack runs out first
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return Overflow(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quire-e2e-crash terminate|segv|fpe|bus|overflow\n");
    return 2;
  }
  quire::host::Terminal terminal;
  std::string error;
  if (!terminal.Open(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The cursor hidden and a line at the top, as the reader's first frame would.
  std::string ready = tigetstr("civis");
  ready += tiparm(tigetstr("cup"), 0, 0);
  ready += "crash ready";
  (void)!write(STDOUT_FILENO, ready.data(), ready.size());
  char key = 0;
  while (!terminal.Wait(-1, true) || read(STDIN_FILENO, &key, 1) != 1) {
  }
  std::string how = argv[1];
  if (how == "terminate") throw std::runtime_error("nobody catches this");
  if (how == "segv") Segv();
  if (how == "fpe") return Fpe();
  if (how == "bus") Bus();
  if (how == "overflow") return Overflow(0);
  return 3;
}
