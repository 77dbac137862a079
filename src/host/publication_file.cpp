#include "host/publication_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>

#include "publication/image.h"

namespace quire::host {

namespace {

namespace pl = quire::publication;

constexpr const char* kNoPublication = pl::kNoPublicationMessage;
// The binder tells a quire reader by these bytes, so they must stand whole in
// the program even where the optimiser builds the message from immediates, and
// survive the linker's dropping of unreferenced sections.
[[gnu::used, gnu::retain]] const char* const kReaderMark = pl::kNoPublicationMessage;
// What a pipe or device may hand over before it is taken for something else.
constexpr std::size_t kMaxStreamBytes = std::size_t{256} << 20;

enum class Outcome { Found, NoTrailer, Unreadable, Damaged, Source };

struct Loaded {
  Outcome outcome = Outcome::Unreadable;
  std::vector<uint8_t> image;
  std::string detail;  // strerror text or the image's fault
};

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

Loaded Unreadable(int error) {
  return {Outcome::Unreadable, {}, std::strerror(error)};
}

// Finds, copies and checks the image among the file's bytes.
Loaded FromBytes(std::span<const uint8_t> file, bool requireTrailer) {
  if (requireTrailer && !pl::HasTrailer(file)) return {Outcome::NoTrailer, {}, {}};
  std::string error;
  auto image = pl::FindImage(file, error);
  if (!image) return {Outcome::Damaged, {}, error};
  if (auto fault = pl::ValidateImage(*image)) return {Outcome::Damaged, {}, *fault};
  return {Outcome::Found, std::vector<uint8_t>(image->begin(), image->end()), {}};
}

// A file that is no image but the text the binder reads: its first line that
// is not blank an "@" directive or comment.
bool IsSource(std::span<const uint8_t> file) {
  std::size_t at =
      file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF ? 3 : 0;
  while (at < file.size() &&
         (file[at] == ' ' || file[at] == '\t' || file[at] == '\r' || file[at] == '\n'))
    ++at;
  if (at + 1 >= file.size() || file[at] != '@') return false;
  uint8_t next = file[at + 1];
  return next == '#' || (next >= 'a' && next <= 'z');
}

// Found or damaged as an image; a source is told apart so its message can say how to bind it.
Loaded Checked(std::span<const uint8_t> file, bool requireTrailer) {
  Loaded loaded = FromBytes(file, requireTrailer);
  if (loaded.outcome == Outcome::Damaged && !requireTrailer && IsSource(file))
    return {Outcome::Source, {}, {}};
  return loaded;
}

Loaded FromStream(int fd, bool requireTrailer) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Unreadable(errno);
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (bytes.size() > kMaxStreamBytes) return Unreadable(EFBIG);
  }
  return Checked(bytes, requireTrailer);
}

// Regular files are mapped, so a large bound executable is not read whole.
Loaded Load(const std::string& path, bool requireTrailer) {
  Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return Unreadable(errno);
  struct stat info;
  if (fstat(file.fd, &info) != 0) return Unreadable(errno);
  if (S_ISDIR(info.st_mode)) return Unreadable(EISDIR);
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return FromStream(file.fd, requireTrailer);
  auto size = static_cast<std::size_t>(info.st_size);
  if (requireTrailer) {
    // The plain reader looks at its own executable at every start: its last
    // bytes alone tell that it carries no publication.
    uint8_t tail[pl::kTrailerSize];
    if (size < sizeof tail) return {Outcome::NoTrailer, {}, {}};
    ssize_t got;
    do {
      got = pread(file.fd, tail, sizeof tail, static_cast<off_t>(size - sizeof tail));
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof tail) && !pl::HasTrailer(tail))
      return {Outcome::NoTrailer, {}, {}};
  }
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (map == MAP_FAILED) return FromStream(file.fd, requireTrailer);
  Loaded loaded = Checked({static_cast<const uint8_t*>(map), size}, requireTrailer);
  munmap(map, size);
  return loaded;
}

FoundPublication Failure(std::string line) {
  return {{}, std::move(line)};
}

// The reader binds a source itself when its name says it is one (.qsrc, .md);
// under any other name the message says both ways.
std::string SourceMessage(const std::string& path) {
  return "quire: " + path + " is the source of a publication, not a publication: bind it with " +
         "quire-bind " + path + " -o BOOK.qpub, or name it with .qsrc to read it at once";
}

FoundPublication Report(Loaded loaded, const std::string& shownPath) {
  switch (loaded.outcome) {
    case Outcome::Found:
      return {std::move(loaded.image), {}};
    case Outcome::Unreadable:
      return Failure("quire: cannot read publication " + shownPath + ": " + loaded.detail);
    case Outcome::Damaged:
      return Failure("quire: damaged publication " + shownPath + ": " + loaded.detail);
    case Outcome::Source:
      return Failure(SourceMessage(shownPath));
    case Outcome::NoTrailer:
      break;
  }
  return Failure(kNoPublication);
}

// The executable's real name, for messages about it.
std::string SelfName() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "/proc/self/exe";
  return std::string(buffer, static_cast<std::size_t>(n));
}

// A bare program name was found along PATH by the shell; look for it the same way.
std::string ResolveArgv0(const char* argv0) {
  std::string name = argv0 ? argv0 : "";
  if (name.empty() || name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The own executable's trailer and image; `shown` receives its name for messages.
Loaded LoadOwnExecutable(const char* argv0, std::string& shown) {
  Loaded loaded = Load("/proc/self/exe", true);
  shown = SelfName();
  if (loaded.outcome == Outcome::Unreadable) {
    shown = ResolveArgv0(argv0);
    if (shown.empty()) return loaded;
    loaded = Load(shown, true);
  }
  return loaded;
}

FoundPublication FromOwnExecutable(const char* argv0) {
  std::string shown;
  Loaded loaded = LoadOwnExecutable(argv0, shown);
  // An executable that cannot be read carries no publication we could use.
  if (loaded.outcome == Outcome::Unreadable) return Failure(kNoPublication);
  return Report(std::move(loaded), shown);
}

}  // namespace

FoundPublication FindPublication(const char* argv0) {
  const char* named = std::getenv("QUIRE_PUBLICATION");
  if (named && *named) return LoadNamedPublication(named);
  return FromOwnExecutable(argv0);
}

FoundPublication LoadNamedPublication(const std::string& path) {
  return Report(Load(path, false), path);
}

bool CarriesPublication(const char* argv0) {
  std::string shown;
  Outcome outcome = LoadOwnExecutable(argv0, shown).outcome;
  return outcome == Outcome::Found || outcome == Outcome::Damaged;
}

}  // namespace quire::host
