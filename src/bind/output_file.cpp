#include "bind/output_file.h"

#include <cstdio>
#include <fstream>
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

std::optional<std::vector<uint8_t>> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace quire::bind
