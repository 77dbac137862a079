#pragma once
// The PC's disk made of host files. One model of names: a name on drive C:
// ("C:\QZSWAP1.$$$") is a file of the swap directory, which is the root of
// drive C:, the only drive; any other name is a host path as the user typed
// it, relative to the working directory ("~/" the home directory, code page
// 437 characters in UTF-8). Bytes are written exactly as given. A read-only
// file is one the DOS attribute says is (kept in an extended attribute where
// the file system allows) or one that nobody may write to.
#include <signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "pc/ports.h"

namespace quire::host {

class HostDisk : public pc::Disk {
 public:
  // `swapDirectory`: drive C:; `home`: HOME's value for a typed "~/" (empty:
  // the password database's); `dataDirectories`: XDG_DATA_DIRS's value.
  HostDisk(std::string swapDirectory, std::string home, std::string dataDirectories);
  // What was written through a link and closed whole takes its place; the rest
  // is dropped. The disk outlives the files open on it (the PC made on it).
  ~HostDisk() override;
  HostDisk(const HostDisk&) = delete;
  HostDisk& operator=(const HostDisk&) = delete;

  // The host path of a DOS name.
  std::string HostPath(const std::string& name) const;

  // `directories` split at ";" and ":", "." the working directory; names match
  // without regard to case inside each directory; the full path of the first match.
  std::optional<std::string> FindFileAlong(const std::string& name,
                                           const std::string& directories) const override;
  // Under the executable's installation prefix, along XDG_DATA_DIRS, and for
  // HELP.DOC at last the text carried inside (host/reader_data.h).
  std::optional<std::string> FindOwnFile(const std::string& name) const override;
  // The full path when it fits; else the bare name of a file in the working
  // directory, or a short name under a handle on the file's directory.
  std::optional<std::string> FittingName(const std::string& path, std::size_t room) override;
  // The full path a fitting name stands for; any other name as it is.
  std::string PathOf(const std::string& name) const { return fittingNames_.PathOf(name); }
  std::string ExpandFileName(const std::string& name) const override;
  // Names matched without regard to case, from the working directory; a link is the link.
  std::optional<pc::DirEntry> FindFirst(const std::string& name) const override;
  // Programs are regular files this process may start: an entry of the name
  // that cannot run (a directory, a file without execute permission) is passed
  // over, in the working directory and along the path.
  bool HasProgramEntry(const std::string& name) const override;
  std::optional<std::string> FindProgramAlong(const std::string& name,
                                              const std::string& directories) const override;
  bool NamesHaveCase() const override { return true; }

  // A FIFO or device is opened without waiting, or refused when it would
  // wait. A new file is created exclusively (never through a link, never over
  // a file that appeared meanwhile), and one with the hidden or system
  // attribute (a swap file) is its owner's alone. An existing file
  // overwritten through a symbolic link is written beside the link's target
  // and takes its place once closed whole, at the next idle point, unless
  // the name was deleted first; so the target is never left half written.
  uint16_t Open(const std::string& name, pc::OpenMode mode, uint8_t attributes,
                std::unique_ptr<pc::DiskFile>& file) override;
  // unlink removes a link itself, never what it points to.
  uint16_t Delete(const std::string& name) override;
  uint16_t SetAttributes(const std::string& name, uint8_t attributes) override;

  std::string GetDir(uint8_t drive) const override;
  uint16_t ChDir(const std::string& path) override;
  // The swap directory's free space, in clusters of 32 KB as 16 bits count them.
  bool FreeSpace(uint8_t drive, pc::DiskSpace& space) const override;
  void Settle() override;

 private:
  class File;
  struct Replacement {
    int id = -1;            // the open file's descriptor
    std::string name;       // as opened: the link
    std::string target;     // the file the link names
    std::string temporary;  // the new file beside it
    bool failed = false;
    bool closed = false;
  };
  int OpenReplacement(const std::string& name);
  // The file with descriptor `id` is closed: whole (and to take its place) or not.
  void Closed(int id, bool whole);
  void Failed(int id);

  std::string swapDirectory_, home_, dataDirectories_;
  FittingNames fittingNames_;
  std::vector<Replacement> replacements_;
};

// A host errno as the nearest DOS error code.
uint16_t DosErrorOf(int error);

// Holds SIGPIPE back while it lives and takes a SIGPIPE raised meanwhile, so
// that a pipe or socket whose reader went away is a failed write and not the
// end of the program.
class SigPipeHeld {
 public:
  SigPipeHeld();
  ~SigPipeHeld();
  SigPipeHeld(const SigPipeHeld&) = delete;
  SigPipeHeld& operator=(const SigPipeHeld&) = delete;

 private:
  sigset_t previous_{};  // the caller's signal mask
  bool alreadyPending_ = false;
};

// Writes all of `data` to `fd`, across short writes and interruptions, without
// letting a vanished reader of a pipe end the program; the errno, 0 when all
// went. `written`, when given, gets the bytes that went.
int WriteAll(int fd, const uint8_t* data, std::size_t count, std::size_t* written = nullptr);

}  // namespace quire::host
