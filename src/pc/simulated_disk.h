#pragma once
// The simulated machine's disk, as DOS keeps it: drives with a current
// directory each, files by full path with their attributes and dates, free
// space per drive, names matched without regard to case. Each fault a test
// needs is a fact about one file or drive, kept once: a read-only file (its
// attribute), a file that cannot be read, one whose reads fail part way, a
// drive that is missing, full, or a floppy.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/ports.h"

namespace quire::pc {

class SimulatedDisk : public Disk {
 public:
  // `today` dates the files the disk creates; it is the caller's, and may change.
  explicit SimulatedDisk(const Date* today = nullptr);

  // --- What a test puts on the disk ----------------------------------------
  // A file by full path, such as "C:\\BOOKS\\HELP.DOC" (its spelling is kept
  // for searches and directory entries).
  void AddFile(const std::string& path, const std::string& contents);
  // The current directory that "." stands for; its drive becomes the current drive.
  void SetCurrentDirectory(const std::string& directory) { currentDirectory_ = directory; }
  struct Drive {
    bool present = true;
    uint8_t media = 0xF8;  // F8h fixed disk, F0h or F9h a floppy
    uint32_t freeBytes = 0x1000000;
  };
  // Drive C: is a fixed disk with 16 MB free unless a test says otherwise.
  void SetDrive(char letter, Drive drive);
  // The room left on drive C:; a write that would go past it writes what fits.
  void SetFreeDiskSpace(std::size_t freeBytes);
  void SetReadOnly(const std::string& path);
  // A file that exists but cannot be opened for reading.
  void SetUnreadable(const std::string& path);
  // Reads of the file fail once `bytes` of it were read.
  void FailReadsAfter(const std::string& path, std::size_t bytes);
  void SetFileDate(const std::string& path, uint16_t date, uint16_t time = 0);

  // --- What the test finds on it -------------------------------------------
  // Names are resolved against the current directory.
  std::optional<std::string> File(const std::string& path) const;
  bool FileExists(const std::string& path) const { return File(path).has_value(); }
  std::optional<uint8_t> AttributesOf(const std::string& path) const;
  // Files open, and those of them opened for reading.
  int OpenFiles() const { return openFiles_; }
  int OpenInputFiles() const { return openInputFiles_; }
  // Sizes of the writes handed to the disk, in order.
  const std::vector<uint16_t>& WriteSizes() const { return writeSizes_; }

  // --- The disk port -------------------------------------------------------
  // `directories` are separated by ";"; "." is the name as written.
  std::optional<std::string> FindFileAlong(const std::string& name,
                                           const std::string& directories) const override;
  std::string ExpandFileName(const std::string& name) const override;
  std::optional<DirEntry> FindFirst(const std::string& name) const override;
  uint16_t Open(const std::string& name, OpenMode mode, uint8_t attributes,
                std::unique_ptr<DiskFile>& file) override;
  uint16_t Delete(const std::string& name) override;
  uint16_t SetAttributes(const std::string& name, uint8_t attributes) override;
  uint8_t CurrentDrive() const override;
  void SetCurrentDrive(uint8_t drive) override;
  std::string GetDir(uint8_t drive) const override;
  uint16_t ChDir(const std::string& path) override;
  uint8_t MediaDescriptor() const override;
  bool FreeSpace(uint8_t drive, DiskSpace& space) const override;

 private:
  class OpenFile;
  struct Entry {
    std::string path;  // as the test or the reader first wrote it
    std::string contents;
    uint8_t attributes = 0;
    uint16_t date = 0, time = 0;
    bool unreadable = false;
    std::size_t readLimit = SIZE_MAX;
  };
  static std::string Upper(std::string s);
  // The entry of a name, by its expanded full path; null when there is none.
  Entry* Find(const std::string& name);
  const Entry* Find(const std::string& name) const;
  // The drive a name lies on.
  Drive* DriveOf(const std::string& name);

  const Date* today_;
  std::map<std::string, Entry> files_;  // by expanded full path in capitals
  std::map<char, Drive> drives_ = {{'C', Drive{}}};
  std::string currentDirectory_ = "C:\\";
  std::map<char, std::string> driveDirectories_;  // of the drives not current
  int openFiles_ = 0, openInputFiles_ = 0;
  std::vector<uint16_t> writeSizes_;
};

}  // namespace quire::pc
