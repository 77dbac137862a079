#pragma once
// The runtime's environment look-up and file search on the host, apart from
// the machine so that tests give them their own environment and directories.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace quire::host {

// `name` in `environment` (NAME=value strings, null-terminated): the exact
// name first, then one that differs only in case.
std::optional<std::string> LookUpEnvironment(const std::string& name, char* const* environment);

// `name` in each directory of `directories` (split at ";" and ":"; "." and
// relative entries taken from `workingDirectory`), names matched without
// regard to case; the full path of the first regular file found.
std::optional<std::string> SearchDirectories(const std::string& name,
                                             const std::string& directories,
                                             const std::string& workingDirectory);

// A regular file opened for reading; null when it cannot be opened or is no
// regular file (a FIFO or a device would block or never end).
std::unique_ptr<pc::InputFile> OpenForReading(const std::string& path);

// The process's working directory ("." if it cannot be read).
std::string WorkingDirectory();

// Names that fit a PC-sized field for files whose full paths do not: a file in
// the working directory by its bare name, any other by its name under an open
// handle on its directory (/dev/fd/N/NAME, which the kernel resolves to that
// directory for as long as the handle lives).
class FittingNames {
 public:
  FittingNames() = default;
  ~FittingNames();
  FittingNames(const FittingNames&) = delete;
  FittingNames& operator=(const FittingNames&) = delete;

  // A name of at most `room` characters that opens the file at the full path
  // `path`: the path itself when it fits; nullopt when nothing fits.
  std::optional<std::string> For(const std::string& path, std::size_t room,
                                 const std::string& workingDirectory);

 private:
  std::vector<int> handles_;
};

}  // namespace quire::host
