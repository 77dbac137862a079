#include "start/publication_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/list_entries.h"
#include "core/reader.h"
#include "publication/image.h"
#include "publication/layout.h"

namespace quire::start {

PublicationImage PublicationImage::Allocate() {
  PublicationImage image;
  image.memory_ = pc::AllocateMemory();
  image.size_ = publication::kImageSize;
  return image;
}

PublicationImage PublicationImage::Copy(std::span<const uint8_t> bytes) {
  PublicationImage image = Allocate();
  image.size_ = std::min(bytes.size(), publication::kImageSize);
  std::memcpy(image.data(), bytes.data(), image.size_);
  return image;
}

const uint8_t* PublicationImage::data() const {
  return memory_ ? memory_.get() + kPublicationAt : nullptr;
}

uint8_t* PublicationImage::data() {
  return memory_ ? memory_.get() + kPublicationAt : nullptr;
}

bool PublicationImage::operator==(std::span<const uint8_t> other) const {
  return size_ == other.size() && (size_ == 0 || std::memcmp(data(), other.data(), size_) == 0);
}

std::span<const uint8_t> PublicationImage::MoveInto(pc::Machine& machine) {
  std::size_t size = size_;
  machine.AdoptMemory(std::move(memory_));
  size_ = 0;
  return {machine.MemoryAt(kPublicationAt), size};
}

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
  PublicationImage image;
  std::string detail;                           // strerror text or the image's fault
  std::vector<std::vector<uint8_t>> volumes{};  // of a book of several
  int error = 0;  // the errno of an Unreadable file, where there is one
};

// The first fault of a book's images, the volume named where there are several.
std::optional<std::string> VolumesFault(const std::vector<std::span<const uint8_t>>& images) {
  for (std::size_t v = 0; v < images.size(); ++v) {
    if (auto fault = pl::ValidateImage(images[v]))
      return images.size() > 1 ? "volume " + std::to_string(v + 1) + ": " + *fault : *fault;
  }
  return std::nullopt;
}

// The checked images as the reader takes them: the first in place, and all of
// them for the machine when there are several.
Loaded Found(const std::vector<std::span<const uint8_t>>& images) {
  Loaded loaded{Outcome::Found, PublicationImage::Copy(images.front()), {}, {}};
  if (images.size() > 1) {
    for (std::span<const uint8_t> image : images)
      loaded.volumes.emplace_back(image.begin(), image.end());
  }
  return loaded;
}

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

Loaded Unreadable(int error) {
  return {Outcome::Unreadable, {}, std::strerror(error), {}, error};
}

