#include "host/dos_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/terminal.h"

namespace quire::host {

namespace {

using OpenMode = pc::Machine::OpenMode;

constexpr uint16_t kPathNotFound = 3, kFileExists = 80, kGeneralFailure = 31;

int OpenFlags(OpenMode mode) {
  constexpr int kCommon = O_CLOEXEC | O_NOCTTY;
  switch (mode) {
    case OpenMode::Read:
      return O_RDONLY | kCommon;
    case OpenMode::CreateNew:
      return O_WRONLY | O_CREAT | O_EXCL | kCommon;
    case OpenMode::Overwrite:
      return O_WRONLY | O_CREAT | O_TRUNC | kCommon;
    case OpenMode::Append:
      return O_WRONLY | O_APPEND | kCommon;
  }
  return O_RDONLY | kCommon;
}

// Once the reader is ending on a signal, a printer or pipe that takes no more
// bytes fails the write at once instead of holding the end up; a disk file
// still takes all it is given.
ssize_t WriteWithoutWaiting(int fd, const uint8_t* data, std::size_t count) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return write(fd, data, count);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  ssize_t n = write(fd, data, count);
  int error = errno;
  fcntl(fd, F_SETFL, flags);
  errno = error;
  return n;
}

}  // namespace

uint16_t DosErrorOf(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return pc::Machine::kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return pc::Machine::kDosAccessDenied;
    case EEXIST:
      return kFileExists;
    case EBADF:
      return pc::Machine::kDosInvalidHandle;
    case ENXIO:  // a FIFO without a reader, a device not there
      return pc::Machine::kDosAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EPIPE:
    case EFBIG:
      return pc::Machine::kDosWriteFault;
    default:
      return kGeneralFailure;
  }
}

uint16_t HostDosOpen(const std::string& name, OpenMode mode, int16_t& handle) {
  if (name.empty()) return pc::Machine::kDosFileNotFound;
  // Without blocking: a FIFO nobody writes to or reads from must not hang the
  // reader; it is opened at once or refused, and then written as any file.
  int fd = open(name.c_str(), OpenFlags(mode) | O_NONBLOCK, 0666);
  if (fd < 0) return DosErrorOf(errno);
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // A directory is no file to DOS, and a descriptor must fit the handle.
  struct stat info {};
  int error = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  if (error == 0 && fd > INT16_MAX) error = EMFILE;
  if (error != 0) {
    close(fd);
    return DosErrorOf(error);
  }
  handle = static_cast<int16_t>(fd);
  return 0;
}

SigPipeHeld::SigPipeHeld() {
  sigset_t pending;
  sigpending(&pending);
  alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
}

SigPipeHeld::~SigPipeHeld() {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  if (!alreadyPending_ && sigismember(&pending, SIGPIPE) == 1) {
    struct timespec none {};
    sigtimedwait(&pipeOnly, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int WriteAll(int fd, const uint8_t* data, std::size_t count) {
  SigPipeHeld held;
  while (count > 0) {
    ssize_t n = FatalSignalCame() ? WriteWithoutWaiting(fd, data, count) : write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

uint16_t HostDosWrite(int16_t handle, const uint8_t* data, uint16_t count) {
  return DosErrorOf(WriteAll(handle, data, count));
}

uint16_t HostDosClose(int16_t handle) {
  return close(handle) == 0 || errno == EINTR ? 0 : DosErrorOf(errno);
}

uint16_t HostDosDelete(const std::string& name) {
  if (name.empty()) return pc::Machine::kDosFileNotFound;
  return unlink(name.c_str()) == 0 ? 0 : DosErrorOf(errno);
}

}  // namespace quire::host
