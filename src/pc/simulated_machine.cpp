/*
 * Plays the PC out of tables held in memory, so that files, drives, child programs, keys, ports
 * and the printer can be prepared beforehand and inspected afterwards. Most file calls turn a name
 * into an upper-case full path with ExpandFileName and compare it with the upper-cased keys of the
 * file table. Two families of calls share the one handle table: DosOpen, DosWrite and DosClose
 * append text, while DosCreateFile, DosOpenFile and their companions read and write at a position.
 * Scripted keys go through PumpKeys into the base class's keyboard buffer. Limits on disk space,
 * reading and printing are counted in bytes, so a failure comes at a chosen point.
 */
#include "pc/simulated_machine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

namespace quire::pc {

// Adds to what is already queued for the port, so several calls make one longer script.
void SimulatedMachine::ScriptPort(uint16_t port, std::vector<uint8_t> values) {
  auto& queue = portScript_[port];
  queue.insert(queue.end(), values.begin(), values.end());
}

// Scripted values are used up one per read; once the queue is empty the base class answers again.
// The log gets the value handed back, whichever source it came from.
uint8_t SimulatedMachine::In(uint16_t port) {
  uint8_t value;
  auto it = portScript_.find(port);
  if (it != portScript_.end() && !it->second.empty()) {
    value = it->second.front();
    it->second.pop_front();
  } else {
    value = Machine::In(port);
  }
  portLog_.push_back({false, port, value});
  return value;
}

void SimulatedMachine::Out(uint16_t port, uint8_t value) {
  portLog_.push_back({true, port, value});
  Machine::Out(port, value);
}

// The exact name wins over one that differs only in case. The fallback scans the whole table and
// takes the first match in its order.
std::optional<std::string> SimulatedMachine::GetEnv(const std::string& name) const {
  auto it = environment_.find(name);
  if (it != environment_.end()) return it->second;
  auto sameLetters = [](char a, char b) {
    // The cast matters because toupper is undefined for negative values, which a plain char above
    // 7Fh may have.
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  };
  for (const auto& [key, value] : environment_) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), sameLetters))
      return value;
  }
  return std::nullopt;
}

// Delivers at most one scripted key per call. When the script has run out, a blocking wait throws
// OutOfKeys, since no key could ever end it; a poll simply finds nothing.
void SimulatedMachine::PumpKeys(bool block) {
  if (script_.empty()) {
    if (block) throw OutOfKeys{};
    return;
  }
  // A key arrives once the clock has passed its delay; a blocking wait lets it pass.
  ScriptedKey& next = script_.front();
  // A poll leaves a delayed key where it is. A blocking wait moves the simulated clock on by the
  // whole delay, so a key with 500 ms arrives at once in real time but 500 ms later on the clock.
  if (next.delayMs > 0) {
    if (!block) return;
    clock_ += next.delayMs;
    next.delayMs = 0;
  }
  // Copied first, because pop_front destroys the element that `next` refers to.
  ScriptedKey key = next;
  script_.pop_front();
  if (key.ctrlBreak) {
    PushBreak();
  } else {
    PushKeystroke(key.keystroke);
  }
}

std::optional<std::string> SimulatedMachine::ReadStateFile(const std::string& name) {
  // Counted before the lookup, so a read of a missing file counts too.
  ++stateFileReads_;
  auto it = stateFiles_.find(name);
  if (it == stateFiles_.end()) return std::nullopt;
  return it->second;
}

bool SimulatedMachine::WriteStateFile(const std::string& name, const std::string& contents) {
  // Refused writes are counted as well; they leave the stored contents as they were.
  ++stateFileWrites_;
  if (!stateFilesWritable_) return false;
  stateFiles_[name] = contents;
  return true;
}

// Column and row count from 1, and a cell takes two bytes: column 3 of row 2 is at (80 + 2) * 2 =
// 164, its attribute at 165.
uint8_t SimulatedMachine::CharAt(int column, int row) const {
  return DisplayedPage()[((row - 1) * 80 + (column - 1)) * 2];
}

