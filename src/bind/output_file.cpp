#include "bind/output_file.h"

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

// Opens a new file beside the target; "x" refuses a name that exists.
std::FILE* OpenFresh(const fs::path& target, fs::path& temporary) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
    temporary = target;
    temporary += suffix;
    if (std::FILE* f = std::fopen(temporary.c_str(), "wbx")) return f;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> WriteOutputFile(const fs::path& target, std::span<const uint8_t> bytes,
                                           bool executable) {
  fs::path temporary;
  std::FILE* f = OpenFresh(target, temporary);
  if (!f) return "cannot create a file beside " + target.string();
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  written = std::fclose(f) == 0 && written;
  std::error_code error;
  if (written) {
    using fs::perms;
    perms mode = perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
    if (executable) mode |= perms::owner_exec | perms::group_exec | perms::others_exec;
    fs::permissions(temporary, mode, fs::perm_options::replace, error);
    if (!error) fs::rename(temporary, target, error);
  }
  if (!written || error) {
    fs::remove(temporary, error);
    return "cannot write " + target.string();
  }
  return std::nullopt;
}

std::vector<uint8_t> BuildBook(std::span<const uint8_t> reader, std::span<const uint8_t> image) {
  std::vector<uint8_t> book(reader.begin(), reader.end());
  uint64_t offset = book.size();
  book.insert(book.end(), image.begin(), image.end());
  book.insert(book.end(), std::begin(quire::publication::kTrailerMagic),
              std::end(quire::publication::kTrailerMagic));
  for (int i = 0; i < 8; ++i) book.push_back(static_cast<uint8_t>(offset >> (8 * i)));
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
