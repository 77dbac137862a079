#include "host/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "host/terminal_keys.h"

// term.h defines macros with common names: it comes last and only here.
#include <term.h>

namespace quire::host {

namespace {

// Signal state: one terminal per process, reached from the handler.
volatile sig_atomic_t gFatalSignal = 0;
volatile sig_atomic_t gSignalTaken = 0;
volatile sig_atomic_t gResize = 0;
int gWakeRead = -1, gWakeWrite = -1;
termios gSavedModes{};
bool gHaveSavedModes = false;
// The terminal's own strings for leaving our modes, ready before any signal can need them.
char gEmergencyReset[512];
std::size_t gEmergencyLength = 0;

// The signals that end the reader through its exit procedures, as Ctrl-Break does.
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Every other signal whose default action ends the process. Nothing but the
// terminal can be put right from inside the handler (and a fault cannot be
// resumed), so the handler gives the terminal back and lets the default
// action follow: the exit status still says what happened.
constexpr int kEmergencySignals[] = {
    SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE,   SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
struct sigaction gPrevious[NSIG];
SCREEN* gScreen = nullptr;
// Set while the terminal is ours: the emergency restore runs once, and only then.
volatile sig_atomic_t gTaken = 0;
// Room for the handler when the fault is a stack overflow.
alignas(16) char gSignalStack[64 * 1024];
stack_t gPreviousStack{};
std::terminate_handler gPreviousTerminate = nullptr;

// Async-signal-safe: only write and tcsetattr.
void EmergencyRestore() {
  if (gTaken == 0) return;
  gTaken = 0;
  if (gEmergencyLength > 0) (void)!write(STDOUT_FILENO, gEmergencyReset, gEmergencyLength);
  if (gHaveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
}

void EmergencyExit() {
  EmergencyRestore();
  _exit(255);
}

void OnSignal(int signal) {
  int savedErrno = errno;
  if (signal == SIGWINCH) {
    gResize = 1;
  } else {
    // A second fatal signal before the first was acted on: the reader is stuck; leave now.
    if (gFatalSignal != 0) EmergencyExit();
    gFatalSignal = signal;
  }
  if (gWakeWrite >= 0) {
    char byte = 1;
    (void)!write(gWakeWrite, &byte, 1);
  }
  errno = savedErrno;
}

void OnEmergencySignal(int signal) {
  EmergencyRestore();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  // Delivered as the handler returns (a fault strikes again at once), now with its default action.
  raise(signal);
}

// std::terminate: the terminal first, then the usual report of the exception and abort.
[[noreturn]] void OnTerminate() {
  EmergencyRestore();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

template <std::size_t N>
void Install(const int (&signals)[N], void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (int signal : signals) sigaction(signal, &action, &gPrevious[signal]);
}

// A signal the reader was started with ignored (nohup, "trap '' XFSZ") ends
// nothing, and stays ignored.
template <std::size_t N>
void InstallUnlessIgnored(const int (&signals)[N], void (*handler)(int), int flags) {
  for (int signal : signals) {
    sigaction(signal, nullptr, &gPrevious[signal]);
    if (gPrevious[signal].sa_handler == SIG_IGN) continue;
    const int one[] = {signal};
    Install(one, handler, flags);
  }
}

template <std::size_t N>
void Remove(const int (&signals)[N]) {
  for (int signal : signals) sigaction(signal, &gPrevious[signal], nullptr);
}

void InstallHandlers() {
  Install(kFatalSignals, OnSignal, 0);
  static constexpr int kResize[] = {SIGWINCH};
  Install(kResize, OnSignal, 0);
  stack_t stack{};
  stack.ss_sp = gSignalStack;
  stack.ss_size = sizeof gSignalStack;
  sigaltstack(&stack, &gPreviousStack);
  InstallUnlessIgnored(kEmergencySignals, OnEmergencySignal, SA_ONSTACK);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    const int one[] = {signal};
    InstallUnlessIgnored(one, OnEmergencySignal, SA_ONSTACK);
  }
  gPreviousTerminate = std::set_terminate(OnTerminate);
}

void RemoveHandlers() {
  std::set_terminate(gPreviousTerminate);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    const int one[] = {signal};
    Remove(one);
  }
  Remove(kEmergencySignals);
  sigaltstack(&gPreviousStack, nullptr);
  static constexpr int kResize[] = {SIGWINCH};
  Remove(kResize);
  Remove(kFatalSignals);
}

bool SizeOf(int& width, int& height) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 && ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0)
    return false;
  if (size.ws_col == 0 || size.ws_row == 0) return false;
  width = size.ws_col;
  height = size.ws_row;
  return true;
}

std::string TooSmall(int width, int height) {
  return "quire: the terminal is " + std::to_string(width) + " x " + std::to_string(height) +
         "; quire needs at least " + std::to_string(kMinimumColumns) + " x " +
         std::to_string(kMinimumRows);
}

bool UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  // Without a UTF-8 character type nothing outside ASCII is drawn.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void AppendCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  std::size_t length = std::strlen(value);
  if (gEmergencyLength + length >= sizeof gEmergencyReset) return;
  std::memcpy(gEmergencyReset + gEmergencyLength, value, length);
  gEmergencyLength += length;
}

