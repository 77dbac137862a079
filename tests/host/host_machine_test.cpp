// The host machine on a pseudo-terminal: keys typed on the terminal reach the
// BIOS keyboard buffer, a resize reaches the BIOS rows, signals end the
// program, and only the text written as the program ends is kept for the
// shell. Standard input and output are the terminal while a case runs; the
// checks come after they are given back, so that failures are printed.
#include "host/host_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/program_end.h"
#include "host/terminal.h"
#include "host/video_choice.h"
#include "vt_screen.h"

namespace quire::host {
namespace {

// A pseudo-terminal standing in for the user's, with its output drained.
class PseudoTerminal {
 public:
  PseudoTerminal(int columns, int rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    Resize(columns, rows);
    // What the terminal receives is read away, so that drawing never blocks.
    drain_ = std::thread([this] {
      char buffer[4096];
      ssize_t got;
      while ((got = read(master_, buffer, sizeof buffer)) > 0) {
        std::lock_guard<std::mutex> lock(receivedLock_);
        received_.append(buffer, static_cast<std::size_t>(got));
      }
    });
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (drain_.joinable()) drain_.join();  // the read ends once the slave is closed
    if (master_ >= 0) close(master_);
  }
  bool Ok() const { return slave_ >= 0; }
  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  void Type(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  // What the terminal has received since the last call, once it has all arrived.
  std::string TakeReceived() {
    tcdrain(slave_);
    usleep(20000);  // the drain thread reads what is in the pty meanwhile
    std::lock_guard<std::mutex> lock(receivedLock_);
    return std::exchange(received_, {});
  }
  // The file flags of the terminal's open file, which the shell shares.
  int FileFlags() const { return fcntl(slave_, F_GETFL); }
  termios Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }
  // Runs `body` with standard input and output on the terminal.
  void Run(const std::function<void()>& body) {
    std::fflush(stdout);
    int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(savedIn, STDIN_FILENO);
    dup2(savedOut, STDOUT_FILENO);
    close(savedIn);
    close(savedOut);
  }

