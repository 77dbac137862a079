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
#include "host/terminfo_string.h"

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
// The terminal's own strings for leaving our modes, ready before any signal can
// need them. Two copies: one is made afresh for a new size while the handler
// may be reading the other, and the switch between them is one store.
char gEmergencyReset[2][512];
std::size_t gEmergencyLengths[2] = {0, 0};
volatile sig_atomic_t gEmergencyIndex = 0;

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

// Suspension: SIGTSTP noted by its handler and acted on at the next key read.
volatile sig_atomic_t gSuspend = 0;
bool gSuspendAllowed = true;
// Started with SIGTSTP ignored (no job control to come back to): Ctrl-Z does nothing.
bool gStopIgnored = false;
struct sigaction gPreviousStop;

// Async-signal-safe: only write and tcsetattr.
void EmergencyRestore() {
  if (gTaken == 0) return;
  gTaken = 0;
  const int index = gEmergencyIndex;
  if (gEmergencyLengths[index] > 0)
    (void)!write(STDOUT_FILENO, gEmergencyReset[index], gEmergencyLengths[index]);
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
// nothing, and stays ignored. One call takes each signal over and tells what
// it had; the few found ignored are given back at once. They are blocked
// meanwhile, so that one arriving in between is dropped as before, not acted on.
void InstallUnlessIgnored(const int* signals, std::size_t count, void (*handler)(int), int flags) {
  sigset_t blocked, previousMask;
  sigemptyset(&blocked);
  for (std::size_t i = 0; i < count; ++i) sigaddset(&blocked, signals[i]);
  sigprocmask(SIG_BLOCK, &blocked, &previousMask);
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < count; ++i) {
    int signal = signals[i];
    sigaction(signal, &action, &gPrevious[signal]);
    if (gPrevious[signal].sa_handler == SIG_IGN) sigaction(signal, &gPrevious[signal], nullptr);
  }
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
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
  int emergency[NSIG];
  std::size_t count = 0;
  for (int signal : kEmergencySignals) emergency[count++] = signal;
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) emergency[count++] = signal;
  InstallUnlessIgnored(emergency, count, OnEmergencySignal, SA_ONSTACK);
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

void OnStop(int) {
  int savedErrno = errno;
  gSuspend = 1;
  if (gWakeWrite >= 0) {
    char byte = 1;
    (void)!write(gWakeWrite, &byte, 1);
  }
  errno = savedErrno;
}

// Our own SIGTSTP handler, so that ncurses installs none and the stop waits for a key read.
void InstallStopHandler() {
  sigaction(SIGTSTP, nullptr, &gPreviousStop);
  gStopIgnored = gPreviousStop.sa_handler == SIG_IGN;
  if (gStopIgnored) return;
  struct sigaction action {};
  action.sa_handler = gSuspendAllowed ? OnStop : SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

void RemoveStopHandler() {
  sigaction(SIGTSTP, &gPreviousStop, nullptr);
}

// Stops the process group with the default action and returns once it is continued.
void StopAsTheShellsJob() {
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp, previousMask;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &previousMask);
  // The whole group, like the shell's Ctrl-Z: a wrapper script stops with the reader.
  kill(0, SIGTSTP);
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
}

// The terminal's description must address the cursor and clear, or the picture is garbled.
bool CheckDescription(const char* term, std::string& error) {
  if (term == nullptr || *term == '\0') {
    error = "quire: the terminal type is not set (TERM)";
    return false;
  }
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    error = std::string("quire: the terminal type \"") + term + "\" is not known";
    return false;
  }
  bool addressing = HasCapability(tigetstr("cup"));
  bool clearing = HasCapability(tigetstr("clear")) || HasCapability(tigetstr("ed"));
  del_curterm(cur_term);
  if (addressing && clearing) return true;
  const char* lacks = !addressing && !clearing ? "move the cursor or clear the screen"
                      : !addressing            ? "move the cursor"
                                               : "clear the screen";
  error = std::string("quire: the terminal type \"") + term + "\" cannot " + lacks;
  return false;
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

// The user's locale for the two parts of it the reader uses: the character
// type (decoding keys, drawing wide characters) and the language of system
// messages. Nothing here formats numbers, dates or money, or collates; each
// further category would cost its own file look-ups at every start.
bool UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  // Without a UTF-8 character type nothing outside ASCII is drawn.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void AppendText(int index, const char* value) {
  if (!HasCapability(value)) return;
  std::size_t length = std::strlen(value);
  if (gEmergencyLengths[index] + length >= sizeof gEmergencyReset[index]) return;
  std::memcpy(gEmergencyReset[index] + gEmergencyLengths[index], value, length);
  gEmergencyLengths[index] += length;
}

}  // namespace

