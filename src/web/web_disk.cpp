/*
 * Keeps the web machine's files in one map, from a capitalised key to the name, the bytes and a
 * read-only flag, and gives out handles that look their file up there again on each read and
 * write. Names go through KeyOf first, so "C:\DOCS\help.doc" and "HELP.DOC" reach the same entry.
 * Closing a handle opened for writing notes its key in closedSinceIdle_; opening the file for
 * writing again or deleting it takes the key out. Settle turns the keys still noted into downloads
 * and empties the set.
 */
#include "web/web_disk.h"

#include <algorithm>
#include <cstring>

namespace quire::web {

namespace {

// Changes a to z only; bytes from 80h up pass as they are, so two names that differ in the case of
// an accented letter are two files.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// A file of the page's memory open through a handle; one written through it
// is a download once it is closed.
class WebDisk::OpenFile : public pc::DiskFile {
 public:
  OpenFile(WebDisk& disk, std::string key, bool writing, std::size_t position)
      : disk_(disk), key_(std::move(key)), writing_(writing), at_(position) {}

  uint16_t Read(uint8_t* data, uint16_t count, uint16_t& done) override {
    done = 0;
    auto file = disk_.files_.find(key_);
    // The file can be deleted while a handle to it is open; the handle then refuses instead of
    // touching freed bytes.
    if (file == disk_.files_.end()) return pc::kDosAccessDenied;
    const std::vector<uint8_t>& bytes = file->second.bytes;
    // Reads what is left at most: with 10 bytes, at_ 8 and count 512, n is 2. At the end of the
    // file the read succeeds with done 0.
    std::size_t n = at_ >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - at_);
    std::memcpy(data, bytes.data() + at_, n);
    at_ += n;
    done = static_cast<uint16_t>(n);
    return 0;
  }

  uint16_t Write(const uint8_t* data, uint16_t count, uint16_t& done) override {
    done = 0;
    auto file = disk_.files_.find(key_);
    if (!writing_ || file == disk_.files_.end()) return pc::kDosAccessDenied;
    std::vector<uint8_t>& bytes = file->second.bytes;
    // Grows the file just as far as the write reaches, never shrinks it. After a seek past the end
    // the gap is filled with zeros: 10 bytes, at_ 20 and count 4 make 24 bytes, with 10 to 19
    // zero.
    if (bytes.size() < at_ + count) bytes.resize(at_ + count);
    std::memcpy(bytes.data() + at_, data, count);
    at_ += count;
    done = count;
    return 0;
  }

  uint16_t Seek(uint32_t position) override {
    at_ = position;
    return 0;
  }

  uint16_t Close() override {
    // A file deleted before its handle is closed is not noted, so it gives no download.
    if (writing_ && disk_.files_.count(key_)) disk_.closedSinceIdle_.insert(key_);
    return 0;
  }

 private:
  // The handle refers to the disk that opened it and must not outlive it.
  WebDisk& disk_;
  // Held as a key, not as a pointer to the file, so that a delete or a new file of the same name
  // leaves nothing dangling here.
  std::string key_;
  bool writing_;
  std::size_t at_;
};

// "C:NOTES.TXT" gives "NOTES.TXT"; a name that ends in a separator gives an empty string, which
// KeyOf refuses.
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

// Replaces a file that has the same key; a name that gives no key is passed over without a word.
void WebDisk::AddReadOnlyFile(const std::string& name, std::vector<uint8_t> bytes) {
  if (std::optional<std::string> key = KeyOf(name))
    files_[*key] = File{ShownName(name), std::move(bytes), true};
}

std::optional<std::vector<uint8_t>> WebDisk::Contents(const std::string& name) const {
  const File* file = Find(name);
  if (!file) return std::nullopt;
  return file->bytes;
}

std::optional<std::string> WebDisk::FindFileAlong(const std::string& name,
                                                  const std::string& /*directories*/) const {
  if (!Find(name)) return std::nullopt;
  return ExpandFileName(name);
}

std::optional<pc::DirEntry> WebDisk::FindFirst(const std::string& name) const {
  const File* file = Find(name);
  if (!file) return std::nullopt;
  pc::DirEntry entry;
  entry.name = Upper(file->name);
  return entry;
}

// Works on the text alone and does not ask whether the file exists: "docs\help.doc" becomes
// "C:\HELP.DOC".
std::string WebDisk::ExpandFileName(const std::string& name) const {
  return "C:\\" + Upper(ShownName(name));
}

uint16_t WebDisk::Open(const std::string& name, pc::OpenMode mode, uint8_t /*attributes*/,
                       std::unique_ptr<pc::DiskFile>& handle) {
  using Mode = pc::OpenMode;
  std::optional<std::string> key = KeyOf(name);
  if (!key) return pc::kDosPathNotFound;
  auto it = files_.find(*key);
  const bool exists = it != files_.end();
  const bool readOnly = exists && it->second.readOnly;
  std::size_t position = 0;
  switch (mode) {
    case Mode::Read:
    case Mode::ReadWrite:
      if (!exists) return pc::kDosFileNotFound;
      if (mode == Mode::ReadWrite && readOnly) return pc::kDosAccessDenied;
      break;
    case Mode::CreateNew:
    case Mode::Overwrite:
      if (exists && mode == Mode::CreateNew) return pc::kDosFileExists;
      if (readOnly) return pc::kDosAccessDenied;
      // Overwrite drops the old bytes at once and takes the name as spelled in this call; nothing
      // of the old file comes back if the writing stops.
      files_[*key] = File{ShownName(name), {}, false};
      break;
    case Mode::Append:
      if (!exists) return pc::kDosFileNotFound;
      if (readOnly) return pc::kDosAccessDenied;
      // The start is fixed here, when the file is opened; the other modes start at 0.
      position = it->second.bytes.size();
      break;
  }
  const bool writing = mode != Mode::Read;
  // A file being written again must not be downloaded half done at the next Settle; Close notes it
  // anew.
  if (writing) closedSinceIdle_.erase(*key);
  handle = std::make_unique<OpenFile>(*this, *key, writing, position);
  return 0;
}

uint16_t WebDisk::Delete(const std::string& name) {
  std::optional<std::string> key = KeyOf(name);
  if (!key) return pc::kDosPathNotFound;
  auto it = files_.find(*key);
  if (it == files_.end()) return pc::kDosFileNotFound;
  if (it->second.readOnly) return pc::kDosAccessDenied;
  files_.erase(it);
  closedSinceIdle_.erase(*key);
  return 0;
}

bool WebDisk::FreeSpace(uint8_t drive, pc::DiskSpace& space) const {
  // 0 is DOS's default drive and 3 is C:, here the same disk.
  if (drive != 0 && drive != 3) return false;
  // The page's memory has room to spare: as much as DOS reports, about 2 GB.
  space.bytesPerSector = 512;
  // 64 sectors of 512 bytes make a cluster of 32,768 bytes; 65,535 of them are 2,147,450,880
  // bytes.
  space.sectorsPerCluster = 64;
  space.freeClusters = 0xFFFF;
  return true;
}

void WebDisk::Settle() {
  // The set holds a key once, so a file written and closed twice between two idle points is one
  // download, with its latest bytes.
  for (const std::string& key : closedSinceIdle_) {
    auto it = files_.find(key);
    if (it != files_.end()) page_.Download(it->second.name, it->second.bytes);
  }
  closedSinceIdle_.clear();
}

}  // namespace quire::web