 private:
  int master_ = -1, slave_ = -1;
  std::thread drain_;
  std::mutex receivedLock_;
  std::string received_;
};

class HostMachineOnTerminal : public ::testing::Test {
 protected:
  // The key sequences typed and the output strings expected in these tests belong to this terminal
  // description, so the TERM of the caller must not count.
  void SetUp() override { setenv("TERM", "tmux-256color", 1); }
};

TEST_F(HostMachineOnTerminal, KeysResizeAndEndText) {
  PseudoTerminal pty(80, 25);
  ASSERT_TRUE(pty.Ok());
  bool opened = false;
  std::string openError;
  uint16_t pageDown = 0, altC = 0, letter = 0;
  bool waitingAfterKeys = true, breakTaken = false;
  uint8_t rowsBefore = 0, rowsAfter = 0, rowsShrunk = 0;
  std::string endAfterWrite, endAfterPresent, endAfterClear, parting;
  std::optional<std::string> path, pathAnyCase;
  pty.Run([&] {
    Terminal terminal;
    opened = terminal.Open(openError);
    if (!opened) return;
    HostMachine machine(terminal, ChooseVideoConfig(AdapterSetting::Auto, true, terminal.Rows()));
    pty.Type(
        "\x1b[6~\x1b"
        "ca");
    pageDown = machine.Pc().ReadKeystroke();
    altC = machine.Pc().ReadKeystroke();
    letter = machine.Pc().ReadKeystroke();
    waitingAfterKeys = machine.Pc().KeyWaiting();
    pty.Type("\x03");
    machine.Pc().ReadKeystroke();
    breakTaken = machine.Pc().TakeBreak();

    rowsBefore = machine.Pc().Video().State().rows;
    pty.Resize(80, 50);
    kill(getpid(), SIGWINCH);
    machine.Pc().KeyWaiting();
    rowsAfter = machine.Pc().Video().State().rows;
    pty.Resize(80, 30);
    kill(getpid(), SIGWINCH);
    machine.Pc().KeyWaiting();
    rowsShrunk = machine.Pc().Video().State().rows;

    machine.Pc().Con().Write("shown before a key wait");
    endAfterWrite = machine.EndText();
    machine.Pc().KeyWaiting();
    endAfterPresent = machine.EndText();
    machine.Pc().Con().Write("cleared away");
    machine.Pc().Con().Clear();
    endAfterClear = machine.EndText();
    machine.Pc().Con().WriteLine();
    machine.Pc().Con().WriteLine("Valid colours 0..18");
    parting = machine.EndText();
    path = machine.Pc().GetEnv("PATH");
    pathAnyCase = machine.Pc().GetEnv("path");
    terminal.Restore();
  });
  ASSERT_TRUE(opened) << openError;
  EXPECT_EQ(pageDown, 0x5100);
  EXPECT_EQ(altC, 0x2E00);
  EXPECT_EQ(letter, 0x1E61);
  EXPECT_FALSE(waitingAfterKeys);
  EXPECT_TRUE(breakTaken) << "Ctrl-C is the reader's Ctrl-Break";
  EXPECT_EQ(rowsBefore, 25);
  EXPECT_EQ(rowsAfter, 50) << "a resize reaches the BIOS rows";
  EXPECT_EQ(rowsShrunk, 25);
  EXPECT_EQ(endAfterWrite, "shown before a key wait");
  EXPECT_EQ(endAfterPresent, "") << "text seen at a key wait is not parting text";
  EXPECT_EQ(endAfterClear, "") << "text cleared from the screen is not parting text";
  EXPECT_EQ(parting, "\nValid colours 0..18\n");
  EXPECT_TRUE(path.has_value());
  EXPECT_EQ(path, pathAnyCase);
}

// Compares the four flag words and the control characters one by one. A memcmp over the whole
// structure could trip over padding or fields that do not matter here.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The terminal in the reader's modes while it is the reader's, and as found
// whenever it is handed over: to a child program, and at the end.
TEST_F(HostMachineOnTerminal, TheTerminalIsTakenInRawModesAndGivenBackAsFound) {
  PseudoTerminal pty(80, 25);
  ASSERT_TRUE(pty.Ok());
  const termios found = pty.Modes();
  termios open{}, child{}, back{};
  std::string atOpen, atChild, atBack, atEnd;
  bool opened = false;
  std::string openError;
  pty.Run([&] {
    Terminal terminal;
    opened = terminal.Open(openError);
    if (!opened) return;
    open = pty.Modes();
    atOpen = pty.TakeReceived();
    terminal.HandOverToChild();
    child = pty.Modes();
    atChild = pty.TakeReceived();
    terminal.TakeBackFromChild();
    back = pty.Modes();
    atBack = pty.TakeReceived();
    terminal.Restore();
    atEnd = pty.TakeReceived();
  });
  ASSERT_TRUE(opened) << openError;
  // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q arrive as keys, Enter as 13, nothing is echoed.
  EXPECT_EQ(open.c_lflag & (ICANON | ISIG | IEXTEN | ECHO), 0u);
  EXPECT_EQ(open.c_iflag & (IXON | ICRNL | INLCR | IGNCR), 0u);
  EXPECT_EQ(open.c_oflag & ONLCR, 0u) << "the renderer's newline is a plain line feed";
  EXPECT_EQ(open.c_cc[VMIN], 1);
  EXPECT_EQ(open.c_cc[VTIME], 0);
  EXPECT_EQ(open.c_cflag, found.c_cflag) << "speed, character size and parity stay as found";
  EXPECT_TRUE(SameModes(child, found)) << "a child program gets the modes found";
  EXPECT_TRUE(SameModes(back, open)) << "and the reader its own again";
  EXPECT_TRUE(SameModes(pty.Modes(), found)) << "given back as found";
  // tmux-256color's alternate screen and keypad transmit mode.
  const std::string smcup = "\x1b[?1049h", rmcup = "\x1b[?1049l",
                    smkx = "\x1b[?1h\x1b=", rmkx = "\x1b[?1l\x1b>";
  EXPECT_LT(atOpen.find(smcup), atOpen.find(smkx)) << ::testing::PrintToString(atOpen);
  EXPECT_NE(atOpen.find(smkx), std::string::npos) << ::testing::PrintToString(atOpen);
  EXPECT_EQ(atChild, rmkx) << "the child gets the screen as it stands";
  EXPECT_EQ(atBack.find(smkx), 0u) << ::testing::PrintToString(atBack);
  EXPECT_NE(atBack.find(smcup), std::string::npos) << ::testing::PrintToString(atBack);
  // Whatever the child left: no insert mode, autowrap, origin mode off, the ASCII set.
  const std::string drawingModes = "\x1b[4l\x1b[?7h\x0f\x1b[?6l\x1b(B\x0f";
  EXPECT_NE(atBack.find(drawingModes), std::string::npos) << ::testing::PrintToString(atBack);
  // Plain attributes, the terminal's own cursor style, the drawing modes as a
  // shell expects them, the whole screen to scroll, cleared; the cursor shown,
  // the main screen, keypad mode off.
  EXPECT_EQ(atEnd, "\x1b[m\x0f\x1b[2 q" + drawingModes + "\x1b[1;25r\x1b[H\x1b[J\x1b[34h\x1b[?25h" +
                       rmcup + "\r" + rmkx)
      << ::testing::PrintToString(atEnd);
}

// The line editor's cursor is the PC's underline, and a block while it
// overwrites: the style set (DECSCUSR) as the terminal model reads it back.
TEST_F(HostMachineOnTerminal, TheLineEditorsOverwriteModeIsABlockCursor) {
  PseudoTerminal pty(80, 25);
  ASSERT_TRUE(pty.Ok());
  bool opened = false;
  std::string openError;
  testing::VtScreen screen(25, 80);
  std::vector<int> styles;
  pty.Run([&] {
    Terminal terminal;
    opened = terminal.Open(openError);
    if (!opened) return;
    {
      HostMachine machine(terminal, ChooseVideoConfig(AdapterSetting::Auto, true, terminal.Rows()));
      auto shown = [&] {
        machine.Pc().KeyWaiting();  // an idle point: the screen is shown
        screen.Feed(pty.TakeReceived());
        styles.push_back(screen.CursorStyle());
      };
      pc::Registers editCursor;
      editCursor.ax = 0x0100;
      editCursor.cx = 0x0607;
      machine.Pc().Int10(editCursor);
      shown();
      machine.Pc().SetEditorOverwrites(true);
      shown();
      machine.Pc().SetEditorOverwrites(false);
      shown();
    }
    screen.Feed(pty.TakeReceived());
    styles.push_back(screen.CursorStyle());
    terminal.Restore();
  });
  ASSERT_TRUE(opened) << openError;
  // Blinking underline, blinking block, the underline again, then tmux's own steady block.
  EXPECT_EQ(styles, (std::vector<int>{3, 1, 3, 2}));
}

TEST_F(HostMachineOnTerminal, FatalSignalsEndTheProgramAtTheNextWait) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    PseudoTerminal pty(80, 25);
    ASSERT_TRUE(pty.Ok());
    bool opened = false;
    std::string openError;
    std::optional<int> endedWith;
    pty.Run([&] {
      Terminal terminal;
      opened = terminal.Open(openError);
      if (!opened) return;
      HostMachine machine(terminal, ChooseVideoConfig(AdapterSetting::Auto, true, terminal.Rows()));
      kill(getpid(), signal);
      try {
        machine.Pc().ReadKeystroke();
      } catch (const ProgramEnd& end) {
        endedWith = end.exitCode;
      }
    });
    ASSERT_TRUE(opened) << openError;
    EXPECT_EQ(endedWith, kBreakExitCode) << "signal " << signal;
    // Writes stopped waiting once the signal came; the shell gets a blocking terminal back.
    EXPECT_EQ(pty.FileFlags() & O_NONBLOCK, 0) << "signal " << signal;
    // The handler is gone with the terminal: the signal's own disposition is back.
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << signal;
  }
}