void PrepareEmergencyReset() {
  const int index = 1 - gEmergencyIndex;
  gEmergencyLengths[index] = 0;
  for (const char* name : {"sgr0", "cnorm", "rmkx"}) AppendText(index, tigetstr(name));
  // The renderer keeps a scrolling region set between frames: the whole screen
  // again, for the size the terminal has now.
  if (char* csr = tigetstr("csr"); HasCapability(csr)) AppendText(index, tiparm(csr, 0, LINES - 1));
  AppendText(index, tigetstr("rmcup"));
  gEmergencyIndex = index;
}

std::string EmergencyResetText() {
  const int index = gEmergencyIndex;
  return std::string(gEmergencyReset[index], gEmergencyLengths[index]);
}

namespace {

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
  const char* term = std::getenv("TERM");
  if (!CheckDescription(term, error)) return false;
  int width = 0, height = 0;
  if (SizeOf(width, height) && (width < kMinimumColumns || height < kMinimumRows)) {
    error = TooSmall(width, height);
    return false;
  }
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
  gSuspend = 0;
  InstallStopHandler();
  gScreen = newterm(nullptr, stdout, stdin);
  if (gScreen == nullptr) {
    error = std::string("quire: the terminal type \"") + term + "\" is not known";
    RemoveStopHandler();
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
  RemoveStopHandler();
  RemoveHandlers();
  gEmergencyLengths[0] = gEmergencyLengths[1] = 0;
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

bool Terminal::Wait(int timeoutMs, bool input) {
  pollfd fds[2] = {{gWakeRead, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  if ((gFatalSignal != 0 && gSignalTaken == 0) || gResize != 0 || gSuspend != 0)
    return false;  // something to act on
  if (poll(fds, input ? 2 : 1, timeoutMs) <= 0) return false;
  const bool ready = input && (fds[1].revents & POLLIN) != 0;
  // The wake pipe is drained only when a signal wrote to it: a key costs no extra call.
  if ((fds[0].revents & POLLIN) == 0) return ready;
  char drain[64];
  while (read(gWakeRead, drain, sizeof drain) > 0) {
  }
  return ready;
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
  PrepareEmergencyReset();
}

void Terminal::Bell() {
  beep();
}

bool Terminal::TakeSuspend() {
  if (gSuspend == 0) return false;
  gSuspend = 0;
  return true;
}

void Terminal::Suspend() {
  if (!open_) return;
  // Given back as on exit: the main screen, the cursor, keypad mode and the line modes found.
  // Meanwhile the terminal is not ours: a deadly signal has nothing to put right.
  gTaken = 0;
  endwin();
  std::fflush(stdout);
  if (gHaveSavedModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedModes);
  StopAsTheShellsJob();
  // Continued. The shell may have changed its modes meanwhile: those are the ones to give back.
  gSuspend = 0;
  gHaveSavedModes = tcgetattr(STDIN_FILENO, &gSavedModes) == 0;
  def_shell_mode();
  // ncurses takes the terminal back at the next update, with keypad transmit
  // mode as keypad() last set it (endwin has just set it off).
  keypad(stdscr, TRUE);
  gTaken = 1;
  // The next update takes the terminal again (alternate screen, our modes) and repaints all.
  clearok(curscr, TRUE);
}

void Terminal::AllowSuspend(bool allowed) {
  gSuspendAllowed = allowed;
  gSuspend = 0;
  // Only while the terminal is ours is our handler in place.
  if (gWakeWrite < 0 || gStopIgnored) return;
  struct sigaction action {};
  action.sa_handler = allowed ? OnStop : SIG_DFL;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

bool Terminal::SuspendAllowed() {
  return gSuspendAllowed && !gStopIgnored;
}

void Terminal::HandOverToChild() {
  if (!open_) return;
  // Ctrl-Z is the child's now: the reader stops with it, as one job of the shell.
  AllowSuspend(false);
  // What ncurses believes of the colours is what the terminal has: plain.
  vidattr(A_NORMAL);
  std::fflush(stdout);
  def_prog_mode();
  reset_shell_mode();  // the modes found at start, keypad transmit off
}

void Terminal::TakeBackFromChild() {
  if (!open_) return;
  reset_prog_mode();
  KeypadTransmitOn();
  // The child may have left any colours and put the cursor anywhere: plain
  // colours, and the next cursor move by absolute address.
  if (char* sgr0 = tigetstr("sgr0"); HasCapability(sgr0)) putp(sgr0);
  // A full-screen program leaves the alternate screen as it ends: the reader
  // takes it up again, so that the user's own screen is kept for the end.
  // Where the alternate screen is still on, this changes nothing.
  if (char* smcup = tigetstr("smcup"); HasCapability(smcup)) putp(smcup);
  mvcur(-1, -1, 0, 0);
  std::fflush(stdout);
  // A resize while the child ran is taken up like any other.
  int width = 0, height = 0;
  if (SizeOf(width, height) && (width != COLS || height != LINES)) gResize = 1;
  AllowSuspend(true);
}

}  // namespace quire::host
