#pragma once
// The one owner of the user's terminal. It checks the terminal before anything
// is drawn, takes it over (alternate screen, raw keys, signals), and gives it
// back exactly as found on every path out: Restore, the destructor, and an
// async-signal-safe emergency restore when a second fatal signal comes before
// the first was acted on, when any other signal that ends a process comes
// (QUIT, ABRT, SEGV, USR1, PIPE, ...; it then takes its default action), and
// in std::terminate. It also gives the terminal back for a suspension
// (Ctrl-Z, SIGTSTP) and takes it again when the reader is continued.
#include <termios.h>

#include <cstddef>
#include <string>

#include "host/cell_style.h"
#include "host/terminal_description.h"

namespace quire::host {

// A terminal of 80 x 24 shows the 25-row picture without its title row.
inline constexpr int kMinimumColumns = 80, kMinimumRows = 24;

class Terminal {
 public:
  Terminal() = default;
  ~Terminal() { Restore(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Checks that standard input and output are a terminal of at least 80 x 24
  // whose description can address the cursor and clear, and takes it over. On failure nothing has
  // been drawn, the terminal is as it was, and `error` holds one line for standard error.
  bool Open(std::string& error);
  // Gives the terminal back (idempotent).
  void Restore();
  bool IsOpen() const { return open_; }

  // What the terminal's terminfo description says.
  const TerminalDescription& Description() const { return description_; }
  // What the terminal's description says about colours (NO_COLOR counts as none).
  TerminalColours Colours() const { return colours_; }
  // The character set the terminal shows, as nl_langinfo names it ("UTF-8",
  // "ISO-8859-1", "ANSI_X3.4-1968" for ASCII).
  const std::string& Charset() const { return charset_; }
  // Bytes typed while the terminal was asked a question at the start, for the key reader.
  std::string TakeEarlyInput() { return std::move(early_); }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // Sleeps until input arrives (when `input`), a signal or a resize wakes it,
  // or `timeoutMs` has passed (-1: no limit). True when input is there to read.
  // `other`, when not -1, is a file descriptor that ends the wait too, once
  // it can be read (or is at its end): `otherReady` says so.
  bool Wait(int timeoutMs, bool input, int other = -1, bool* otherReady = nullptr);
  // The fatal signal (SIGINT, SIGTERM, SIGHUP) that came and was not yet taken; 0 if none.
  int TakeFatalSignal();
  // A resize came since the last look.
  bool TakeResize();
  // Takes up the terminal's new size; everything must be drawn again.
  void ApplyResize();
  void Bell();

  // A SIGTSTP came since the last look (Ctrl-Z arrives as a key instead).
  bool TakeSuspend();
  // Gives the terminal back exactly as on exit, stops the reader's process
  // group as the shell's job, and once continued takes the terminal back,
  // with the shell's modes of then as the ones to give back; the caller takes
  // up the size and draws everything again.
  void Suspend();
  // While a child program has the terminal, Ctrl-Z and SIGTSTP are the
  // child's: the reader stops with it by the default action and does not
  // give back or take the terminal itself. The hand-over switches this off
  // before the child starts and on again once it has ended.
  static void AllowSuspend(bool allowed);
  static bool SuspendAllowed();

  // A child program gets the terminal in the modes it was found in, with the
  // screen as it stands; TakeBackFromChild gives the reader its own modes
  // again (what the child left on the screen stays until it is drawn over).
  void HandOverToChild();
  void TakeBackFromChild();

 private:
  bool open_ = false;
  std::string charset_ = "UTF-8";
  std::string early_;
  int rows_ = 0, columns_ = 0;
  TerminalDescription description_;
  TerminalColours colours_;
};

// A text piped to the reader comes on standard input, and the keys then come
// from the terminal the reader shows it on. The pipe is moved to a
// descriptor of its own (closed on exec): that descriptor, or -1 and `error`.
int SetStandardInputAside(std::string& error);
// Opens the controlling terminal (/dev/tty), else the terminal that standard
// output is, as standard input, where the reader reads its keys and where
// every way out gives the terminal's modes back. False and `error` when
// there is none.
bool KeysFromTerminal(std::string& error);

// Makes, from the terminal's description and its number of rows, what
// the emergency restore writes: what every way out writes (attributes, the
// drawing modes, the cursor and its style, keypad, the scrolling region,
// the main screen, xterm's settings); EmergencyResetText returns it.
void PrepareEmergencyReset(const TerminalDescription& description, int rows);
std::string EmergencyResetText();

// An xterm is told by what it puts in the environment of the programs it
// starts (XTERM_VERSION "XTerm(...)") with a TERM of its own: inside screen
// or tmux the TERM is theirs, and their terminal is not xterm.
bool IsXterm(const char* term, const char* xtermVersion);
// Whether the reader sets xterm's own settings (Meta sends Esc, alternate
// scroll) while it has the terminal; Open decides it.
void UseXtermModes(bool xterm);

// A fatal signal (SIGINT, SIGTERM, SIGHUP) came during this run, acted on or
// not: from then on the reader is ending and nothing may keep it waiting.
bool FatalSignalCame();

// A terminal device other than the reader's (a printer on a serial line) that
// was put in raw mode: `modes` are given back to it by the restore that a
// crash runs too. A negative `fd` forgets it; `modes` must outlive the hold.
void HoldDeviceModes(int fd, const termios* modes);

// The terminal's input ended or it hung up: the reader ends as on SIGHUP.
void TerminalHungUp();

// Writes to the terminal all of `data`, waiting while it takes no more,
// unless it is gone or a fatal signal has come: then the rest is dropped
// at once rather than wait for a terminal that may never read.
void WriteToTerminal(int fd, const char* data, std::size_t size);

}  // namespace quire::host
