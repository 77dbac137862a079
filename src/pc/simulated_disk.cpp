/*
 * Keeps a whole disk in memory: one map holds the files by full path in capitals, another the
 * drives. ExpandFileName turns a name into its key, and Find, DriveOf, Open and ChDir go through
 * it, so different spellings of a name reach the same entry. Open checks the mode against the
 * entry and hands out an OpenFile, which shares the disk's open counts, write log and free bytes.
 * The current drive is not stored apart: it is the first letter of the current directory, and the
 * directories of drives left behind wait in a map of their own.
 */
#include "pc/simulated_disk.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "base/list_entries.h"

namespace quire::pc {

namespace {

const Date kDefaultToday{2026, 12, 15};

// Years since 1980 go from bit 9 up, the month in bits 5 to 8, the day in bits 0 to 4. December
// 15, 2026 gives 46 << 9 | 12 << 5 | 15 = 5D8Fh. The year must lie between 1980 and 2107 to fit
// its seven bits.
uint16_t PackedDate(const Date& d) {
  return static_cast<uint16_t>((d.year - 1980) << 9 | d.month << 5 | d.day);
}

// Wildcards, blanks and an empty name are no file name to DOS.
bool NoFileName(const std::string& name) {
  return name.empty() || name.find_first_of("*?<>|\" ") != std::string::npos;
}

}  // namespace

// A file open on the disk: it reads and writes the entry's bytes at its own
// position, for as long as the entry is there.
class SimulatedDisk::OpenFile : public DiskFile {
 public:
  // The file keeps the entry's key, not a pointer to it, so a delete while it is open shows up as
  // a failed look-up instead of a dangling pointer. The disk itself must outlive the file, because
  // the destructor still counts down in it.
  OpenFile(SimulatedDisk& disk, std::string key, bool reading, uint32_t position)
      : disk_(disk), key_(std::move(key)), reading_(reading), position_(position) {
    ++disk_.openFiles_;
    if (reading_) ++disk_.openInputFiles_;
  }
  ~OpenFile() override {
    --disk_.openFiles_;
    if (reading_) --disk_.openInputFiles_;
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  uint16_t Read(uint8_t* data, uint16_t count, uint16_t& done) override {
    done = 0;
    auto it = disk_.files_.find(key_);
    if (it == disk_.files_.end()) return kDosAccessDenied;  // deleted while open
    const Entry& entry = it->second;
    const std::size_t size = entry.contents.size();
    // The limit is an offset in the file. With 10 bytes and a limit of 4, a read of 8 succeeds
    // with 4 bytes, and the next one, at position 4, fails with error 31.
    if (position_ >= entry.readLimit && position_ < size) return kDosGeneralFailure;
    std::size_t n = position_ >= size ? 0 : std::min<std::size_t>(count, size - position_);
    // A position past the limit gets here just when it is also at or past the end; n is then 0
    // already, and the wrapped difference cannot raise it.
    if (entry.readLimit != SIZE_MAX) n = std::min(n, entry.readLimit - position_);
    std::memcpy(data, entry.contents.data() + position_, n);
    position_ += static_cast<uint32_t>(n);
    done = static_cast<uint16_t>(n);
    return 0;
  }

  uint16_t Write(const uint8_t* data, uint16_t count, uint16_t& done) override {
    done = 0;
    auto it = disk_.files_.find(key_);
    if (it == disk_.files_.end()) return kDosAccessDenied;
    // The size asked for is logged before it is cut to the free space, so the log shows what the
    // caller handed over, not what was stored.
    disk_.writeSizes_.push_back(count);
    // With 100 bytes free, a write of 1024 stores 100 and still returns 0, so the caller must
    // compare `done` with its count. A null drive sets no limit.
    Drive* drive = disk_.DriveOf(key_);
    // A full disk writes short.
    const uint32_t n = drive == nullptr ? count : std::min<uint32_t>(count, drive->freeBytes);
    std::string& bytes = it->second.contents;
    // After a seek past the end, the resize fills the gap with zero bytes.
    if (bytes.size() < position_ + n) bytes.resize(position_ + n);
    std::memcpy(bytes.data() + position_, data, n);
    if (drive != nullptr) drive->freeBytes -= n;
    position_ += n;
    done = static_cast<uint16_t>(n);
    return 0;
  }

  uint16_t Seek(uint32_t position) override {
    position_ = position;
    return 0;
  }

 private:
  SimulatedDisk& disk_;
  std::string key_;
  bool reading_;
  uint32_t position_;
};

// The pointer is kept and read again at each creation, so the caller's date must outlive the disk.
SimulatedDisk::SimulatedDisk(const Date* today) : today_(today ? today : &kDefaultToday) {}

std::string SimulatedDisk::Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The pointer stays good while other files come and go, since a map does not move its entries, but
// erasing this file ends it.
SimulatedDisk::Entry* SimulatedDisk::Find(const std::string& name) {
  auto it = files_.find(ExpandFileName(name));
  return it == files_.end() ? nullptr : &it->second;
}

const SimulatedDisk::Entry* SimulatedDisk::Find(const std::string& name) const {
  auto it = files_.find(ExpandFileName(name));
  return it == files_.end() ? nullptr : &it->second;
}

// A drive marked not present gives null, the same as one never set.
SimulatedDisk::Drive* SimulatedDisk::DriveOf(const std::string& name) {
  const std::string full = ExpandFileName(name);
  auto it = drives_.find(full.empty() ? 'C' : full[0]);
  return it == drives_.end() || !it->second.present ? nullptr : &it->second;
}

// Putting a file where one exists replaces its spelling and contents but keeps its attributes,
// date and faults. Neither the drive nor its free space is looked at.
void SimulatedDisk::AddFile(const std::string& path, const std::string& contents) {
  Entry& entry = files_[ExpandFileName(path)];
  entry.path = path;
  entry.contents = contents;
}

void SimulatedDisk::SetDrive(char letter, Drive drive) {
  drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = drive;
}

void SimulatedDisk::SetFreeDiskSpace(std::size_t freeBytes) {
  drives_['C'].freeBytes = static_cast<uint32_t>(std::min<std::size_t>(freeBytes, UINT32_MAX));
}

// Like the three setters after it, this does nothing when the file is missing, so AddFile has to
// come first.
void SimulatedDisk::SetReadOnly(const std::string& path) {
  if (Entry* entry = Find(path)) entry->attributes |= kReadOnly;
}

void SimulatedDisk::SetUnreadable(const std::string& path) {
  if (Entry* entry = Find(path)) entry->unreadable = true;
}

void SimulatedDisk::FailReadsAfter(const std::string& path, std::size_t bytes) {
  if (Entry* entry = Find(path)) entry->readLimit = bytes;
}

void SimulatedDisk::SetFileDate(const std::string& path, uint16_t date, uint16_t time) {
  if (Entry* entry = Find(path)) {
    entry->date = date;
    entry->time = time;
  }
}

std::optional<std::string> SimulatedDisk::File(const std::string& path) const {
  const Entry* entry = Find(path);
  if (entry == nullptr) return std::nullopt;
  return entry->contents;
}

std::optional<uint8_t> SimulatedDisk::AttributesOf(const std::string& path) const {
  const Entry* entry = Find(path);
  if (entry == nullptr) return std::nullopt;
  return entry->attributes;
}

std::optional<std::string> SimulatedDisk::FindFileAlong(const std::string& name,
                                                        const std::string& directories) const {
  for (std::string directory : ListEntries(directories, ";")) {
    if (directory.empty()) continue;
    // "." is the name as written: from the current directory, or by the
    // drive or root that the name itself gives.
    std::string wanted;
    if (directory == ".") {
      wanted = ExpandFileName(name);
    } else {
      if (directory.back() != '\\') directory += '\\';
      // The joined path is put in capitals but not expanded, so a directory must be given in full
      // from its drive: `C:\BOOKS` with `help.doc` looks for `C:\BOOKS\HELP.DOC`.
      wanted = Upper(directory + name);
    }
    if (auto it = files_.find(wanted); it != files_.end()) return it->second.path;
  }
  return std::nullopt;
}

// Builds a full path from whatever the name leaves out, then resolves its dots. From `C:\BOOKS`,
// `..\a.txt` first becomes `C:\BOOKS\..\a.txt`; the `..` removes BOOKS, and the result is
// `C:\A.TXT`.
std::string SimulatedDisk::ExpandFileName(const std::string& name) const {
  std::string full;
  if (name.size() >= 3 && name[1] == ':' && name[2] == '\\') {
    full = name;
  } else if (name.size() >= 2 && name[1] == ':') {
    // A drive without a root: the current directory of that drive.
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    // GetDir counts drives from 1, so D is 4; 0 would mean the current drive.
    full = GetDir(static_cast<uint8_t>(letter - 'A' + 1));
    if (full.empty() || full.back() != '\\') full += '\\';
    full += name.substr(2);
  } else if (!name.empty() && name[0] == '\\') {
    full = currentDirectory_.substr(0, 2) + name;
  } else {
    full = currentDirectory_;
    if (full.empty() || full.back() != '\\') full += '\\';
    full += name;
  }
  // "." and ".." resolved, one part at a time after the drive's root.
  std::vector<std::string> parts;
  // Parsing starts after the three characters of the root, such as `C:\`, so a `..` too many finds
  // no part to remove and stays at the root.
  std::size_t start = 3;
  while (start <= full.size()) {
    std::size_t end = full.find('\\', start);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result = full.substr(0, 3);
  for (std::size_t i = 0; i < parts.size(); ++i) result += (i > 0 ? "\\" : "") + parts[i];
  return Upper(result);
}

std::optional<DirEntry> SimulatedDisk::FindFirst(const std::string& name) const {
  if (name.empty()) return std::nullopt;
  const Entry* entry = Find(name);
  if (entry == nullptr) return std::nullopt;
  // Without a backslash rfind gives npos, and adding 1 wraps to 0, which takes the whole path as
  // the name.
  return DirEntry{entry->path.substr(entry->path.rfind('\\') + 1), false, entry->date, entry->time};
}

uint16_t SimulatedDisk::Open(const std::string& name, OpenMode mode, uint8_t attributes,
                             std::unique_ptr<DiskFile>& file) {
  // Refused before the look-up, since a creating mode would otherwise store an entry under such a
  // name.
  if (NoFileName(name)) return kDosPathNotFound;
  Entry* entry = Find(name);
  const bool readOnly = entry != nullptr && (entry->attributes & kReadOnly) != 0;
  switch (mode) {
    case OpenMode::Read:
    case OpenMode::ReadWrite:
      if (entry == nullptr) return kDosFileNotFound;
      if (entry->unreadable || (mode == OpenMode::ReadWrite && readOnly)) return kDosAccessDenied;
      break;
    case OpenMode::Append:
      if (entry == nullptr) return kDosFileNotFound;
      if (readOnly) return kDosAccessDenied;
      break;
    case OpenMode::CreateNew:
    case OpenMode::Overwrite:
      // Creation needs a present drive, and the order of the checks picks the error: an existing
      // read-only file gives 80 with CreateNew but 5 with Overwrite.
      if (DriveOf(name) == nullptr) return kDosPathNotFound;
      if (entry != nullptr && (mode == OpenMode::CreateNew)) return kDosFileExists;
      if (readOnly) return kDosAccessDenied;
      if (entry == nullptr) {
        entry = &files_[ExpandFileName(name)];
        // The reset that follows carries over the path alone, so a new entry needs it set first.
        // For an existing file the reset also lifts the unreadable mark and the read limit.
        entry->path = name;
      }
      // A new or cut file: nothing in it, the attributes given, today's date.
      *entry = Entry{entry->path, "", attributes, PackedDate(*today_), 0};
      break;
  }
  const uint32_t position =
      mode == OpenMode::Append ? static_cast<uint32_t>(entry->contents.size()) : 0;
  // Files opened with ReadWrite count as open but not as input files.
  file = std::make_unique<OpenFile>(*this, ExpandFileName(name), mode == OpenMode::Read, position);
  return 0;
}

uint16_t SimulatedDisk::Delete(const std::string& name) {
  Entry* entry = Find(name);
  if (entry == nullptr) return kDosFileNotFound;
  // DOS refuses to delete a read-only file.
  if (entry->attributes & kReadOnly) return kDosAccessDenied;
  // An open file may be erased; its next read or write then finds no entry and returns error 5.
  files_.erase(ExpandFileName(name));
  return 0;
}

uint16_t SimulatedDisk::SetAttributes(const std::string& name, uint8_t attributes) {
  Entry* entry = Find(name);
  if (entry == nullptr) return kDosFileNotFound;
  entry->attributes = attributes;
  return 0;
}

// `D:\X` gives 3. The letter must be a capital, and SetCurrentDirectory stores its text unchanged.
uint8_t SimulatedDisk::CurrentDrive() const {
  return static_cast<uint8_t>(currentDirectory_.empty() ? 2 : currentDirectory_[0] - 'A');
}

void SimulatedDisk::SetCurrentDrive(uint8_t drive) {
  char letter = static_cast<char>('A' + drive);
  auto it = drives_.find(letter);
  if (it == drives_.end() || !it->second.present) return;
  char current = static_cast<char>('A' + CurrentDrive());
  if (letter == current) return;
  // Saves the directory of the drive being left, so that going from `C:\BOOKS` to D: and back ends
  // in `C:\BOOKS` again. A drive not visited before starts at its root.
  driveDirectories_[current] = currentDirectory_;
  auto dir = driveDirectories_.find(letter);
  currentDirectory_ = dir != driveDirectories_.end() ? dir->second : std::string(1, letter) + ":\\";
}

std::string SimulatedDisk::GetDir(uint8_t drive) const {
  // The current drive must be answered first, because the map may still hold an older directory
  // for it from before the last switch.
  if (drive == 0 || drive == CurrentDrive() + 1) return currentDirectory_;
  char letter = static_cast<char>('A' + drive - 1);
  auto dir = driveDirectories_.find(letter);
  return dir != driveDirectories_.end() ? dir->second : std::string(1, letter) + ":\\";
}

uint16_t SimulatedDisk::ChDir(const std::string& path) {
  std::string full = ExpandFileName(path);
  auto it = drives_.find(full[0]);
  if (it == drives_.end() || !it->second.present) return kDosInvalidDrive;
  // The switch must come before the assignment: it saves the old drive's directory, which would be
  // lost if currentDirectory_ already named the new drive. Whether the directory exists is not
  // checked.
  SetCurrentDrive(static_cast<uint8_t>(full[0] - 'A'));
  currentDirectory_ = full;
  return 0;
}

uint8_t SimulatedDisk::MediaDescriptor() const {
  auto it = drives_.find(static_cast<char>('A' + CurrentDrive()));
  return it == drives_.end() ? 0xF8 : it->second.media;
}

bool SimulatedDisk::FreeSpace(uint8_t drive, DiskSpace& space) const {
  char letter = static_cast<char>(drive == 0 ? 'A' + CurrentDrive() : 'A' + drive - 1);
  auto it = drives_.find(letter);
  if (it == drives_.end() || !it->second.present) return false;
  // One-byte sectors in clusters that divide the free bytes exactly where
  // 16-bit counts allow it, so that a test's free space is reported to the byte.
  uint32_t bytes = it->second.freeBytes;
  space.bytesPerSector = 1;
  // The smallest cluster size that keeps the cluster count within 16 bits; the loop then looks
  // upward for one that divides evenly. 16777216 bytes start at 257 and stop at 512, giving 32768
  // clusters. 65537 bytes have no fitting divisor, so the size stays 2 and one byte goes
  // unreported.
  uint32_t perCluster = bytes / 0xFFFF + 1;
  for (uint32_t s = perCluster; s <= 0xFFFF; ++s)
    if (bytes % s == 0) {
      perCluster = s;
      break;
    }
  // From 4294836225 bytes up the starting size is past 16 bits and the loop does not run; both
  // counts then stop at 65535.
  if (perCluster > 0xFFFF) perCluster = 0xFFFF;
  space.sectorsPerCluster = static_cast<uint16_t>(perCluster);
  space.freeClusters = static_cast<uint16_t>(std::min<uint32_t>(bytes / perCluster, 0xFFFF));
  return true;
}

}  // namespace quire::pc
