#include "host/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace quire::host {

namespace {

volatile sig_atomic_t gPassOn = 0;
int gWake[2] = {-1, -1};

void Wake() {
  if (gWake[1] >= 0) {
    char byte = 1;
    (void)!write(gWake[1], &byte, 1);
  }
}

void OnPassOn(int signal) {
  int savedErrno = errno;
  gPassOn = signal;
  Wake();
  errno = savedErrno;
}

// SIGINT typed at the terminal reaches the child's process group as well: it
// is the child's to act on. One sent to the reader by another process (kill)
// asks the reader to end, as it does at any other time: it is passed on.
void OnInterrupt(int signal, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code <= 0) OnPassOn(signal);
}

void OnChild(int) {
  int savedErrno = errno;
  Wake();
  errno = savedErrno;
}

// The reader's own handlers, put aside for the run and given back after it.
struct Dispositions {
  static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD};
  struct sigaction saved[5];

  void Install() {
    for (int i = 0; i < 5; ++i) {
      struct sigaction action {};
      sigemptyset(&action.sa_mask);
      switch (kSignals[i]) {
        case SIGINT:
          action.sa_sigaction = OnInterrupt;
          action.sa_flags = SA_SIGINFO;
          break;
        case SIGQUIT:
          // Typed at the terminal it reaches the child too; it is the child's to act on.
          action.sa_handler = SIG_IGN;
          break;
        case SIGCHLD:
          action.sa_handler = OnChild;
          action.sa_flags = SA_NOCLDSTOP;
          break;
        default:
          action.sa_handler = OnPassOn;
          break;
      }
      sigaction(kSignals[i], &action, &saved[i]);
    }
  }
  void Restore() {
    for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &saved[i], nullptr);
  }
};

void Drain() {
  char drain[64];
  while (read(gWake[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace

uint16_t DosErrorOfStart(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 2;
    case ENOEXEC:
    case ELIBBAD:
      return 11;
    case ENOMEM:
    case E2BIG:
      return 8;
    default:
      return 5;  // EACCES, EPERM, EISDIR, ETXTBSY and the rest: access denied
  }
}

ChildOutcome RunChildProcess(const std::string& path, const std::vector<std::string>& args) {
  ChildOutcome outcome;
  if (pipe(gWake) != 0) {
    outcome.error = DosErrorOfStart(errno);
    return outcome;
  }
  for (int fd : gWake) fcntl(fd, F_SETFL, O_NONBLOCK), fcntl(fd, F_SETFD, FD_CLOEXEC);
  gPassOn = 0;
  Dispositions dispositions;
  dispositions.Install();

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH, SIGPIPE, SIGXFSZ, SIGTSTP,
                     SIGTTIN, SIGTTOU})
    sigaddset(&defaults, signal);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int started = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);

  if (started != 0) {
    outcome.error = DosErrorOfStart(started);
  } else {
    // Wait for the child's end; a signal to pass on, or the child's end, wakes the wait.
    for (;;) {
      int signal = gPassOn;
      if (signal != 0) {
        gPassOn = 0;
        outcome.signal = signal;
        kill(pid, signal);
      }
      int status = 0;
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid || (done < 0 && errno != EINTR)) break;
      pollfd wake{gWake[0], POLLIN, 0};
      poll(&wake, 1, -1);
      Drain();
    }
  }
  dispositions.Restore();
  close(gWake[0]);
  close(gWake[1]);
  gWake[0] = gWake[1] = -1;
  if (gPassOn != 0) outcome.signal = gPassOn;
  return outcome;
}

}  // namespace quire::host
