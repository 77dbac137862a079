#include "host/dos_files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>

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

// An existing file overwritten through a symbolic link is written as a new
// file beside the link's target, which takes the target's place only once it
// is complete: closed after writes that all went, and not deleted at once by
// the name it was opened by (as send to file drops a file it stops writing).
// So the target is never left half written, and the link stays.
struct Replacement {
  int handle = -1;
  std::string name;       // as opened: the link
  std::string target;     // the file the link names
  std::string temporary;  // the new file beside it
  bool failed = false;
  bool closed = false;
};
std::vector<Replacement> gReplacements;

std::vector<Replacement>::iterator ReplacementOf(int handle) {
  return std::find_if(gReplacements.begin(), gReplacements.end(),
                      [&](const Replacement& r) { return !r.closed && r.handle == handle; });
}

// A name that is a link to a regular file opens a new file beside the target,
// owner-only while it is written, with the target's mode; -1 and errno when
// the name is no such link (then it is opened as any name).
int OpenReplacement(const std::string& name) {
  struct stat link {
  }, target{};
  if (lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return -1;
  char real[PATH_MAX];
  if (realpath(name.c_str(), real) == nullptr || stat(real, &target) != 0 ||
      !S_ISREG(target.st_mode))
    return -1;
  std::string temporary = std::string(real) + ".quire-XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  fchmod(fd, target.st_mode & 07777);
  gReplacements.push_back({fd, name, real, temporary});
  return fd;
}

}  // namespace

void SettleFileReplacements() {
  for (Replacement& r : gReplacements) {
    if (!r.closed) continue;
    if (rename(r.temporary.c_str(), r.target.c_str()) != 0) unlink(r.temporary.c_str());
  }
  std::erase_if(gReplacements, [](const Replacement& r) { return r.closed; });
}

void DropFileReplacements() {
  SettleFileReplacements();
  for (Replacement& r : gReplacements) {
    close(r.handle);
    unlink(r.temporary.c_str());
  }
  gReplacements.clear();
}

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
  int fd = mode == OpenMode::Overwrite ? OpenReplacement(name) : -1;
  // Without blocking: a FIFO nobody writes to or reads from must not hang the
  // reader; it is opened at once or refused, and then written as any file.
  if (fd < 0) fd = open(name.c_str(), OpenFlags(mode) | O_NONBLOCK, 0666);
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
  int error = WriteAll(handle, data, count);
  if (auto r = ReplacementOf(handle); error != 0 && r != gReplacements.end()) r->failed = true;
  return DosErrorOf(error);
}

uint16_t HostDosClose(int16_t handle) {
  uint16_t code = close(handle) == 0 || errno == EINTR ? 0 : DosErrorOf(errno);
  if (auto r = ReplacementOf(handle); r != gReplacements.end()) {
    // Half a file never takes the target's place.
    if (r->failed || code != 0) {
      unlink(r->temporary.c_str());
      gReplacements.erase(r);
    } else {
      r->closed = true;
    }
  }
  return code;
}

uint16_t HostDosDelete(const std::string& name) {
  if (name.empty()) return pc::Machine::kDosFileNotFound;
  // A replacement dropped by its name: the new file goes, the target and the link stay.
  auto r = std::find_if(gReplacements.begin(), gReplacements.end(),
                        [&](const Replacement& x) { return x.closed && x.name == name; });
  if (r != gReplacements.end()) {
    unlink(r->temporary.c_str());
    gReplacements.erase(r);
    return 0;
  }
  return unlink(name.c_str()) == 0 ? 0 : DosErrorOf(errno);
}

}  // namespace quire::host
