#include "bind/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <span>
#include <system_error>

#include "base/write_all.h"
#include "bind/source.h"
#include "publication/image.h"

namespace quire::bind {

namespace fs = std::filesystem;

namespace {

// The temporary file of a product being written, for a signal that ends the
// binder meanwhile to remove first: a fixed buffer, as a handler may only
// read what is already there.
char gTemporary[4096];
volatile sig_atomic_t gHaveTemporary = 0;

// The signals whose default action would end the binder in the middle of a write.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

void RemoveTemporaryAndEnd(int signal) {
  if (gHaveTemporary) unlink(gTemporary);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  // Taken with its default action as the handler returns: the exit status still says which.
  raise(signal);
}

// While it lives, a signal that would end the binder removes the temporary
// file first. Signals that are ignored, or that the caller handles, are left
// as they are.
class TemporaryGuard {
 public:
  TemporaryGuard() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], nullptr, &previous_[i]);
      taken_[i] =
          previous_[i].sa_handler == SIG_DFL && sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
  }
  ~TemporaryGuard() {
    gHaveTemporary = 0;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      if (taken_[i]) sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

  // Opens a new file beside the target, readable and writable by its owner
  // only until it is complete; O_EXCL refuses a name that exists. Signals are
  // held back until the handlers know its name. -1 and errno on failure.
  int OpenFresh(const fs::path& target, fs::path& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
      temporary = target;
      temporary += suffix;
      if (temporary.native().size() >= sizeof gTemporary) {
        errno = ENAMETOOLONG;
        return -1;
      }
      sigset_t all, previous;
      sigfillset(&all);
      sigprocmask(SIG_BLOCK, &all, &previous);
      int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      int cause = errno;
      if (fd >= 0) {
        std::memcpy(gTemporary, temporary.c_str(), temporary.native().size() + 1);
        gHaveTemporary = 1;
      }
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      if (fd >= 0) return fd;
      errno = cause;
      if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
  }

 private:
  struct sigaction previous_[std::size(kEndingSignals)]{};
  bool taken_[std::size(kEndingSignals)] = {};
};

// The file a symbolic link finally names, so that writing through the link
// replaces that file and leaves the link in place.
std::optional<fs::path> FollowLinks(fs::path path) {
  std::error_code error;
  for (int hops = 0; fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
    if (hops == 40) return std::nullopt;
    fs::path link = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

// errno, 0 when every byte went.
int WriteAll(int fd, std::span<const uint8_t> bytes) {
  return quire::WriteAll([fd](const uint8_t* at, std::size_t left) { return write(fd, at, left); },
                         bytes.data(), bytes.size());
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

std::optional<std::string> WriteOutputFile(const fs::path& target, std::span<const uint8_t> bytes,
                                           bool executable) {
  auto resolved = FollowLinks(target);
  if (!resolved) return "cannot write " + target.string() + ": too many symbolic links";
  std::error_code error;
  fs::file_status existing = fs::status(*resolved, error);
  if (fs::is_directory(existing)) return "cannot write " + target.string() + ": a directory";
  // A device or a FIFO is never replaced by a file of ours.
  bool replacing = fs::is_regular_file(existing);
  if (!replacing && fs::exists(existing))
    return "cannot write " + target.string() + ": not a regular file";
  // A file written anew keeps the mode its owner gave it; a new one takes the umask.
  const mode_t mode = replacing ? static_cast<mode_t>(existing.permissions() & fs::perms::mask)
                                : static_cast<mode_t>((executable ? 0755 : 0644) & ~CurrentUmask());
  TemporaryGuard guard;
  fs::path temporary;
  int fd = guard.OpenFresh(*resolved, temporary);
  if (fd < 0)
    return "cannot create a file beside " + resolved->string() + ": " + std::strerror(errno);
  int cause = WriteAll(fd, bytes);
  if (cause == 0 && fchmod(fd, mode) != 0) cause = errno;
  if (close(fd) != 0 && cause == 0) cause = errno;
  if (cause == 0 && rename(temporary.c_str(), resolved->c_str()) != 0) cause = errno;
  if (cause != 0) {
    unlink(temporary.c_str());
    return "cannot write " + target.string() + ": " + std::strerror(cause);
  }
  return std::nullopt;
}

namespace {

void AppendTrailer(std::vector<uint8_t>& book, const char (&magic)[8], uint64_t offset) {
  book.insert(book.end(), std::begin(magic), std::end(magic));
  for (int i = 0; i < 8; ++i) book.push_back(static_cast<uint8_t>(offset >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> BuildBook(std::span<const uint8_t> reader, std::span<const uint8_t> image) {
  std::vector<uint8_t> book(reader.begin(), reader.end());
  uint64_t offset = book.size();
  book.insert(book.end(), image.begin(), image.end());
  AppendTrailer(book, quire::publication::kTrailerMagic, offset);
  return book;
}

std::vector<uint8_t> BuildBook(std::span<const uint8_t> reader,
                               std::span<const std::vector<uint8_t>> volumes) {
  std::vector<uint8_t> book(reader.begin(), reader.end());
  uint64_t offset = book.size();
  for (const std::vector<uint8_t>& image : volumes)
    book.insert(book.end(), image.begin(), image.end());
  AppendTrailer(book, quire::publication::kVolumesTrailerMagic, offset);
  return book;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const fs::path& path, std::string* fault,
                                                  FileKind kind) {
  auto refuse = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
    if (fault) *fault = std::move(why);
    return std::nullopt;
  };
  const std::size_t limit = kind == FileKind::kSource ? kMaxSourceBytes : kMaxProgramBytes;
  const std::string most = Thousands(limit) + " bytes that " +
                           (kind == FileKind::kSource ? "a source" : "a reader or a book") +
                           " can be";
  // A directory or a device cannot be read as one.
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::directory) return refuse("a directory, not a file");
  if (status.type() != fs::file_type::regular && status.type() != fs::file_type::fifo &&
      fs::exists(status))
    return refuse("not a regular file");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuse(errno == ENOENT ? "no such file" : std::strerror(errno));
  struct stat info {};
  const bool sized = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  if (sized && static_cast<uint64_t>(info.st_size) > limit) {
    close(fd);
    return refuse("the file is " + Thousands(static_cast<std::size_t>(info.st_size)) +
                  " bytes, more than the " + most);
  }
  std::vector<uint8_t> bytes;
  if (sized) bytes.reserve(static_cast<std::size_t>(info.st_size));
  // Whole blocks, so that files under /proc that are read in units take them.
  uint8_t buffer[65536];
  int cause = 0;
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) cause = errno;
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (bytes.size() > limit) break;
  }
  close(fd);
  if (cause != 0) return refuse(std::strerror(cause));
  if (bytes.size() > limit) return refuse("more than the " + most);
  return bytes;
}

}  // namespace quire::bind
