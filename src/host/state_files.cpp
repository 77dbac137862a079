#include "host/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/write_all.h"

namespace quire::host {

namespace {

constexpr std::size_t kMaxStateFile = 4096;
constexpr mode_t kDirectoryMode = 0700;

// A name that stays inside the directory.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Every missing directory of `path`, created owner-only as the user's state
// directories are meant to be.
bool MakeDirectories(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string prefix = path.substr(0, at);
    if (mkdir(prefix.c_str(), kDirectoryMode) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const std::string& contents) {
  return quire::WriteAll([fd](const uint8_t* at, std::size_t left) { return write(fd, at, left); },
                         reinterpret_cast<const uint8_t*>(contents.data()), contents.size()) == 0;
}

}  // namespace

std::string StateDirectory(const char* xdgStateHome, const char* home) {
  // A relative XDG directory is invalid and is ignored, as the XDG rules say.
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/')
    return std::string(xdgStateHome) + "/quire";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/quire";
  return {};
}

std::optional<std::string> ReadStateFile(const std::string& directory, const std::string& name) {
  if (directory.empty() || !PlainName(name)) return std::nullopt;
  const std::string path = directory + "/" + name;
  // Non-blocking, so that a FIFO put in the file's place cannot hold up the start.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= kMaxStateFile) {
    std::vector<char> buffer(kMaxStateFile + 1);
    std::size_t got = 0;
    for (;;) {
      ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        got = buffer.size();  // unreadable: counts as too long
        break;
      }
      if (n == 0 || (got += static_cast<std::size_t>(n)) == buffer.size()) break;
    }
    if (got <= kMaxStateFile) result = std::string(buffer.data(), got);
  }
  close(fd);
  return result;
}

bool WriteStateFile(const std::string& directory, const std::string& name,
                    const std::string& contents) {
  if (directory.empty() || !PlainName(name) || !MakeDirectories(directory)) return false;
  const std::string path = directory + "/" + name;
  // mkstemp creates the file new (never through a link) and owner-only.
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, contents) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  // rename replaces the old file in one step: a reader sees the old place or the new.
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace quire::host
