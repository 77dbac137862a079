#include "host/dos_files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <string_view>
#include <vector>

#include "base/write_all.h"
#include "host/file_names.h"
#include "host/reader_data.h"
#include "host/terminal.h"

namespace quire::host {

namespace {

using pc::OpenMode;

constexpr const char* kAttributeName = "user.quire.dos-attributes";

int OpenFlags(OpenMode mode) {
  constexpr int kCommon = O_CLOEXEC | O_NOCTTY;
  switch (mode) {
    case OpenMode::Read:
      return O_RDONLY | kCommon;
    case OpenMode::ReadWrite:
      return O_RDWR | kCommon;
    case OpenMode::CreateNew:
      return O_RDWR | O_CREAT | O_EXCL | kCommon;
    case OpenMode::Overwrite:
      return O_WRONLY | O_CREAT | O_TRUNC | kCommon;
    case OpenMode::Append:
      return O_WRONLY | O_APPEND | kCommon;
  }
  return O_RDONLY | kCommon;
}

bool Writes(OpenMode mode) {
  return mode != OpenMode::Read;
}

// The DOS attributes the file system keeps for a file; 0 where it keeps none.
uint8_t StoredAttributes(const std::string& path) {
  uint8_t attributes = 0;
  return getxattr(path.c_str(), kAttributeName, &attributes, 1) == 1 ? attributes : 0;
}

// Read-only by its DOS attribute, or because nobody may write to it (which
// holds for root too, who could).
bool ReadOnly(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return (info.st_mode & 0222) == 0 || (StoredAttributes(path) & pc::kReadOnly) != 0;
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

// A modification time in the DOS packed forms (local time).
void PackTime(std::time_t when, uint16_t& date, uint16_t& time) {
  std::tm local{};
  localtime_r(&when, &local);
  int year = local.tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

// A text of the reader's own, read from memory.
class TextInside : public pc::DiskFile {
 public:
  explicit TextInside(std::string_view text) : text_(text) {}
  uint16_t Read(uint8_t* data, uint16_t count, uint16_t& done) override {
    std::size_t n = std::min<std::size_t>(count, text_.size() - at_);
    std::copy_n(text_.data() + at_, n, data);
    at_ += n;
    done = static_cast<uint16_t>(n);
    return 0;
  }
  uint16_t Write(const uint8_t*, uint16_t, uint16_t& done) override {
    done = 0;
    return pc::kDosAccessDenied;
  }
  uint16_t Seek(uint32_t position) override {
    at_ = std::min<std::size_t>(position, text_.size());
    return 0;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool IsDiskFull(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

}  // namespace

// A host file open through the handle layer.
class HostDisk::File : public pc::DiskFile {
 public:
  File(HostDisk& disk, int fd, bool regular) : disk_(disk), fd_(fd), regular_(regular) {}
  // A file the reader never closed (the PC went first) is no whole file.
  ~File() override {
    if (fd_ < 0) return;
    close(fd_);
    disk_.Closed(fd_, false);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  uint16_t Read(uint8_t* data, uint16_t count, uint16_t& done) override {
    done = 0;
    while (done < count) {
      ssize_t n = read(fd_, data + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosErrorOf(errno);
      if (n == 0) break;
      done = static_cast<uint16_t>(done + n);
    }
    return 0;
  }

  uint16_t Write(const uint8_t* data, uint16_t count, uint16_t& done) override {
    std::size_t written = 0;
    const int error = WriteAll(fd_, data, count, &written);
    done = static_cast<uint16_t>(written);
    if (error != 0 || written < count) disk_.Failed(fd_);
    // A full disk writes short, which is no error to DOS.
    return error == 0 || IsDiskFull(error) ? 0 : DosErrorOf(error);
  }

  uint16_t Seek(uint32_t position) override {
    return lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0 ? DosErrorOf(errno) : 0;
  }

  uint16_t Close() override {
    uint16_t code = close(fd_) == 0 || errno == EINTR ? 0 : DosErrorOf(errno);
    disk_.Closed(fd_, code == 0);
    fd_ = -1;
    return code;
  }

  bool IsDevice() const override { return !regular_; }

 private:
  HostDisk& disk_;
  int fd_;
  bool regular_;
};

HostDisk::HostDisk(std::string swapDirectory, std::string home, std::string dataDirectories)
    : swapDirectory_(std::move(swapDirectory)),
      home_(std::move(home)),
      dataDirectories_(std::move(dataDirectories)) {}

HostDisk::~HostDisk() {
  Settle();
  for (Replacement& r : replacements_) unlink(r.temporary.c_str());
}

std::string HostDisk::HostPath(const std::string& name) const {
  if (name.size() < 2 || (name[0] != 'C' && name[0] != 'c') || name[1] != ':')
    return HostFileName(name, HomeDirectory(home_.c_str()));
  std::string rest = name.substr(2);
  for (char& c : rest)
    if (c == '\\') c = '/';
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  return rest.empty() ? swapDirectory_ : swapDirectory_ + "/" + rest;
}

std::optional<std::string> HostDisk::FindFileAlong(const std::string& name,
                                                   const std::string& directories) const {
  return SearchDirectories(name, directories, WorkingDirectory());
}

std::optional<std::string> HostDisk::FindOwnFile(const std::string& name) const {
  std::string directories;
  for (const std::string& d : DataDirectories(OwnExecutable(), dataDirectories_.c_str()))
    directories += d + ":";
  if (auto found = SearchDirectories(name, directories, WorkingDirectory())) return found;
  if (strcasecmp(name.c_str(), "HELP.DOC") == 0) return std::string(kBuiltInHelpName);
  return std::nullopt;
}

std::optional<std::string> HostDisk::FittingName(const std::string& path, std::size_t room) {
  return fittingNames_.For(path, room, WorkingDirectory());
}

std::string HostDisk::ExpandFileName(const std::string& name) const {
  return ExpandPath(name, WorkingDirectory());
}

std::optional<pc::DirEntry> HostDisk::FindFirst(const std::string& name) const {
  std::optional<std::string> path = ResolvePath(HostPath(name), WorkingDirectory());
  if (!path) return std::nullopt;
  // The entry itself: a link is reported as the link, never followed.
  struct stat info {};
  if (lstat(path->c_str(), &info) != 0) return std::nullopt;
  pc::DirEntry entry;
  entry.name = path->substr(path->rfind('/') + 1);
  entry.directory = S_ISDIR(info.st_mode);
  PackTime(info.st_mtime, entry.date, entry.time);
  return entry;
}

bool HostDisk::HasProgramEntry(const std::string& name) const {
  return ResolvePath(name, WorkingDirectory(), Seek::Program).has_value();
}

std::optional<std::string> HostDisk::FindProgramAlong(const std::string& name,
                                                      const std::string& directories) const {
  return SearchDirectories(name, directories, WorkingDirectory(), Seek::Program);
}

// A name that is a link to a regular file opens a new file beside the target,
// owner-only while it is written, with the target's mode; -1 and errno when
// the name is no such link (then it is opened as any name).
int HostDisk::OpenReplacement(const std::string& name) {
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
  replacements_.push_back({fd, name, real, temporary});
  return fd;
}

void HostDisk::Failed(int id) {
  for (Replacement& r : replacements_)
    if (!r.closed && r.id == id) r.failed = true;
}

void HostDisk::Closed(int id, bool whole) {
  auto r = std::find_if(replacements_.begin(), replacements_.end(),
                        [&](const Replacement& x) { return !x.closed && x.id == id; });
  if (r == replacements_.end()) return;
  // Half a file never takes the target's place.
  if (r->failed || !whole) {
    unlink(r->temporary.c_str());
    replacements_.erase(r);
  } else {
    r->closed = true;
  }
}

void HostDisk::Settle() {
  for (Replacement& r : replacements_) {
    if (!r.closed) continue;
    if (rename(r.temporary.c_str(), r.target.c_str()) != 0) unlink(r.temporary.c_str());
  }
  std::erase_if(replacements_, [](const Replacement& r) { return r.closed; });
}

uint16_t HostDisk::Open(const std::string& name, OpenMode mode, uint8_t attributes,
                        std::unique_ptr<pc::DiskFile>& file) {
  if (name.empty()) return pc::kDosFileNotFound;
  if (name == kBuiltInHelpName && mode == OpenMode::Read) {
    file = std::make_unique<TextInside>(BuiltInHelpText());
    return 0;
  }
  const std::string path = HostPath(name);
  if (mode != OpenMode::Read && mode != OpenMode::CreateNew && ReadOnly(path))
    return pc::kDosAccessDenied;
  int fd = mode == OpenMode::Overwrite ? OpenReplacement(path) : -1;
  // Without blocking: a FIFO nobody writes to or reads from must not hang the
  // reader; it is opened at once or refused, and then written as any file.
  const bool secret = (attributes & (pc::kHidden | pc::kSystem)) != 0;
  if (fd < 0) fd = open(path.c_str(), OpenFlags(mode) | O_NONBLOCK, secret ? 0600 : 0666);
  if (fd < 0) return DosErrorOf(errno);
  // A directory is no file to DOS.
  struct stat info {};
  const int error = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  if (error != 0) {
    close(fd);
    return DosErrorOf(error);
  }
  const bool regular = S_ISREG(info.st_mode);
  // Read, a device or FIFO stays without waiting: the reader reads no text from one.
  if (Writes(mode) || regular) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (mode == OpenMode::CreateNew) {
    if (secret) fchmod(fd, S_IRUSR | S_IWUSR);
    if (attributes != 0) (void)fsetxattr(fd, kAttributeName, &attributes, 1, 0);
  }
  file = std::make_unique<File>(*this, fd, regular);
  return 0;
}

uint16_t HostDisk::Delete(const std::string& name) {
  if (name.empty()) return pc::kDosFileNotFound;
  const std::string path = HostPath(name);
  // A replacement dropped by its name: the new file goes, the target and the link stay.
  auto r = std::find_if(replacements_.begin(), replacements_.end(),
                        [&](const Replacement& x) { return x.closed && x.name == path; });
  if (r != replacements_.end()) {
    unlink(r->temporary.c_str());
    replacements_.erase(r);
    return 0;
  }
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) && ReadOnly(path))
    return pc::kDosAccessDenied;
  return unlink(path.c_str()) == 0 ? 0 : DosErrorOf(errno);
}

uint16_t HostDisk::SetAttributes(const std::string& name, uint8_t attributes) {
  const std::string path = HostPath(name);
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return DosErrorOf(errno);
  (void)lsetxattr(path.c_str(), kAttributeName, &attributes, 1, 0);
  // The read-only attribute is also the file's write permission, where the
  // file system keeps no attributes of its own.
  if (S_ISREG(info.st_mode)) {
    const mode_t mode =
        (attributes & pc::kReadOnly) != 0 ? info.st_mode & ~mode_t{0222} : info.st_mode | S_IWUSR;
    if (mode != info.st_mode) chmod(path.c_str(), mode & 07777);
  }
  return 0;
}

std::string HostDisk::GetDir(uint8_t drive) const {
  return drive == 0 || drive == 3 ? "C:\\" : std::string(1, static_cast<char>('@' + drive)) + ":\\";
}

uint16_t HostDisk::ChDir(const std::string& path) {
  // Only the root of C: is a directory of the emulated drives.
  return path == "C:\\" || path == "C:" ? 0 : pc::kDosPathNotFound;
}

bool HostDisk::FreeSpace(uint8_t drive, pc::DiskSpace& space) const {
  if (drive != 0 && drive != 3) return false;
  struct statvfs info {};
  if (statvfs(swapDirectory_.c_str(), &info) != 0) return false;
  // Clusters of 32 KB, as many as 16 bits count: up to about 2 GB, as DOS reports.
  uint64_t bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  space.bytesPerSector = 512;
  space.sectorsPerCluster = 64;
  uint64_t clusters = bytes / 32768;
  space.freeClusters = static_cast<uint16_t>(clusters > 0xFFFF ? 0xFFFF : clusters);
  return true;
}

uint16_t DosErrorOf(int error) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return pc::kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return pc::kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return pc::kDosAccessDenied;
    case EEXIST:
      return pc::kDosFileExists;
    case EBADF:
      return pc::kDosInvalidHandle;
    case ENXIO:  // a FIFO without a reader, a device not there
      return pc::kDosAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EPIPE:
    case EFBIG:
      return pc::kDosWriteFault;
    default:
      return pc::kDosGeneralFailure;
  }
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

int WriteAll(int fd, const uint8_t* data, std::size_t count, std::size_t* written) {
  SigPipeHeld held;
  return quire::WriteAll(
      [fd](const uint8_t* at, std::size_t left) {
        return FatalSignalCame() ? WriteWithoutWaiting(fd, at, left) : write(fd, at, left);
      },
      data, count, written);
}

}  // namespace quire::host