// One column short with enough rows, so the width alone must cause the refusal. The reason comes
// back as text for the caller to print.
TEST_F(HostMachineOnTerminal, TooSmallIsRefusedBeforeAnythingIsWritten) {
  PseudoTerminal pty(79, 25);
  ASSERT_TRUE(pty.Ok());
  bool opened = true;
  std::string error;
  pty.Run([&] {
    Terminal terminal;
    opened = terminal.Open(error);
  });
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, "quire: the terminal is 79 x 25; quire needs at least 80 x 24");
}

TEST_F(HostMachineOnTerminal, BehindTheTooSmallNoticeKeysAndRowsStayAsTheyWere) {
  PseudoTerminal pty(80, 50);
  ASSERT_TRUE(pty.Ok());
  bool opened = false;
  std::string openError;
  bool waitingWhileSmall = true, fitsWhileSmall = true;
  uint8_t rowsWhileSmall = 0, rowsAfter = 0;
  uint16_t keyAfter = 0;
  pty.Run([&] {
    Terminal terminal;
    opened = terminal.Open(openError);
    if (!opened) return;
    HostMachine machine(terminal, ChooseVideoConfig(AdapterSetting::Auto, true, terminal.Rows()));
    machine.Pc().KeyWaiting();
    pty.Resize(70, 20);
    kill(getpid(), SIGWINCH);
    machine.Pc().KeyWaiting();
    pty.Type("\x1b[6~");
    for (int i = 0; i < 20 && waitingWhileSmall; ++i) {
      waitingWhileSmall = machine.Pc().KeyWaiting();
      usleep(5000);
    }
    rowsWhileSmall = machine.Pc().Video().State().rows;
    fitsWhileSmall =
        PlacePicture(rowsWhileSmall, terminal.Rows(), terminal.Columns(), Alignment::Centre).fits;
    pty.Resize(80, 25);
    kill(getpid(), SIGWINCH);
    pty.Type("a");
    keyAfter = machine.Pc().ReadKeystroke();
    rowsAfter = machine.Pc().Video().State().rows;
  });
  ASSERT_TRUE(opened) << openError;
  EXPECT_FALSE(fitsWhileSmall);
  EXPECT_FALSE(waitingWhileSmall) << "a key typed behind the notice is not taken";
  EXPECT_EQ(rowsWhileSmall, 50) << "the rows wait for a terminal the picture fits in";
  EXPECT_EQ(keyAfter, 0x1E61) << "the first key after the notice is the next one typed";
  EXPECT_EQ(rowsAfter, 25);
}

