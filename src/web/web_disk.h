#pragma once
// The web machine's disk: drive C: with one directory, its root, in the
// page's memory. It holds the files the page came with (HELP.DOC) read-only,
// and the files the reader writes for as long as the page is open. A file
// written and closed is handed to the browser as a download, byte for byte,
// at the next idle point, unless the reader deleted it again meanwhile (a
// send to file stopped with Esc).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pc/ports.h"
#include "web/page.h"

namespace quire::web {

class WebDisk : public pc::Disk {
 public:
  explicit WebDisk(Page& page) : page_(page) {}

  // A file the page came with; the reader may read it but not change it.
  void AddReadOnlyFile(const std::string& name, std::vector<uint8_t> bytes);
  // The contents of a file of the disk, by any name the reader may use for it.
  std::optional<std::vector<uint8_t>> Contents(const std::string& name) const;

  // Every directory of a search is the one directory there is.
  std::optional<std::string> FindFileAlong(const std::string& name,
                                           const std::string& directories) const override;
  std::optional<pc::DirEntry> FindFirst(const std::string& name) const override;
  std::string ExpandFileName(const std::string& name) const override;
  uint16_t Open(const std::string& name, pc::OpenMode mode, uint8_t attributes,
                std::unique_ptr<pc::DiskFile>& file) override;
  uint16_t Delete(const std::string& name) override;
  bool FreeSpace(uint8_t drive, pc::DiskSpace& space) const override;
  // Hands the files closed since the last time to the browser.
  void Settle() override;

 private:
  class OpenFile;
  struct File {
    std::string name;  // as the reader first named it, for the download
    std::vector<uint8_t> bytes;
    bool readOnly = false;
  };
  // The file's key: its name without drive and directories, in capitals;
  // nothing for what DOS takes for no file name.
  static std::optional<std::string> KeyOf(const std::string& name);
  static std::string ShownName(const std::string& name);
  const File* Find(const std::string& name) const;

  Page& page_;
  std::map<std::string, File> files_;
  std::set<std::string> closedSinceIdle_;
};

}  // namespace quire::web