uint8_t SimulatedMachine::AttrAt(int column, int row) const {
  return DisplayedPage()[((row - 1) * 80 + (column - 1)) * 2 + 1];
}

std::string SimulatedMachine::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column)
    text.push_back(static_cast<char>(CharAt(column, row)));
  return text;
}

// Two hex digits per cell, 160 characters for the row; column c starts at index (c - 1) * 2.
std::string SimulatedMachine::RowAttrs(int row) const {
  std::string attrs;
  // Two digits and the terminating zero that snprintf writes.
  char hex[3];
  for (int column = 1; column <= 80; ++column) {
    std::snprintf(hex, sizeof hex, "%02X", AttrAt(column, row));
    attrs += hex;
  }
  return attrs;
}

}  // namespace quire::pc

namespace quire::pc {

std::string SimulatedMachine::Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Directories are tried in list order, so an earlier one hides the same name in a later one. Empty
// entries, as in "A:\;;C:\", are skipped.
std::optional<std::string> SimulatedMachine::FindFileAlong(const std::string& name,
                                                           const std::string& directories) const {
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(';', start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;
    // "." is the name as written: from the current directory, or by the
    // drive or root that the name itself gives.
    std::string wanted;
    if (directory == ".") {
      wanted = ExpandFileName(name);
    } else {
      if (directory.back() != '\\') directory += '\\';
      wanted = Upper(directory + name);
    }
    // The path goes back in its stored spelling, because OpenForReading looks it up exactly, case
    // included.
    for (const auto& [path, contents] : files_)
      if (Upper(path) == wanted) return path;
  }
  return std::nullopt;
}

}  // namespace quire::pc