// Follows the handling of SIGTSTP through a hand-over: the reader's handler, the default while a
// child has the terminal, then the reader's handler again.
TEST_F(HostMachineOnTerminal, TheHandOverSwitchesTheSuspensionOff) {
  PseudoTerminal pty(80, 25);
  ASSERT_TRUE(pty.Ok());
  bool opened = false;
  std::string openError;
  struct sigaction whileOpen {
  }, whileChild{}, afterChild{};
  bool noted = false, notedWhileChild = true;
  pty.Run([&] {
    Terminal terminal;
    opened = terminal.Open(openError);
    if (!opened) return;
    sigaction(SIGTSTP, nullptr, &whileOpen);
    Terminal::AllowSuspend(false);
    sigaction(SIGTSTP, nullptr, &whileChild);
    // Switching the handler off must not look like a suspension by itself.
    notedWhileChild = terminal.TakeSuspend();
    Terminal::AllowSuspend(true);
    sigaction(SIGTSTP, nullptr, &afterChild);
    // A raised signal is handled before raise returns, so the note can be read on the next line.
    // With the default action in place the whole test process would stop here.
    raise(SIGTSTP);  // our handler only notes it
    noted = terminal.TakeSuspend();
  });
  ASSERT_TRUE(opened) << openError;
  EXPECT_NE(whileOpen.sa_handler, SIG_DFL) << "the reader's own handler while it has the terminal";
  EXPECT_EQ(whileChild.sa_handler, SIG_DFL) << "the child's Ctrl-Z stops the reader with it";
  EXPECT_FALSE(notedWhileChild);
  EXPECT_EQ(afterChild.sa_handler, whileOpen.sa_handler);
  EXPECT_TRUE(noted);
  struct sigaction now {};
  sigaction(SIGTSTP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "given back with the terminal";
}

}  // namespace
}  // namespace quire::host

