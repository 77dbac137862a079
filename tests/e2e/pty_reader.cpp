// quire-e2e-pty HOW SIGNAL...: runs the reader (QUIRE_BIN, with the environment
// given) on a pseudo-terminal of 80 x 25 that this program holds, and once it
// has drawn its first page does to the terminal what HOW says:
//   hangup   the terminal goes away (its master side closed) while the reader
//            is in a session of its own without it as controlling terminal
//            (as under setsid or su), so that no SIGHUP comes;
//   blocked  the same, and the reader was started with SIGHUP blocked;
//   mute     the terminal answers no question; prints "eight-bit N", the
//            bytes from 80h up that the first page is drawn with (after
//            the question, if one was asked), then ends the reader by SIGTERM;
//   stuck    the terminal stops reading the reader's output while page keys
//            keep coming, until the reader is stuck in a write; then each
//            SIGNAL is sent in turn, the next only if the reader is still there.
// Prints "exit N", "signal N" or "still running" (the reader is then killed),
// then "cpu MS" (the reader's processor time). Every wait is bounded. With
// QUIRE_PTY_STDIN naming a file, the reader's standard input is that file
// (piped text), and the terminal is where it finds its keys.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The reader's output until `text` has come, at most `timeoutMs`.
bool ReadUntil(int master, const char* text, long timeoutMs, std::string& seen) {
  auto start = Clock::now();
  while (MillisecondsSince(start) < timeoutMs) {
    pollfd in{master, POLLIN, 0};
    if (poll(&in, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
  }
  return false;
}

// The reader has ended within `timeoutMs`: its status and processor time.
bool Reaped(pid_t pid, long timeoutMs, int& status, rusage& usage) {
  auto start = Clock::now();
  do {
    pid_t got = wait4(pid, &status, WNOHANG, &usage);
    if (got == pid) return true;
    poll(nullptr, 0, 10);
  } while (MillisecondsSince(start) < timeoutMs);
  return false;
}

// Bytes the reader wrote that the terminal has not read.
int Unread(int master) {
  int count = 0;
  ioctl(master, FIONREAD, &count);
  return count;
}

// Page keys, as many as the terminal takes now, until the reader's output
// has stopped growing for a while: it is stuck in a write.
bool FloodUntilStuck(int master) {
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // PgDn and PgUp in turn: every one of them draws a page.
  const char* keys[] = {"\x1b[6~", "\x1b[5~"};
  auto start = Clock::now(), lastGrowth = start;
  int last = -1;
  for (int turn = 0; MillisecondsSince(start) < 20000; ++turn) {
    (void)!write(master, keys[turn % 2], 4);
    int now = Unread(master);
    if (now != last) {
      last = now;
      lastGrowth = Clock::now();
    } else if (now > 0 && MillisecondsSince(lastGrowth) >= 500) {
      return true;
    }
    poll(nullptr, 0, 5);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const char* reader = std::getenv("QUIRE_BIN");
  if (argc < 2 || reader == nullptr) {
    std::fprintf(stderr, "usage: QUIRE_BIN=... quire-e2e-pty hangup|blocked|stuck [SIGNAL...]\n");
    return 2;
  }
  const std::string how = argv[1];
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 2;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    setsid();
    // A terminal of its own only where the test needs signals from it.
    if (how == "stuck") ioctl(slave, TIOCSCTTY, 0);
    if (how == "blocked") {
      sigset_t hup;
      sigemptyset(&hup);
      sigaddset(&hup, SIGHUP);
      sigprocmask(SIG_BLOCK, &hup, nullptr);
    }
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
    if (const char* text = std::getenv("QUIRE_PTY_STDIN")) {
      int in = open(text, O_RDONLY);
      if (in < 0 || dup2(in, STDIN_FILENO) < 0) _exit(126);
      close(in);
    }
    execl(reader, reader, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  int status = 0;
  rusage usage{};
  bool ended = false;
  std::string seen;
  if (!ReadUntil(master, "Book", 10000, seen)) {
    std::printf("no first page\n");
  } else if (how == "mute") {
    // The rest of the first page: until the output has been quiet a while.
    for (auto start = Clock::now(); MillisecondsSince(start) < 5000;) {
      pollfd in{master, POLLIN, 0};
      if (poll(&in, 1, 300) <= 0) break;
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t question = seen.find("\x1b[6n");
    int eightBit = 0;
    for (std::size_t i = question == std::string::npos ? 0 : question; i < seen.size(); ++i)
      eightBit += static_cast<unsigned char>(seen[i]) >= 0x80;
    std::printf("eight-bit %d\n", eightBit);
    kill(pid, SIGTERM);
    ended = Reaped(pid, 5000, status, usage);
  } else if (how == "hangup" || how == "blocked") {
    close(master);
    master = -1;
    ended = Reaped(pid, 10000, status, usage);
  } else if (!FloodUntilStuck(master)) {
    std::printf("never stuck\n");
  } else {
    for (int i = 2; i < argc && !ended; ++i) {
      kill(pid, std::atoi(argv[i]));
      ended = Reaped(pid, 3000, status, usage);
    }
  }
  if (!ended) {
    std::printf("still running\n");
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return 0;
  }
  if (WIFEXITED(status))
    std::printf("exit %d\n", WEXITSTATUS(status));
  else
    std::printf("signal %d\n", WTERMSIG(status));
  long cpu = usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000 +
             usage.ru_stime.tv_sec * 1000 + usage.ru_stime.tv_usec / 1000;
  std::printf("cpu %ld\n", cpu);
  if (master >= 0) close(master);
  return 0;
}