namespace quire::pc {

void SimulatedMachine::AddProgram(const std::string& path, Program program) {
  // The empty file entry makes the program visible to FindFirst and to the path search; the
  // program itself is found under its expanded name.
  files_[path] = "";
  programs_[Upper(ExpandFileName(path))] = std::move(program);
}

// Builds a full path from one of four forms: with drive and root, with a drive only, from the root
// of the current drive, or relative to the current directory. With C:\BOOKS current, "..\a.txt"
// becomes C:\A.TXT. The result is in upper case, and other lookups rely on that when they compare
// it with Upper of a stored path.
std::string SimulatedMachine::ExpandFileName(const std::string& name) const {
  std::string full;
  if (name.size() >= 3 && name[1] == ':' && name[2] == '\\') {
    full = name;
  } else if (name.size() >= 2 && name[1] == ':') {
    // A drive without a root: the current directory of that drive.
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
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
  // The first three characters are the drive, colon and backslash, which ".." can never remove.
  std::size_t start = 3;
  while (start <= full.size()) {
    std::size_t end = full.find('\\', start);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing left to drop, so "C:\..\X" stays C:\X.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result = full.substr(0, 3);
  for (std::size_t i = 0; i < parts.size(); ++i) result += (i > 0 ? "\\" : "") + parts[i];
  return Upper(result);
}

std::optional<Machine::DirEntry> SimulatedMachine::FindFirst(const std::string& name) const {
  if (name.empty()) return std::nullopt;
  std::string wanted = ExpandFileName(name);
  for (const auto& [path, contents] : files_) {
    if (Upper(path) != wanted) continue;
    auto date = fileDates_.find(wanted);
    // Without a backslash rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
    DirEntry entry{path.substr(path.rfind('\\') + 1), false, 0, 0};
    if (date != fileDates_.end()) std::tie(entry.date, entry.time) = date->second;
    return entry;
  }
  return std::nullopt;
}

uint16_t SimulatedMachine::OpenProgram(const std::string& path, ChildProgram& child) {
  std::string wanted = ExpandFileName(path);
  auto it = programs_.find(wanted);
  // A file that exists but was not added as a program is a bad format; a name without a file is
  // not found.
  if (it == programs_.end()) return FindFirst(path) ? kDosBadFormat : kDosFileNotFound;
  if (it->second.loadError != 0) return it->second.loadError;
  // This is the key of the program table, by which RunChild finds the program again.
  child.path = wanted;
  child.memoryNeed = it->second.memoryNeed;
  return 0;
}

uint16_t SimulatedMachine::RunChild(const ChildProgram& child, const std::string& tail) {
  // Recorded before the program runs, together with whether the vectors were exchanged at that
  // moment.
  childRuns_.push_back({child.path, tail, VectorsExchanged()});
  const Program& program = programs_[child.path];
  if (program.run) program.run(*this, tail);
  return 0;
}

}  // namespace quire::pc

namespace quire::pc {

char SimulatedMachine::DriveOf(const std::string& path) const {
  std::string full = ExpandFileName(path);
  return full.empty() ? 'C' : full[0];
}

void SimulatedMachine::SetDrive(char letter, Drive drive) {
  drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = drive;
}

void SimulatedMachine::SetFileDate(const std::string& path, uint16_t date, uint16_t time) {
  fileDates_[Upper(ExpandFileName(path))] = {date, time};
}

std::optional<uint8_t> SimulatedMachine::AttributesOf(const std::string& path) const {
  if (!FileExists(path)) return std::nullopt;
  auto it = attributes_.find(Upper(ExpandFileName(path)));
  // An existing file with no recorded attributes reports 0, while a missing one reports nothing.
  return it == attributes_.end() ? uint8_t{0} : it->second;
}

std::optional<std::string> SimulatedMachine::ContentsOf(const std::string& path) const {
  std::string wanted = ExpandFileName(path);
  for (const auto& [name, contents] : files_)
    if (Upper(name) == wanted) return contents;
  return std::nullopt;
}

uint8_t SimulatedMachine::CurrentDrive() const {
  // Drive numbers count from 0, so a directory on C: gives 2.
  return static_cast<uint8_t>(currentDirectory_.empty() ? 2 : currentDirectory_[0] - 'A');
}

// Changes nothing when the drive is unknown or not present; a caller can tell by asking
// CurrentDrive afterwards.
void SimulatedMachine::SetCurrentDrive(uint8_t drive) {
  char letter = static_cast<char>('A' + drive);
  auto it = drives_.find(letter);
  if (it == drives_.end() || !it->second.present) return;
  char current = static_cast<char>('A' + CurrentDrive());
  if (letter == current) return;
  // Each drive remembers its directory while another is current; a drive not left before starts at
  // its root.
  driveDirectories_[current] = currentDirectory_;
  auto dir = driveDirectories_.find(letter);
  currentDirectory_ = dir != driveDirectories_.end() ? dir->second : std::string(1, letter) + ":\\";
}

std::string SimulatedMachine::GetDir(uint8_t drive) const {
  // `drive` counts from 1 here but CurrentDrive from 0, hence the + 1: with C: current, both 0 and
  // 3 give its directory.
  if (drive == 0 || drive == CurrentDrive() + 1) return currentDirectory_;
  char letter = static_cast<char>('A' + drive - 1);
  auto dir = driveDirectories_.find(letter);
  return dir != driveDirectories_.end() ? dir->second : std::string(1, letter) + ":\\";
}

uint16_t SimulatedMachine::ChDir(const std::string& path) {
  std::string full = ExpandFileName(path);
  auto it = drives_.find(full[0]);
  if (it == drives_.end() || !it->second.present) return 15;  // invalid drive
  // The switch must come before the assignment: it saves the old drive's directory, and it reads
  // the old drive from currentDirectory_, which the next line replaces.
  SetCurrentDrive(static_cast<uint8_t>(full[0] - 'A'));
  currentDirectory_ = full;
  return 0;
}

uint8_t SimulatedMachine::MediaDescriptor() const {
  auto it = drives_.find(static_cast<char>('A' + CurrentDrive()));
  return it == drives_.end() ? 0xF8 : it->second.media;
}

bool SimulatedMachine::FreeSpace(uint8_t drive, DiskSpace& space) const {
  char letter = static_cast<char>(drive == 0 ? 'A' + CurrentDrive() : 'A' + drive - 1);
  auto it = drives_.find(letter);
  if (it == drives_.end() || !it->second.present) return false;
  // One-byte sectors in clusters that divide the free bytes exactly where
  // 16-bit counts allow it, so that a test's free space is reported to the byte.
  uint32_t bytes = it->second.freeBytes;
  space.bytesPerSector = 1;
  // The smallest cluster size that keeps the cluster count within 16 bits; the loop then looks
  // upward for an exact divisor. 100000 bytes start at 2, which divides them, giving 50000
  // clusters. 65537 is prime, so the size stays 2 and 32768 clusters report one byte less.
  uint32_t perCluster = bytes / 0xFFFF + 1;
  for (uint32_t s = perCluster; s <= 0xFFFF; ++s)
    if (bytes % s == 0) {
      perCluster = s;
      break;
    }
  // Sizes near 4 GB exceed what two 16-bit counts can express with one-byte sectors, so both are
  // capped.
  if (perCluster > 0xFFFF) perCluster = 0xFFFF;
  space.sectorsPerCluster = static_cast<uint16_t>(perCluster);
  space.freeClusters = static_cast<uint16_t>(std::min<uint32_t>(bytes / perCluster, 0xFFFF));
  return true;
}

uint16_t SimulatedMachine::DosCreateFile(const std::string& path, uint8_t attributes,
                                         int16_t& handle) {
  std::string full = ExpandFileName(path);
  auto drive = drives_.find(full[0]);
  if (drive == drives_.end() || !drive->second.present) return 3;  // path not found
  // An existing file keeps its stored spelling; another spelling would add a second entry for the
  // same file.
  std::string key = path;
  for (const auto& [name, contents] : files_)
    if (Upper(name) == full) key = name;
  if (AttributesOf(key).value_or(0) & kReadOnly) return kDosAccessDenied;
  files_[key] = "";  // DOS cuts an existing file to nothing
  attributes_[full] = attributes;
  // DOS packs a date as years since 1980 from bit 9, month from bit 5 and day below: 1 January
  // 2026 is 46 * 512 + 32 + 1 = 5C21h. The time is left at midnight.
  fileDates_[full] = {
      static_cast<uint16_t>((today_.year - 1980) << 9 | today_.month << 5 | today_.day), 0};
  handle = nextHandle_++;
  handles_[handle] = {key, 0};
  return 0;
}

uint16_t SimulatedMachine::DosOpenFile(const std::string& path, int16_t& handle) {
  // The base class answers for the EMS driver's device; only when it declines is the name sought
  // among the files.
  if (Machine::DosOpenFile(path, handle) == 0) return 0;
  std::string full = ExpandFileName(path);
  for (const auto& [name, contents] : files_)
    if (Upper(name) == full) {
      handle = nextHandle_++;
      handles_[handle] = {name, 0};
      return 0;
    }
  return kDosFileNotFound;
}

uint16_t SimulatedMachine::DosReadFile(int16_t handle, uint8_t* data, uint16_t count,
                                       uint16_t& done) {
  auto it = handles_.find(handle);
  done = 0;
  if (it == handles_.end()) return kDosInvalidHandle;
  auto file = files_.find(it->second.path);
  if (file == files_.end()) return kDosAccessDenied;  // deleted while open
  const std::string& bytes = file->second;
  uint32_t at = it->second.position;
  // At or past the end nothing is read, which is a success with `done` 0.
  uint32_t n =
      at >= bytes.size() ? 0 : std::min<uint32_t>(count, static_cast<uint32_t>(bytes.size() - at));
  std::memcpy(data, bytes.data() + at, n);
  it->second.position += n;
  done = static_cast<uint16_t>(n);
  return 0;
}

uint16_t SimulatedMachine::DosWriteFile(int16_t handle, const uint8_t* data, uint16_t count,
                                        uint16_t& done) {
  auto it = handles_.find(handle);
  done = 0;
  if (it == handles_.end()) return kDosInvalidHandle;
  auto file = files_.find(it->second.path);
  if (file == files_.end()) return kDosAccessDenied;
  char letter = DriveOf(it->second.path);
  Drive& drive = drives_[letter];
  // A full disk writes short.
  uint32_t n = static_cast<uint32_t>(std::min<std::size_t>({count, drive.freeBytes, freeBytes_}));
  std::string& bytes = file->second;
  uint32_t at = it->second.position;
  // The file only grows: 4 bytes at position 8 of a 10-byte file replace two and add two. A gap
  // left by a seek past the end is filled with zeros.
  if (bytes.size() < at + n) bytes.resize(at + n);
  std::memcpy(bytes.data() + at, data, n);
  drive.freeBytes -= n;
  if (freeBytes_ != SIZE_MAX) freeBytes_ -= n;
  it->second.position += n;
  done = static_cast<uint16_t>(n);
  return 0;
}

uint16_t SimulatedMachine::DosSeekFile(int16_t handle, uint32_t position) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return kDosInvalidHandle;
  it->second.position = position;
  return 0;
}

// The duplicate gets an entry of its own, so closing it leaves the original handle open.
uint16_t SimulatedMachine::DosDuplicateHandle(int16_t handle, int16_t& duplicate) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return kDosInvalidHandle;
  duplicate = nextHandle_++;
  handles_[duplicate] = it->second;
  return 0;
}

uint16_t SimulatedMachine::DosCloseFile(int16_t handle) {
  if (Machine::DosCloseFile(handle) == 0) return 0;
  return handles_.erase(handle) == 1 ? 0 : kDosInvalidHandle;
}

uint16_t SimulatedMachine::DosSetAttributes(const std::string& path, uint8_t attributes) {
  if (!FileExists(path)) return kDosFileNotFound;
  attributes_[Upper(ExpandFileName(path))] = attributes;
  return 0;
}

uint16_t SimulatedMachine::DosDeleteFile(const std::string& path) {
  std::string full = ExpandFileName(path);
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (Upper(it->first) != full) continue;
    // DOS refuses to delete a read-only file.
    if (AttributesOf(it->first).value_or(0) & kReadOnly) return kDosAccessDenied;
    // Attributes and date go with the file, so that a new one of the same name does not inherit
    // them. Open handles remain, and reads or writes through them are then denied.
    files_.erase(it);
    attributes_.erase(full);
    fileDates_.erase(full);
    return 0;
  }
  return kDosFileNotFound;
}