namespace quire::host {
namespace {

// Drive C: is the swap directory: swap files created exclusively, owner-only,
// never through a link; EMS pages as QUIRE_EMS_PAGES says.
TEST_F(HostMachineOnTerminal, TheSwapDriveAndEms) {
  char dirTemplate[] = "/tmp/quire-swap-drive.XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  HostSettings settings;
  settings.swapDirectory = dir;
  {
    std::FILE* target = std::fopen((dir + "/target").c_str(), "w");
    std::fputs("not to be touched", target);
    std::fclose(target);
  }
  symlink((dir + "/target").c_str(), (dir + "/qzswap2.$$$").c_str());
  PseudoTerminal pty(80, 25);
  ASSERT_TRUE(pty.Ok());
  bool opened = false;
  std::string openError;
  uint16_t emsPages = 0, created = 1, again = 0, throughLink = 0, deleted = 1, written = 0,
           read = 0;
  uint16_t setAttributes = 1;
  bool freeSpace = false, foundDuring = false, foundAfter = true;
  int mode = 0;
  std::string readBack;
  pty.Run([&] {
    Terminal terminal;
    opened = terminal.Open(openError);
    if (!opened) return;
    HostMachine machine(terminal, ChooseVideoConfig(AdapterSetting::Auto, true, terminal.Rows()),
                        settings);
    emsPages = machine.Pc().Ems().TotalPages();
    int16_t handle = -1, other = -1, duplicate = -1;
    created = machine.Pc().Dos().Open("C:\\qzswap1.$$$", pc::OpenMode::CreateNew, handle, 0x06);
    again = machine.Pc().Dos().Open("C:\\qzswap1.$$$", pc::OpenMode::CreateNew, other, 0x06);
    throughLink = machine.Pc().Dos().Open("C:\\qzswap2.$$$", pc::OpenMode::CreateNew, other, 0x06);
    struct stat info {};
    if (stat((dir + "/qzswap1.$$$").c_str(), &info) == 0) mode = info.st_mode & 07777;
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    machine.Pc().Dos().Write(handle, bytes, 5, written);
    machine.Pc().Dos().Duplicate(handle, duplicate);
    machine.Pc().Dos().Close(duplicate);
    machine.Pc().Dos().Seek(handle, 0);
    uint8_t back[8] = {};
    machine.Pc().Dos().Read(handle, back, 8, read);
    readBack.assign(back, back + read);
    pc::Machine::DiskSpace space;
    freeSpace = machine.Pc().FreeSpace(3, space) && space.freeClusters > 0;
    foundDuring = machine.Pc().FindFirst("C:\\qzswap1.$$$").has_value();
    machine.Pc().Dos().Close(handle);
    setAttributes = machine.Pc().Dos().SetAttributes("C:\\qzswap1.$$$", 0);
    deleted = machine.Pc().Dos().Delete("C:\\qzswap1.$$$");
    foundAfter = machine.Pc().FindFirst("C:\\qzswap1.$$$").has_value();
    terminal.Restore();
  });
  ASSERT_TRUE(opened) << openError;
  EXPECT_EQ(emsPages, 2048) << "the default";
  EXPECT_EQ(created, 0);
  EXPECT_EQ(mode, 0600) << "readable by its owner only";
  EXPECT_EQ(again, 80) << "an existing file is never cut";
  EXPECT_NE(throughLink, 0) << "a link is never followed";
  EXPECT_EQ(written, 5);
  EXPECT_EQ(readBack, std::string("\x01\x02\x03\x04\x05"));
  EXPECT_TRUE(freeSpace);
  EXPECT_TRUE(foundDuring);
  EXPECT_EQ(setAttributes, 0);
  EXPECT_EQ(deleted, 0);
  EXPECT_FALSE(foundAfter);
  std::FILE* target = std::fopen((dir + "/target").c_str(), "r");
  char text[32] = {};
  ASSERT_NE(target, nullptr);
  std::fgets(text, sizeof text, target);
  std::fclose(target);
  EXPECT_STREQ(text, "not to be touched");
  unlink((dir + "/qzswap2.$$$").c_str());
  unlink((dir + "/target").c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace quire::host