// Finds, copies and checks the image among the file's bytes.
Loaded FromBytes(std::span<const uint8_t> file, bool requireTrailer) {
  if (requireTrailer && !pl::HasTrailer(file)) return {Outcome::NoTrailer, {}, {}};
  std::string error;
  auto images = pl::FindVolumes(file, error);
  if (!images) return {Outcome::Damaged, {}, error};
  if (auto fault = VolumesFault(*images)) return {Outcome::Damaged, {}, *fault};
  return Found(*images);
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

// `size` bytes from `offset` into `to`; false when the file ends first or cannot be read.
bool ReadAt(int fd, uint8_t* to, std::size_t size, uint64_t offset) {
  while (size > 0) {
    ssize_t got = pread(fd, to, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

Loaded Changed() {
  return {Outcome::Unreadable, {}, "the file changed while it was read", {}, 0};
}

// A good image or book, read straight to where the reader will find it: the
// file's bytes are read once and checked where they will live (the volumes of
// a book of several beside them). Nothing when the file is anything else, or
// changed under us, for the look at the whole file to tell why.
std::optional<Loaded> ReadInPlace(int fd, std::size_t size, std::span<const uint8_t> tail) {
  std::optional<pl::ImagesPlace> place = pl::ImagesOffset(size, tail);
  if (!place) return std::nullopt;
  Loaded loaded{Outcome::Found, PublicationImage::Allocate(), {}, {}};
  PublicationImage& image = loaded.image;
  if (!ReadAt(fd, image.data(), image.size(), place->offset)) return std::nullopt;
  if (pl::ValidateImage(image.Bytes())) return std::nullopt;
  if (place->count == 1) return loaded;
  loaded.volumes.push_back(std::vector<uint8_t>(image.begin(), image.end()));
  for (std::size_t v = 1; v < place->count; ++v) {
    std::vector<uint8_t>& volume = loaded.volumes.emplace_back(pl::kImageSize);
    if (!ReadAt(fd, volume.data(), volume.size(), place->offset + v * pl::kImageSize) ||
        pl::ValidateImage(volume))
      return std::nullopt;
  }
  return loaded;
}

// What Load is after: the image, or only whether the file ends in a trailer
// (Found when it does; where its end cannot be read alone, the whole file is looked at).
enum class Want { Image, Trailer };

// A regular file's last bytes tell a bound book and place its image, which is
// read alone, so that a large bound executable is not read whole.
Loaded Load(const std::string& path, bool requireTrailer, Want want = Want::Image) {
  Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return Unreadable(errno);
  struct stat info;
  if (fstat(file.fd, &info) != 0) return Unreadable(errno);
  if (S_ISDIR(info.st_mode)) return Unreadable(EISDIR);
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return FromStream(file.fd, requireTrailer);
  auto size = static_cast<std::size_t>(info.st_size);
  // The plain reader looks at its own executable at every start: its last
  // bytes alone tell that it carries no publication.
  uint8_t tail[pl::kTrailerSize];
  std::size_t tailSize = std::min(size, sizeof tail);
  if (!ReadAt(file.fd, tail, tailSize, size - tailSize)) return Changed();
  std::span<const uint8_t> ending(tail, tailSize);
  bool trailer = pl::HasTrailer(ending);
  if (requireTrailer && !trailer) return {Outcome::NoTrailer, {}, {}};
  if (want == Want::Trailer) return {Outcome::Found, {}, {}};
  if (auto loaded = ReadInPlace(file.fd, size, ending)) return std::move(*loaded);
  // Anything else is looked at whole to tell what it is: read, not mapped, so
  // that a file that shrinks meanwhile is a message and not the end of the reader.
  if (size > kMaxStreamBytes) return Unreadable(EFBIG);
  std::vector<uint8_t> whole(size);
  if (!ReadAt(file.fd, whole.data(), whole.size(), 0)) return Changed();
  return Checked(whole, requireTrailer);
}

FoundPublication Failure(std::string line) {
  return {{}, std::move(line)};
}

// The reader binds a source itself when its name says it is one (.qsrc, .md,
// .txt);
// under any other name the message says both ways.
std::string SourceMessage(const std::string& path) {
  return "quire: " + path + " is the source of a publication, not a publication: bind it with " +
         "quire-bind " + path + " -o BOOK.qpub, or name it with .qsrc to read it at once";
}

FoundPublication Report(Loaded loaded, const std::string& shownPath) {
  switch (loaded.outcome) {
    case Outcome::Found:
      return {std::move(loaded.image), {}, std::move(loaded.volumes)};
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
  for (const std::string& dir : ListEntries(path ? path : "", ":")) {
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The own executable's trailer and image; `shown` receives its name for messages.
Loaded LoadOwnExecutable(const char* argv0, std::string& shown, Want want = Want::Image) {
  Loaded loaded = Load("/proc/self/exe", true, want);
  shown = SelfName();
  if (loaded.outcome == Outcome::Unreadable) {
    std::string found = ResolveArgv0(argv0);
    if (found.empty()) return loaded;
    shown = found;
    loaded = Load(shown, true, want);
  }
  return loaded;
}

FoundPublication FromOwnExecutable(const char* argv0) {
  std::string shown;
  Loaded loaded = LoadOwnExecutable(argv0, shown);
  // An executable that cannot find itself carries no publication we could
  // use; one that may not read itself (a book of mode 711) says so.
  if (loaded.outcome == Outcome::Unreadable) {
    if (loaded.error == ENOENT) return Failure(kNoPublication);
    return Failure("quire: cannot read its own file " + shown +
                   " to find the publication bound into it: " + loaded.detail);
  }
  return Report(std::move(loaded), shown);
}

}  // namespace

FoundPublication FindPublication(const char* argv0, const std::optional<std::string>& named) {
  if (named) return LoadNamedPublication(*named);
  return FromOwnExecutable(argv0);
}

FoundPublication LoadNamedPublication(const std::string& path) {
  return Report(Load(path, false), path);
}

bool CarriesPublication(const char* argv0) {
  // A trailer makes a bound book, its image good or damaged: that is for
  // FindPublication to tell, so the image is not read here.
  std::string shown;
  Outcome outcome = LoadOwnExecutable(argv0, shown, Want::Trailer).outcome;
  return outcome == Outcome::Found || outcome == Outcome::Damaged;
}

}  // namespace quire::start