// A relative name lies in the current directory, whether or not that is a root.
std::string SimulatedMachine::Resolve(const std::string& name) const {
  return ExpandFileName(name);
}

std::optional<std::string> SimulatedMachine::File(const std::string& path) const {
  std::string wanted = Resolve(path);
  for (const auto& [key, contents] : files_)
    if (Upper(key) == wanted) return contents;
  return std::nullopt;
}

uint16_t SimulatedMachine::DosOpen(const std::string& name, OpenMode mode, int16_t& handle) {
  // Wildcards, blanks and an empty name are no file name to DOS.
  if (name.empty() || name.find_first_of("*?<>|\" ") != std::string::npos) return 3;
  std::string path = Resolve(name);
  auto found = std::find_if(files_.begin(), files_.end(),
                            [&](const auto& entry) { return Upper(entry.first) == path; });
  bool exists = found != files_.end();
  // The stored spelling is kept for an existing file, so that writing reaches that entry instead
  // of creating another.
  std::string key = exists ? found->first : path;
  bool readOnly = std::find(readOnly_.begin(), readOnly_.end(), path) != readOnly_.end();
  switch (mode) {
    case OpenMode::Read:
      if (!exists) return kDosFileNotFound;
      if (std::find(unreadable_.begin(), unreadable_.end(), path) != unreadable_.end())
        return kDosAccessDenied;
      break;
    case OpenMode::CreateNew:
      if (exists) return 80;  // file exists
      files_[key] = "";
      break;
    case OpenMode::Overwrite:
      if (readOnly) return kDosAccessDenied;
      files_[key] = "";
      break;
    case OpenMode::Append:
      if (!exists) return kDosFileNotFound;
      if (readOnly) return kDosAccessDenied;
      // No position needs setting, since DosWrite adds to the end of the file in any case.
      break;
  }
  handle = nextHandle_++;
  handles_[handle] = {key, mode != OpenMode::Read};
  return 0;
}

