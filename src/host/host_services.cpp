#include "host/host_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/list_entries.h"

namespace quire::host {

namespace {

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A regular file that this process may start (a directory or a file without
// execute permission cannot run, however its name matches).
bool IsProgram(const std::string& path) {
  return IsRegularFile(path) && access(path.c_str(), X_OK) == 0;
}

// What a search takes: a regular file, or one it may also run.
bool Takes(Seek seek, const std::string& path) {
  return seek == Seek::Program ? IsProgram(path) : IsRegularFile(path);
}

// Directories already searched for the name, by identity: /bin and /usr/bin
// are often one directory, and a second look finds nothing the first did not.
using Searched = std::vector<std::pair<dev_t, ino_t>>;

// Beyond this many letters the spellings of a name outnumber a large directory's entries.
constexpr int kMaxProbedLetters = 8;
// A directory this large is cheaper to ask for each spelling than to read through.
constexpr off_t kLargeDirectoryBytes = 16384;

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Spelling number `n` of `name` in byte order among those that differ from it
// only in the case of ASCII letters (the only case the reader's character type
// folds): the bits of `n` choose each letter's case, the first letter's the
// highest, upper case (the smaller byte) for 0.
void Spelling(std::string& spelling, const std::vector<std::size_t>& letters, unsigned n) {
  for (std::size_t k = 0; k < letters.size(); ++k) {
    char& c = spelling[letters[k]];
    bool lower = (n >> (letters.size() - 1 - k)) & 1u;
    c = static_cast<char>(lower ? (c | 0x20) : (c & ~0x20));
  }
}

// The entry of `directory` whose name is `name` but for case; an exact match
// wins, else the first in byte order that is a regular file (a program for Seek::Program).
std::optional<std::string> FindInDirectory(const std::string& directory, const std::string& name,
                                           Seek seek, Searched& searched) {
  if (name.empty()) return std::nullopt;
  struct stat self {};
  if (stat(directory.c_str(), &self) == 0) {
    for (const auto& seen : searched)
      if (seen.first == self.st_dev && seen.second == self.st_ino) return std::nullopt;
    searched.emplace_back(self.st_dev, self.st_ino);
  }
  std::string exact = Join(directory, name);
  if (Takes(seek, exact)) return exact;
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // a directory that cannot be read lists nothing
  int letters = static_cast<int>(std::count_if(name.begin(), name.end(), IsAsciiLetter));
  struct stat info {};
  if (letters <= kMaxProbedLetters && fstat(fd, &info) == 0 &&
      info.st_size >= kLargeDirectoryBytes) {
    // Each spelling looked up by name: the same answer as reading every entry.
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (IsAsciiLetter(name[i])) positions.push_back(i);
    std::optional<std::string> found;
    std::string spelling = name;
    for (unsigned n = 0; n < 1u << positions.size(); ++n) {
      Spelling(spelling, positions, n);
      struct stat entry {};
      if (fstatat(fd, spelling.c_str(), &entry, 0) == 0 && S_ISREG(entry.st_mode) &&
          (seek != Seek::Program || faccessat(fd, spelling.c_str(), X_OK, 0) == 0)) {
        found = Join(directory, spelling);
        break;
      }
    }
    close(fd);
    return found;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return std::nullopt;
  }
  std::vector<std::string> matches;
  while (dirent* entry = readdir(dir))
    if (strcasecmp(entry->d_name, name.c_str()) == 0) matches.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(matches.begin(), matches.end());  // the same choice on every run
  for (const std::string& match : matches)
    if (Takes(seek, Join(directory, match))) return Join(directory, match);
  return std::nullopt;
}

std::optional<std::string> FindAlongOne(std::string directory, const std::string& name,
                                        const std::string& workingDirectory, Seek seek,
                                        Searched& searched) {
  if (directory == ".")
    directory = workingDirectory;
  else if (directory.front() != '/')
    directory = Join(workingDirectory, directory);
  // A name with a directory part: the last part is matched without regard to case.
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return FindInDirectory(directory, name, seek, searched);
  std::string prefix = name.substr(0, slash + 1);
  return FindInDirectory(prefix.front() == '/' ? prefix : Join(directory, prefix),
                         name.substr(slash + 1), seek, searched);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What a part of a path must be: a directory on the way, and at its end any
// entry or a program.
enum class Part : uint8_t { Directory, Any, Program };

// The entry of `directory` that `name` names but for case (an exact match
// first) and that is what `want` asks for.
std::optional<std::string> MatchEntry(const std::string& directory, const std::string& name,
                                      Part want) {
  auto fits = [&](const std::string& path) {
    switch (want) {
      case Part::Directory:
        return IsDirectory(path);
      case Part::Program:
        return IsProgram(path);
      case Part::Any:
        break;
    }
    return Exists(path);
  };
  if (name == "." || name == "..") return Join(directory, name);
  std::string exact = Join(directory, name);
  if (fits(exact)) return exact;
  DIR* dir = opendir(directory.empty() ? "/" : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> matches;
  while (dirent* entry = readdir(dir))
    if (strcasecmp(entry->d_name, name.c_str()) == 0) matches.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(matches.begin(), matches.end());
  for (const std::string& match : matches)
    if (fits(Join(directory, match))) return Join(directory, match);
  return std::nullopt;
}

std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}
}  // namespace

std::string ExpandPath(const std::string& name, const std::string& workingDirectory) {
  std::string full = !name.empty() && name.front() == '/' ? name : Join(workingDirectory, name);
  std::vector<std::string> kept;
  for (const std::string& part : Parts(full)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string result;
  for (const std::string& part : kept) result += "/" + part;
  return result.empty() ? "/" : result;
}

std::optional<std::string> ResolvePath(const std::string& name, const std::string& workingDirectory,
                                       Seek seek) {
  if (name.empty()) return std::nullopt;
  std::string at = name.front() == '/' ? "/" : workingDirectory;
  std::vector<std::string> parts = Parts(name);
  if (parts.empty()) return seek == Seek::Program ? std::nullopt : std::optional(at);
  const Part last = seek == Seek::Program ? Part::Program : Part::Any;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::optional<std::string> next =
        MatchEntry(at, parts[i], i + 1 < parts.size() ? Part::Directory : last);
    if (!next) return std::nullopt;
    at = *next;
  }
  return at;
}

std::vector<std::string> SplitCommandTail(const std::string& tail) {
  std::vector<std::string> args;
  std::string current;
  bool inWord = false, quoted = false;
  for (char c : tail) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;  // "" is an empty argument
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) args.push_back(current);
      current.clear();
      inWord = false;
    } else {
      current += c;
      inWord = true;
    }
  }
  if (inWord) args.push_back(current);
  return args;
}