void PrepareEmergencyReset() {
  gEmergencyLength = 0;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) AppendCapability(name);
}

// From terminfo, before start_color: a monochrome picture must not start colours at all.
TerminalColours QueryColours() {
  TerminalColours colours;
  const char* noColor = std::getenv("NO_COLOR");
  if (!has_colors() || (noColor != nullptr && *noColor != '\0')) return colours;
  colours.hasColours = true;
  colours.colours = tigetnum("colors");
  colours.pairs = tigetnum("pairs");
  colours.rgb = tigetflag("RGB") > 0;
  return colours;
}

}  // namespace

bool Terminal::Open(std::string& error) {
  if (open_) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "quire: standard input and output must be a terminal";
    return false;
  }
  int width = 0, height = 0;
  if (SizeOf(width, height) && (width < kMinimumColumns || height < kMinimumRows)) {
    error = TooSmall(width, height);
    return false;
  }
  const char* term = std::getenv("TERM");
  utf8_ = UseUtf8Locale();
  gHaveSavedModes = tcgetattr(STDIN_FILENO, &gSavedModes) == 0;
  int wake[2];
  if (pipe(wake) != 0) {
    error = std::string("quire: cannot set up the terminal: ") + std::strerror(errno);
    return false;
  }
  for (int fd : wake) fcntl(fd, F_SETFL, O_NONBLOCK), fcntl(fd, F_SETFD, FD_CLOEXEC);
  gWakeRead = wake[0];
  gWakeWrite = wake[1];
  gFatalSignal = 0;
  gSignalTaken = 0;
  gResize = 0;
  // Our handlers first, so that ncurses leaves SIGINT, SIGTERM and SIGWINCH to us.
  InstallHandlers();
  gScreen = newterm(nullptr, stdout, stdin);
  if (gScreen == nullptr) {
    error = term == nullptr || *term == '\0'
                ? std::string("quire: the terminal type is not set (TERM)")
                : std::string("quire: the terminal type \"") + term + "\" is not known";
    RemoveHandlers();
    close(gWakeRead);
    close(gWakeWrite);
    gWakeRead = gWakeWrite = -1;
    return false;
  }
  open_ = true;
  PrepareEmergencyReset();
  gTaken = 1;
  if (COLS < kMinimumColumns || LINES < kMinimumRows) {
    error = TooSmall(COLS, LINES);
    Restore();
    return false;
  }
  ConfigureKeyInput();
  colours_ = QueryColours();
  return true;
}

void Terminal::Restore() {
  if (!open_) return;
  open_ = false;
  endwin();
  delscreen(gScreen);
  gScreen = nullptr;
  std::fflush(stdout);
  if (gHaveSavedModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedModes);
  gTaken = 0;
  RemoveHandlers();
  gEmergencyLength = 0;
  close(gWakeRead);
  close(gWakeWrite);
  gWakeRead = gWakeWrite = -1;
}

int Terminal::Rows() const {
  return LINES;
}

int Terminal::Columns() const {
  return COLS;
}

void Terminal::Wait(int timeoutMs, bool input) {
  pollfd fds[2] = {{gWakeRead, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  if ((gFatalSignal != 0 && gSignalTaken == 0) || gResize != 0) return;  // something to act on
  poll(fds, input ? 2 : 1, timeoutMs);
  char drain[64];
  while (read(gWakeRead, drain, sizeof drain) > 0) {
  }
}

bool FatalSignalCame() {
  return gFatalSignal != 0;
}

int Terminal::TakeFatalSignal() {
  if (gFatalSignal == 0 || gSignalTaken != 0) return 0;
  gSignalTaken = 1;
  return gFatalSignal;
}

bool Terminal::TakeResize() {
  if (gResize == 0) return false;
  gResize = 0;
  return true;
}

void Terminal::ApplyResize() {
  int width = 0, height = 0;
  if (!SizeOf(width, height)) return;
  resize_term(height, width);
  clearok(curscr, TRUE);
}

void Terminal::Bell() {
  beep();
}

void Terminal::HandOverToChild() {
  if (!open_) return;
  // What ncurses believes of the colours is what the terminal has: plain.
  vidattr(A_NORMAL);
  std::fflush(stdout);
  def_prog_mode();
  reset_shell_mode();  // the modes found at start, keypad transmit off
}

void Terminal::TakeBackFromChild() {
  if (!open_) return;
  reset_prog_mode();
  keypad(stdscr, TRUE);
  // The child may have left any colours and put the cursor anywhere: plain
  // colours, and the next cursor move by absolute address.
  if (char* sgr0 = tigetstr("sgr0"); sgr0 != nullptr && sgr0 != reinterpret_cast<char*>(-1))
    putp(sgr0);
  // A full-screen program leaves the alternate screen as it ends: the reader
  // takes it up again, so that the user's own screen is kept for the end.
  // Where the alternate screen is still on, this changes nothing.
  if (char* smcup = tigetstr("smcup"); smcup != nullptr && smcup != reinterpret_cast<char*>(-1))
    putp(smcup);
  mvcur(-1, -1, 0, 0);
  std::fflush(stdout);
  // A resize while the child ran is taken up like any other.
  int width = 0, height = 0;
  if (SizeOf(width, height) && (width != COLS || height != LINES)) gResize = 1;
}

}  // namespace quire::host
