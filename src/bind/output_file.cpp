#include "bind/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <system_error>

#include "publication/image.h"

namespace quire::bind {

namespace fs = std::filesystem;

namespace {

// Opens a new file beside the target with `mode`, which the umask trims as for
// any new file; O_EXCL refuses a name that exists.
std::FILE* OpenFresh(const fs::path& target, mode_t mode, fs::path& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
    temporary = target;
    temporary += suffix;
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (std::FILE* f = fdopen(fd, "wb")) return f;
      int cause = errno;  // kept for the message
      close(fd);
      fs::remove(temporary);
      errno = cause;
      return nullptr;
    }
    if (errno != EEXIST) return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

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
  fs::path temporary;
  std::FILE* f = OpenFresh(*resolved, executable ? 0755 : 0644, temporary);
  if (!f) return "cannot create a file beside " + resolved->string() + ": " + std::strerror(errno);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // A file written anew keeps the mode its owner gave it.
  auto keptMode = static_cast<mode_t>(existing.permissions() & fs::perms::mask);
  if (replacing && fchmod(fileno(f), keptMode) != 0) written = false;
  written = std::fclose(f) == 0 && written;
  if (written) fs::rename(temporary, *resolved, error);
  if (!written || error) {
    fs::remove(temporary, error);
    return "cannot write " + target.string();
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

std::optional<std::vector<uint8_t>> ReadWholeFile(const fs::path& path, std::string* fault) {
  auto refuse = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
    if (fault) *fault = std::move(why);
    return std::nullopt;
  };
  // A directory or a device cannot be read as one: a stream throws on a directory.
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::directory) return refuse("a directory, not a file");
  if (status.type() != fs::file_type::regular && fs::exists(status))
    return refuse("not a regular file");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return refuse(errno == ENOENT ? "no such file" : std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  bool failed = std::ferror(f) != 0;
  int readErrno = errno;
  std::fclose(f);
  if (failed) return refuse(std::strerror(readErrno));
  return bytes;
}

}  // namespace quire::bind