uint16_t SimulatedMachine::DosWrite(int16_t handle, const uint8_t* data, uint16_t count) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.writing) return kDosInvalidHandle;
  // Logs the size asked for, even when less fits, so the sizes of the caller's buffer flushes can
  // be seen.
  writeSizes_.push_back(count);
  // With 3 bytes free, a write of 5 stores 3 and returns the write fault. SIZE_MAX stands for no
  // limit and is never counted down.
  std::size_t fits = std::min<std::size_t>(count, freeBytes_);
  files_[it->second.path].append(reinterpret_cast<const char*>(data), fits);
  if (freeBytes_ != SIZE_MAX) freeBytes_ -= fits;
  return fits < count ? kDosWriteFault : 0;
}

uint16_t SimulatedMachine::DosClose(int16_t handle) {
  // erase returns 1 only for an open handle, so a second close reports an invalid one.
  return handles_.erase(handle) == 1 ? 0 : kDosInvalidHandle;
}

uint16_t SimulatedMachine::DosDelete(const std::string& name) {
  std::string path = Resolve(name);
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (Upper(it->first) != path) continue;
    files_.erase(it);
    return 0;
  }
  return kDosFileNotFound;
}

uint16_t SimulatedMachine::OpenPrinterDevice() {
  printerOpened_ = true;
  return 0;
}

