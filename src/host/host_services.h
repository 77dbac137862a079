#pragma once
// The runtime's environment look-up and file search on the host, apart from
// the machine so that tests give them their own environment and directories.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quire::host {

// `name` in `environment` (NAME=value strings, null-terminated): the exact
// name first, then one that differs only in case.
std::optional<std::string> LookUpEnvironment(const std::string& name, char* const* environment);

// What a look-up takes: any file (a search: any regular file), or only a
// program this process may start (a regular file with execute permission).
enum class Seek : uint8_t { Any, Program };

// `name` in each directory of `directories` (split at ";" and ":"; "." and
// relative entries taken from `workingDirectory`), names matched without
// regard to case; the full path of the first regular file found (for
// Seek::Program the first program: an entry of the name that cannot run is
// passed over and the search goes on).
std::optional<std::string> SearchDirectories(const std::string& name,
                                             const std::string& directories,
                                             const std::string& workingDirectory,
                                             Seek seek = Seek::Any);

// `name` made absolute from `workingDirectory`, "." and ".." resolved by the
// letters of the path alone (links are not followed).
std::string ExpandPath(const std::string& name, const std::string& workingDirectory);

// The existing file or directory that `name` names when every part of it is
// matched without regard to case (an exact match first), from
// `workingDirectory` for a relative name; its path as the host spells it.
// For Seek::Program only a program counts at the end, so that a directory or
// a file that cannot run, whose name matches as well, does not hide it.
std::optional<std::string> ResolvePath(const std::string& name, const std::string& workingDirectory,
                                       Seek seek = Seek::Any);

// A program's command tail split into its arguments: at runs of blanks, with
// double quotes grouping (the quotes themselves dropped).
std::vector<std::string> SplitCommandTail(const std::string& tail);

// QUIRE_EMS_PAGES: a number of pages from 0 (no EMS driver) to 32767; nothing
// for a value that is not one. Unset or empty: the default.
inline constexpr uint16_t kDefaultEmsPages = 2048;
std::optional<uint16_t> EmsPages(const char* value);

// Where drive C:, the swap directory, lies: QUIRE_SWAP_DIR's value `swapDir`,
// else TMPDIR's `tmpDir`, else /tmp (unset or empty values are passed over).
std::string SwapDirectory(const char* swapDir, const char* tmpDir);
// The process's working directory ("." if it cannot be read).
std::string WorkingDirectory();

// Names that fit a PC-sized field for files whose full paths do not: a file in
// the working directory by its bare name, any other by its name under an open
// handle on its directory (/dev/fd/N/NAME, which the kernel resolves to that
// directory for as long as the handle lives), or, when even that is too long,
// by an open handle on the file itself (/dev/fd/N).
class FittingNames {
 public:
  FittingNames() = default;
  ~FittingNames();
  FittingNames(const FittingNames&) = delete;
  FittingNames& operator=(const FittingNames&) = delete;

  // A name of at most `room` characters that opens the file at the full path
  // `path`: the path itself when it fits; nullopt when nothing fits. The same
  // path gets the same name again.
  std::optional<std::string> For(const std::string& path, std::size_t room,
                                 const std::string& workingDirectory);
  // The full path that a name given by For stands for; any other name as it is.
  std::string PathOf(const std::string& name) const;

 private:
  std::optional<std::string> Alias(const std::string& path, std::size_t room, int handle,
                                   const std::string& alias);
  std::vector<int> handles_;
  struct Named {
    std::string path, alias;  // a full path and its name under a handle
  };
  std::vector<Named> aliases_;
};

}  // namespace quire::host