std::optional<std::string> LookUpEnvironment(const std::string& name, char* const* environment) {
  if (environment == nullptr || name.empty()) return std::nullopt;
  std::optional<std::string> folded;
  for (char* const* entry = environment; *entry != nullptr; ++entry) {
    std::string item(*entry);
    std::size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    std::string key = item.substr(0, equals);
    if (key == name) return item.substr(equals + 1);
    if (!folded && key.size() == name.size() && strcasecmp(key.c_str(), name.c_str()) == 0)
      folded = item.substr(equals + 1);
  }
  return folded;
}

std::optional<std::string> SearchDirectories(const std::string& name,
                                             const std::string& directories,
                                             const std::string& workingDirectory, Seek seek) {
  Searched searched;
  for (const std::string& directory : ListEntries(directories, ";:")) {
    if (directory.empty()) continue;
    if (auto found = FindAlongOne(directory, name, workingDirectory, seek, searched)) return found;
  }
  return std::nullopt;
}

std::optional<uint16_t> EmsPages(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultEmsPages;
  unsigned long pages = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    pages = pages * 10 + static_cast<unsigned long>(*p - '0');
    if (pages > 32767) return std::nullopt;
  }
  return static_cast<uint16_t>(pages);
}

std::string SwapDirectory(const char* swapDir, const char* tmpDir) {
  for (const char* value : {swapDir, tmpDir}) {
    if (value != nullptr && *value != '\0') {
      std::string dir(value);
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      return dir;
    }
  }
  return "/tmp";
}

FittingNames::~FittingNames() {
  for (int handle : handles_) close(handle);
}

std::optional<std::string> FittingNames::For(const std::string& path, std::size_t room,
                                             const std::string& workingDirectory) {
  if (path.size() <= room) return path;
  for (const Named& known : aliases_)
    if (known.path == path && known.alias.size() <= room) return known.alias;
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    std::string directory = path.substr(0, slash), name = path.substr(slash + 1);
    if (directory == workingDirectory && name.size() <= room) return name;
    int handle = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
      if (auto alias = Alias(path, room, handle, "/dev/fd/" + std::to_string(handle) + "/" + name))
        return alias;
    }
  }
  int handle = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (handle < 0) return std::nullopt;
  return Alias(path, room, handle, "/dev/fd/" + std::to_string(handle));
}

// Keeps `handle` and the name under it when the name fits and opens the file; else closes it.
std::optional<std::string> FittingNames::Alias(const std::string& path, std::size_t room,
                                               int handle, const std::string& alias) {
  if (alias.size() > room || !IsRegularFile(alias)) {
    close(handle);
    return std::nullopt;
  }
  handles_.push_back(handle);
  aliases_.push_back({path, alias});
  return alias;
}

std::string FittingNames::PathOf(const std::string& name) const {
  for (const Named& known : aliases_)
    if (known.alias == name) return known.path;
  return name;
}

std::string WorkingDirectory() {
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
  return buffer.data();
}

}  // namespace quire::host