uint16_t SimulatedMachine::PrinterWrite(const uint8_t* data, std::size_t count) {
  if (!printerOpened_) return kDosInvalidHandle;
  ++printerWrites_;
  // The limit is what the printer still accepts. With 5 left, a write of 8 prints 5 and fails;
  // from then on every write that is not empty fails too.
  std::size_t fits = std::min(count, printerFailAfter_);
  printed_.append(reinterpret_cast<const char*>(data), fits);
  if (printerFailAfter_ != SIZE_MAX) printerFailAfter_ -= fits;
  return fits < count ? kDosWriteFault : 0;
}

uint16_t SimulatedMachine::PrintoutDone() {
  ++printoutsDone_;
  return 0;
}

namespace {

// Reads from its own copy of the contents, so later changes to the file table do not reach it. It
// counts itself in and out through a reference to the machine's counter, and so must not outlive
// the machine.
class SimulatedInputFile : public InputFile {
 public:
  SimulatedInputFile(std::string contents, std::size_t readLimit, int& openCount)
      : contents_(std::move(contents)), readLimit_(readLimit), openCount_(openCount) {
    ++openCount_;
  }
  ~SimulatedInputFile() override { --openCount_; }
  SimulatedInputFile(const SimulatedInputFile&) = delete;
  SimulatedInputFile& operator=(const SimulatedInputFile&) = delete;

  long Read(uint8_t* buffer, std::size_t size) override {
    // Fails only if data remains beyond the limit. With 10 bytes and a limit of 4, a read of 8
    // returns 4 and the next returns -1; when the limit is the full size, the end gives 0 as
    // usual.
    if (position_ >= readLimit_ && position_ < contents_.size()) return -1;
    std::size_t n = std::min({size, contents_.size() - position_, readLimit_ - position_});
    std::copy_n(contents_.data() + position_, n, buffer);
    position_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string contents_;
  std::size_t readLimit_;
  int& openCount_;
  std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<InputFile> SimulatedMachine::OpenForReading(const std::string& path) {
  auto file = files_.find(path);
  if (file == files_.end()) return nullptr;
  if (std::find(unopenable_.begin(), unopenable_.end(), path) != unopenable_.end()) return nullptr;
  auto limit = readLimits_.find(path);
  // Without a limit of its own a file can be read to its end.
  std::size_t readLimit = limit == readLimits_.end() ? file->second.size() : limit->second;
  return std::make_unique<SimulatedInputFile>(file->second, readLimit, openInputFiles_);
}

}  // namespace quire::pc
