#include "host/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>

#include "host/terminal_keys.h"
#include "host/terminfo_string.h"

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
// Set while the terminal is ours: the emergency restore runs once, and only then.
volatile sig_atomic_t gTaken = 0;
// The terminal output's file flags as found, while the terminal is ours (else -1).
int gOutputFlags = -1;
// A printer device in raw mode and the modes it had (HoldDeviceModes).
volatile int gHeldDevice = -1;
const termios* volatile gHeldDeviceModes = nullptr;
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

// Once the reader is ending, no write to the terminal waits for room: a
// write blocked when the signal came returns, and none blocks afterwards.
// Async-signal-safe. Writes wait in the kernel until then, at no cost per write.
void StopWaitingOnOutput() {
  if (gOutputFlags >= 0 && (gOutputFlags & O_NONBLOCK) == 0)
    fcntl(STDOUT_FILENO, F_SETFL, gOutputFlags | O_NONBLOCK);
}

// The output's flags as found (the file is shared with the shell).
void OutputFlagsBack() {
  if (gOutputFlags >= 0) fcntl(STDOUT_FILENO, F_SETFL, gOutputFlags);
}

// Async-signal-safe: only fcntl, write and tcsetattr. The reset goes out
// without waiting: a terminal that reads nothing must not hold the end up.
void EmergencyRestore() {
  if (gHeldDevice >= 0 && gHeldDeviceModes != nullptr)
    tcsetattr(gHeldDevice, TCSANOW, gHeldDeviceModes);
  if (gTaken == 0) return;
  gTaken = 0;
  const int index = gEmergencyIndex;
  if (gEmergencyLengths[index] > 0) {
    StopWaitingOnOutput();
    (void)!write(STDOUT_FILENO, gEmergencyReset[index], gEmergencyLengths[index]);
  }
  OutputFlagsBack();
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
    StopWaitingOnOutput();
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

// Ctrl-Z from outside (SIGTSTP) is noted and acted on at the next key read.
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

// Loads the terminal's description, which must address the cursor and clear,
// or the picture is garbled.
bool LoadDescription(const char* term, TerminalDescription& description, std::string& error) {
  if (term == nullptr || *term == '\0') {
    error = "quire: the terminal type is not set (TERM)";
    return false;
  }
  int status = 0;
  if (!TerminalDescription::Load(term, STDOUT_FILENO, status)) {
    error = std::string("quire: the terminal type \"") + term + "\" is not known";
    return false;
  }
  description = TerminalDescription::Current();
  bool addressing = description.Has("cup");
  bool clearing = description.Has("clear") || description.Has("ed");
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

int PositiveNumber(const char* text) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value < 10000 ? static_cast<int>(value) : 0;
}

// Where the terminal cannot tell its size: LINES and COLUMNS, else the
// description's own size, else that of the classic terminal.
void FallbackSize(const TerminalDescription& d, int& width, int& height) {
  height = PositiveNumber(std::getenv("LINES"));
  width = PositiveNumber(std::getenv("COLUMNS"));
  if (height == 0) height = d.Number("lines") > 0 ? d.Number("lines") : 24;
  if (width == 0) width = d.Number("cols") > 0 ? d.Number("cols") : 80;
}

std::string TooSmall(int width, int height) {
  return "quire: the terminal is " + std::to_string(width) + " x " + std::to_string(height) +
         "; quire needs at least " + std::to_string(kMinimumColumns) + " x " +
         std::to_string(kMinimumRows);
}

void Send(const std::string& text);

// The user's locale for the two parts of it the reader uses: the character
// type (the character set the terminal shows) and the language of system
// messages. Nothing here formats numbers, dates or money, or collates; each
// further category would cost its own file look-ups at every start.
std::string UseLocale() {
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  return nl_langinfo(CODESET);
}

// The C and POSIX locales say nothing of the terminal: it may well be UTF-8.
bool NamesNoCharset(const std::string& codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII";
}

// How long a terminal may take to answer a question at the start.
constexpr int kAnswerMs = 300;

// The terminal has shown that it is UTF-8 when a two-byte character moves
// its cursor by one column: written at the start of a row, then the cursor
// position asked for. A terminal that answers nothing within the bound is
// taken for one that is not. Bytes typed meanwhile are kept in `early`.
bool ShowsUtf8(std::string& early) {
  Send("\r\xc3\xa9\x1b[6n");
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
  int column = 0;
  std::size_t answer = std::string::npos, end = 0;
  while (answer == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (left.count() <= 0 || poll(&in, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[64];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
    // ESC [ row ; column R
    for (std::size_t at = got.find("\x1b["); at != std::string::npos;
         at = got.find("\x1b[", at + 1)) {
      std::size_t semicolon = got.find(';', at), r = got.find('R', at);
      if (semicolon == std::string::npos || r == std::string::npos || semicolon > r) continue;
      if (got.find_first_not_of("0123456789", at + 2) != semicolon ||
          got.find_first_not_of("0123456789", semicolon + 1) != r)
        continue;
      column = std::atoi(got.c_str() + semicolon + 1);
      answer = at;
      end = r + 1;
      break;
    }
  }
  if (answer == std::string::npos) {
    early = got;
  } else {
    early = got.substr(0, answer) + got.substr(end);
  }
  Send("\r");
  return column == 2;
}

void AppendText(int index, const char* value) {
  if (!HasCapability(value)) return;
  std::size_t length = std::strlen(value);
  if (gEmergencyLengths[index] + length >= sizeof gEmergencyReset[index]) return;
  std::memcpy(gEmergencyReset[index] + gEmergencyLengths[index], value, length);
  gEmergencyLengths[index] += length;
}

// Writes to the terminal at once, all of it unless it is gone or the reader is ending.
void Send(const std::string& text) {
  WriteToTerminal(STDOUT_FILENO, text.data(), text.size());
}

void AppendNamed(const TerminalDescription& d, std::string& out,
                 std::initializer_list<const char*> names) {
  for (const char* name : names) AppendCapability(out, d.String(name));
}

void AppendCursorAt(const TerminalDescription& d, std::string& out, int row, int column) {
  if (const char* cup = d.String("cup"))
    AppendCapability(out, TerminalDescription::Format(cup, row, column));
}

// Line modes take effect once what was written has gone out, unless the
// reader is ending: a terminal that reads nothing would hold it up for ever.
int WhenWritten() {
  return FatalSignalCame() ? TCSANOW : TCSADRAIN;
}

void UseReaderModes() {
  if (!gHaveSavedModes) return;
  termios modes = ReaderModes(gSavedModes);
  tcsetattr(STDIN_FILENO, WhenWritten(), &modes);
}

// Sends the last of what the reader writes before another has the terminal,
// then gives the line modes found back.
void SendAndRestoreModes(const std::string& out) {
  std::fflush(stdout);
  Send(out);
  if (gHaveSavedModes) tcsetattr(STDIN_FILENO, WhenWritten(), &gSavedModes);
}

// A terminal of the ANSI kind (its cursor addressed by ESC [) has modes that
// no description names: origin mode, the character sets, the cursor keys.
bool Ansi(const TerminalDescription& d) {
  const char* cup = d.String("cup");
  return cup != nullptr && std::strncmp(cup, "\x1b[", 2) == 0;
}

// The modes the reader's drawing depends on, as it draws and as a shell
// expects them: no insert mode, the margin wrapping as the description says,
// the cursor addressed from the screen's corner (origin mode off), and the
// character set of ASCII in use. A child program may have left any of them.
void AppendDrawingModes(const TerminalDescription& d, std::string& out) {
  AppendNamed(d, out, {"rmir"});
  const bool wraps = d.Flag("am");
  if (d.Has("smam") && d.Has("rmam"))
    AppendNamed(d, out, {wraps ? "smam" : "rmam"});
  else if (Ansi(d))
    out += wraps ? "\x1b[?7h" : "\x1b[?7l";  // a description that names no way to set it
  const std::size_t before = out.size();
  AppendNamed(d, out, {"rmacs"});
  if (!Ansi(d)) return;
  out += "\x1b[?6l";
  if (out.compare(before, 3, "\x1b(B") != 0) out += "\x1b(B";
  out += '\x0f';  // shifted in, whatever the character set shifted out
}

// xterm's own settings that the reader changes while it has the terminal,
// each saved first and restored on every way out: Meta sends Esc (so that
// Alt keys arrive as Esc and the key, not as characters with the eighth bit
// set) and alternate scroll (the wheel on the alternate screen sends the
// cursor keys, so that it scrolls the text; selecting text stays xterm's).
constexpr const char kXtermSave[] = "\x1b[?1036;1007s", kXtermSet[] = "\x1b[?1036;1007h",
                     kXtermRestore[] = "\x1b[?1036;1007r";
bool gXterm = false;

// The reader's modes on the terminal beyond its line modes: the alternate
// screen, plain attributes, the drawing modes, the keypad sending its own
// keys, and xterm's settings.
std::string TakingText(const TerminalDescription& d) {
  std::string out;
  AppendNamed(d, out, {"enacs", "smcup", "sgr0"});
  AppendDrawingModes(d, out);
  AppendNamed(d, out, {"smkx"});
  if (gXterm) out += std::string(kXtermSave) + kXtermSet;
  return out;
}

// What gives the terminal back on every way out: plain attributes and the
// terminal's own cursor style, the drawing modes, the whole screen to
// scroll, the screen cleared (so that a terminal without an alternate
// screen keeps no page in the reader's colours, and the shell's prompt comes
// on a clean screen), the cursor shown, the main screen, keypad transmit and
// the cursor keys' application mode off, xterm's settings as they were.
std::string LeavingText(const TerminalDescription& d, int rows) {
  std::string out;
  AppendNamed(d, out, {"sgr0", "Se"});
  AppendDrawingModes(d, out);
  if (const char* csr = d.String("csr"))
    AppendCapability(out, TerminalDescription::Format(csr, 0, rows - 1));
  AppendNamed(d, out, {"clear", "cnorm", "rmcup"});
  out += '\r';
  AppendNamed(d, out, {"rmkx"});
  if (Ansi(d) && out.find("\x1b[?1l") == std::string::npos) out += "\x1b[?1l";
  if (gXterm) out += kXtermRestore;
  return out;
}

// The reader's modes, from its line modes on.
void TakeTerminal(const TerminalDescription& d) {
  UseReaderModes();
  Send(TakingText(d));
}

// As the terminal was found, the line modes too.
void GiveTerminalBack(const TerminalDescription& d, int rows) {
  SendAndRestoreModes(LeavingText(d, rows));
}

}  // namespace

bool IsXterm(const char* term, const char* xtermVersion) {
  return term != nullptr && std::strncmp(term, "xterm", 5) == 0 && xtermVersion != nullptr &&
         std::strncmp(xtermVersion, "XTerm(", 6) == 0;
}

void UseXtermModes(bool xterm) {
  gXterm = xterm;
}

void PrepareEmergencyReset(const TerminalDescription& description, int rows) {
  const int index = 1 - gEmergencyIndex;
  gEmergencyLengths[index] = 0;
  // The renderer keeps a scrolling region set between frames: the whole
  // screen again, for the size the terminal has now.
  AppendText(index, LeavingText(description, rows).c_str());
  gEmergencyIndex = index;
}

std::string EmergencyResetText() {
  const int index = gEmergencyIndex;
  return std::string(gEmergencyReset[index], gEmergencyLengths[index]);
}

namespace {

// From the description: a monochrome picture must not use colours at all.
TerminalColours QueryColours(const TerminalDescription& d) {
  TerminalColours colours;
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor != nullptr && *noColor != '\0') return colours;
  // Colours need their numbers and a way to set both the foreground and the background.
  bool settable =
      (d.Has("setaf") && d.Has("setab")) || (d.Has("setf") && d.Has("setb")) || d.Has("scp");
  if (d.Number("colors") < 0 || d.Number("pairs") < 0 || !settable) return colours;
  colours.hasColours = true;
  colours.colours = d.Number("colors");
  colours.pairs = d.Number("pairs");
  colours.rgb = d.Flag("RGB");
  const char* colourTerm = std::getenv("COLORTERM");
  colours.direct = colours.rgb || d.Flag("Tc") ||
                   (colourTerm != nullptr && (std::strcmp(colourTerm, "truecolor") == 0 ||
                                              std::strcmp(colourTerm, "24bit") == 0));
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
  if (!LoadDescription(term, description_, error)) return false;
  int width = 0, height = 0;
  if (!SizeOf(width, height)) FallbackSize(description_, width, height);
  if (width < kMinimumColumns || height < kMinimumRows) {
    error = TooSmall(width, height);
    return false;
  }
  rows_ = height;
  columns_ = width;
  charset_ = UseLocale();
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
  gOutputFlags = fcntl(STDOUT_FILENO, F_GETFL);
  InstallHandlers();
  gSuspend = 0;
  InstallStopHandler();
  open_ = true;
  UseXtermModes(IsXterm(term, std::getenv("XTERM_VERSION")));
  PrepareEmergencyReset(description_, rows_);
  gTaken = 1;
  TakeTerminal(description_);
  if (NamesNoCharset(charset_)) {
    early_.clear();
    if (ShowsUtf8(early_)) {
      charset_ = "UTF-8";
      std::setlocale(LC_CTYPE, "C.UTF-8");
    }
  }
  colours_ = QueryColours(description_);
  return true;
}

void Terminal::Restore() {
  if (!open_) return;
  open_ = false;
  GiveTerminalBack(description_, rows_);
  gTaken = 0;
  RemoveStopHandler();
  RemoveHandlers();
  OutputFlagsBack();
  gOutputFlags = -1;
  gEmergencyLengths[0] = gEmergencyLengths[1] = 0;
  close(gWakeRead);
  close(gWakeWrite);
  gWakeRead = gWakeWrite = -1;
}

bool Terminal::Wait(int timeoutMs, bool input, int other, bool* otherReady) {
  pollfd fds[3] = {{gWakeRead, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}, {other, POLLIN, 0}};
  if (otherReady) *otherReady = false;
  if ((gFatalSignal != 0 && gSignalTaken == 0) || gResize != 0 || gSuspend != 0)
    return false;  // something to act on
  // Without `input` the terminal is left out of the poll (a negative descriptor is passed over).
  if (!input) fds[1].fd = -1;
  if (poll(fds, other >= 0 ? 3 : 2, timeoutMs) <= 0) return false;
  if (otherReady) *otherReady = (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  const bool ready = input && (fds[1].revents & POLLIN) != 0;
  // A terminal that hung up with nothing left to read wakes every wait at
  // once: the reader ends as on SIGHUP instead of looking again and again.
  if (input && !ready && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) TerminalHungUp();
  // The wake pipe is drained only when a signal wrote to it: a key costs no extra call.
  if ((fds[0].revents & POLLIN) == 0) return ready;
  char drain[64];
  while (read(gWakeRead, drain, sizeof drain) > 0) {
  }
  return ready;
}

int SetStandardInputAside(std::string& error) {
  int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) error = std::string("quire: cannot read standard input: ") + std::strerror(errno);
  return fd;
}

bool KeysFromTerminal(std::string& error) {
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int reason = errno;
  if (tty < 0 && isatty(STDOUT_FILENO)) {
    if (const char* name = ttyname(STDOUT_FILENO)) tty = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (tty < 0) {
    error = std::string("quire: no terminal to read the keys from (/dev/tty: ") +
            std::strerror(reason) + ")";
    return false;
  }
  // The copy on standard input is kept by the programs the reader starts.
  const bool moved = dup2(tty, STDIN_FILENO) == STDIN_FILENO;
  if (!moved) error = std::string("quire: cannot read the keys: ") + std::strerror(errno);
  close(tty);
  return moved;
}

void HoldDeviceModes(int fd, const termios* modes) {
  // Forgotten first and set last, so that a signal never sees half a hold.
  gHeldDevice = -1;
  gHeldDeviceModes = modes;
  gHeldDevice = modes != nullptr ? fd : -1;
}

bool FatalSignalCame() {
  return gFatalSignal != 0;
}

void TerminalHungUp() {
  if (gFatalSignal != 0) return;
  gFatalSignal = SIGHUP;
  StopWaitingOnOutput();
}

void WriteToTerminal(int fd, const char* data, std::size_t left) {
  // A write blocks while the terminal takes no more for now. A fatal signal
  // interrupts it (its handler does not restart calls) and turns blocking off
  // (StopWaitingOnOutput), so that a signal falling just before a write cannot
  // leave it waiting either; what is left is then dropped.
  sigset_t fatal, previous;
  sigemptyset(&fatal);
  for (int signal : kFatalSignals) sigaddset(&fatal, signal);
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (gFatalSignal != 0) break;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;  // the terminal is gone
    // Full, on an output that was found non-blocking or made so. The fatal signals are held from
    // the look at them until the wait has begun, which lets them in: none can fall in between
    // unseen.
    sigprocmask(SIG_BLOCK, &fatal, &previous);
    if (gFatalSignal != 0) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      break;  // the reader is ending: what the terminal does not take now is dropped
    }
    pollfd out{fd, POLLOUT, 0};
    ppoll(&out, 1, nullptr, &previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if ((out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
  }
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
  rows_ = height;
  columns_ = width;
  PrepareEmergencyReset(description_, rows_);
}

void Terminal::Bell() {
  std::string out;
  AppendNamed(description_, out, {description_.Has("bel") ? "bel" : "flash"});
  Send(out);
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
  GiveTerminalBack(description_, rows_);
  StopAsTheShellsJob();
  // Continued. The shell may have changed its modes meanwhile: those are the ones to give back.
  gSuspend = 0;
  gHaveSavedModes = tcgetattr(STDIN_FILENO, &gSavedModes) == 0;
  gTaken = 1;
  // Taken again; the caller takes up the size and draws everything.
  TakeTerminal(description_);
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
  // The modes found at start, keypad transmit off, xterm's settings as they
  // were; the screen stays as it stands.
  std::string out;
  AppendNamed(description_, out, {"rmkx"});
  if (gXterm) out += kXtermRestore;
  SendAndRestoreModes(out);
}

void Terminal::TakeBackFromChild() {
  if (!open_) return;
  UseReaderModes();
  // The child may have left any colours and put the cursor anywhere: plain
  // colours, and the next cursor move by absolute address. A full-screen
  // program leaves the alternate screen as it ends: the reader takes it up
  // again, so that the user's own screen is kept for the end. Where the
  // alternate screen is still on, this changes nothing.
  // Nor can the modes the drawing depends on be trusted: the reader's own again.
  std::string out;
  AppendNamed(description_, out, {"smkx", "sgr0", "smcup"});
  AppendDrawingModes(description_, out);
  if (gXterm) out += std::string(kXtermSave) + kXtermSet;
  AppendCursorAt(description_, out, 0, 0);
  Send(out);
  // A resize while the child ran is taken up like any other.
  int width = 0, height = 0;
  if (SizeOf(width, height) && (width != columns_ || height != rows_)) gResize = 1;
  AllowSuspend(true);
}

}  // namespace quire::host
