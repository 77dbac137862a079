#include "web/web_disk.h"

#include <algorithm>
#include <cstring>

namespace quire::web {

namespace {

constexpr uint16_t kDosPathNotFound = 3;

class MemoryInput : public pc::InputFile {
 public:
  explicit MemoryInput(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  long Read(uint8_t* buffer, std::size_t size) override {
    std::size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::vector<uint8_t> bytes_;
  std::size_t at_ = 0;
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

std::string WebDisk::ShownName(const std::string& name) {
  std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::optional<std::string> WebDisk::KeyOf(const std::string& name) {
  // The browser keeps downloads in a folder of its own: only the last part
  // of a path names the file.
  std::string shown = ShownName(name);
  if (shown.empty() || shown == "." || shown == ".." ||
      shown.find_first_of("*?<>|\" ") != std::string::npos)
    return std::nullopt;
  return Upper(shown);
}

const WebDisk::File* WebDisk::Find(const std::string& name) const {
  std::optional<std::string> key = KeyOf(name);
  if (!key) return nullptr;
  auto it = files_.find(*key);
  return it == files_.end() ? nullptr : &it->second;
}

void WebDisk::AddReadOnlyFile(const std::string& name, std::vector<uint8_t> bytes) {
  if (std::optional<std::string> key = KeyOf(name))
    files_[*key] = File{ShownName(name), std::move(bytes), true};
}

std::optional<std::vector<uint8_t>> WebDisk::Contents(const std::string& name) const {
  const File* file = Find(name);
  if (!file) return std::nullopt;
  return file->bytes;
}

std::optional<std::string> WebDisk::FindFileAlong(const std::string& name) const {
  // Every directory of a search is the one directory there is.
  if (!Find(name)) return std::nullopt;
  return ExpandFileName(name);
}

std::optional<pc::Machine::DirEntry> WebDisk::FindFirst(const std::string& name) const {
  const File* file = Find(name);
  if (!file) return std::nullopt;
  pc::Machine::DirEntry entry;
  entry.name = Upper(file->name);
  return entry;
}

std::string WebDisk::ExpandFileName(const std::string& name) const {
  return "C:\\" + Upper(ShownName(name));
}

std::unique_ptr<pc::InputFile> WebDisk::OpenForReading(const std::string& path) const {
  const File* file = Find(path);
  if (!file) return nullptr;
  return std::make_unique<MemoryInput>(file->bytes);
}

uint16_t WebDisk::DosOpen(const std::string& name, pc::Machine::OpenMode mode, int16_t& handle) {
  using Mode = pc::Machine::OpenMode;
  std::optional<std::string> key = KeyOf(name);
  if (!key) return kDosPathNotFound;
  auto it = files_.find(*key);
  bool exists = it != files_.end();
  switch (mode) {
    case Mode::Read:
      if (!exists) return pc::Machine::kDosFileNotFound;
      break;
    case Mode::CreateNew:
      if (exists) return pc::Machine::kDosFileExists;
      files_[*key] = File{ShownName(name), {}, false};
      break;
    case Mode::Overwrite:
      if (exists && it->second.readOnly) return pc::Machine::kDosAccessDenied;
      files_[*key] = File{ShownName(name), {}, false};
      break;
    case Mode::Append:
      if (!exists) return pc::Machine::kDosFileNotFound;
      if (it->second.readOnly) return pc::Machine::kDosAccessDenied;
      break;
  }
  handle = nextHandle_++;
  handles_[handle] = {*key, mode != Mode::Read};
  if (mode != Mode::Read) closedSinceIdle_.erase(*key);
  return 0;
}

uint16_t WebDisk::DosWrite(int16_t handle, const uint8_t* data, uint16_t count) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return pc::Machine::kDosInvalidHandle;
  auto file = files_.find(it->second.key);
  if (!it->second.writing || file == files_.end()) return pc::Machine::kDosAccessDenied;
  file->second.bytes.insert(file->second.bytes.end(), data, data + count);
  return 0;
}

uint16_t WebDisk::DosClose(int16_t handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return pc::Machine::kDosInvalidHandle;
  // Only a file written through this handle is a download.
  if (it->second.writing && files_.count(it->second.key)) closedSinceIdle_.insert(it->second.key);
  handles_.erase(it);
  return 0;
}

uint16_t WebDisk::DosDelete(const std::string& name) {
  std::optional<std::string> key = KeyOf(name);
  if (!key) return kDosPathNotFound;
  auto it = files_.find(*key);
  if (it == files_.end()) return pc::Machine::kDosFileNotFound;
  if (it->second.readOnly) return pc::Machine::kDosAccessDenied;
  files_.erase(it);
  closedSinceIdle_.erase(*key);
  return 0;
}

bool WebDisk::FreeSpace(uint8_t drive, pc::Machine::DiskSpace& space) const {
  if (drive != 0 && drive != 3) return false;
  // The page's memory has room to spare: as much as DOS reports, about 2 GB.
  space.bytesPerSector = 512;
  space.sectorsPerCluster = 64;
  space.freeClusters = 0xFFFF;
  return true;
}

void WebDisk::DeliverDownloads() {
  for (const std::string& key : closedSinceIdle_) {
    auto it = files_.find(key);
    if (it != files_.end()) page_.Download(it->second.name, it->second.bytes);
  }
  closedSinceIdle_.clear();
}

}  // namespace quire::web
