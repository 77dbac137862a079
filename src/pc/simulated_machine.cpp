#include "pc/simulated_machine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>

namespace quire::pc {

void SimulatedMachine::ScriptPort(uint16_t port, std::vector<uint8_t> values) {
  auto& queue = portScript_[port];
  queue.insert(queue.end(), values.begin(), values.end());
}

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

std::optional<std::string> SimulatedMachine::GetEnv(const std::string& name) const {
  auto it = environment_.find(name);
  if (it != environment_.end()) return it->second;
  auto sameLetters = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  };
  for (const auto& [key, value] : environment_) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), sameLetters))
      return value;
  }
  return std::nullopt;
}

void SimulatedMachine::PumpKeys(bool block) {
  if (script_.empty()) {
    if (block) throw OutOfKeys{};
    return;
  }
  // A key arrives once the clock has passed its delay; a blocking wait lets it pass.
  ScriptedKey& next = script_.front();
  if (next.delayMs > 0) {
    if (!block) return;
    clock_ += next.delayMs;
    next.delayMs = 0;
  }
  ScriptedKey key = next;
  script_.pop_front();
  if (key.ctrlBreak) {
    PushBreak();
  } else {
    PushKeystroke(key.keystroke);
  }
}

std::optional<std::string> SimulatedMachine::ReadStateFile(const std::string& name) {
  ++stateFileReads_;
  auto it = stateFiles_.find(name);
  if (it == stateFiles_.end()) return std::nullopt;
  return it->second;
}

bool SimulatedMachine::WriteStateFile(const std::string& name, const std::string& contents) {
  ++stateFileWrites_;
  if (!stateFilesWritable_) return false;
  stateFiles_[name] = contents;
  return true;
}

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

std::string SimulatedMachine::RowAttrs(int row) const {
  std::string attrs;
  char hex[3];
  for (int column = 1; column <= 80; ++column) {
    std::snprintf(hex, sizeof hex, "%02X", AttrAt(column, row));
    attrs += hex;
  }
  return attrs;
}

}  // namespace quire::pc

namespace quire::pc {

namespace {
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::optional<std::string> SimulatedMachine::FindFileAlong(const std::string& name,
                                                           const std::string& directories) const {
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(';', start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;
    if (directory == ".") directory = currentDirectory_;
    if (directory.back() != '\\') directory += '\\';
    std::string wanted = Upper(directory + name);
    for (const auto& [path, contents] : files_)
      if (Upper(path) == wanted) return path;
  }
  return std::nullopt;
}

}  // namespace quire::pc

namespace quire::pc {

std::string SimulatedMachine::Resolve(const std::string& name) const {
  bool absolute = name.size() >= 2 && name[1] == ':';
  std::string path = absolute ? name : currentDirectory_ + name;
  return Upper(path);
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
      break;
  }
  handle = nextHandle_++;
  handles_[handle] = {key, mode != OpenMode::Read};
  return 0;
}

uint16_t SimulatedMachine::DosWrite(int16_t handle, const uint8_t* data, uint16_t count) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.writing) return kDosInvalidHandle;
  writeSizes_.push_back(count);
  std::size_t fits = std::min<std::size_t>(count, freeBytes_);
  files_[it->second.path].append(reinterpret_cast<const char*>(data), fits);
  if (freeBytes_ != SIZE_MAX) freeBytes_ -= fits;
  return fits < count ? kDosWriteFault : 0;
}

uint16_t SimulatedMachine::DosClose(int16_t handle) {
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
  std::size_t readLimit = limit == readLimits_.end() ? file->second.size() : limit->second;
  return std::make_unique<SimulatedInputFile>(file->second, readLimit, openInputFiles_);
}

}  // namespace quire::pc
