#pragma once
// The runtime's environment look-up and file search on the host, apart from
// the machine so that tests give them their own environment and directories.
#include <optional>
#include <string>
#include <vector>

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

// `name` made absolute from `workingDirectory`, "." and ".." resolved by the
// letters of the path alone (links are not followed).
std::string ExpandPath(const std::string& name, const std::string& workingDirectory);

// The existing file or directory that `name` names when every part of it is
// matched without regard to case (an exact match first), from
// `workingDirectory` for a relative name; its path as the host spells it.
std::optional<std::string> ResolvePath(const std::string& name,
                                       const std::string& workingDirectory);

// A program's command tail split into its arguments: at runs of blanks, with
// double quotes grouping (the quotes themselves dropped).
std::vector<std::string> SplitCommandTail(const std::string& tail);

// QUIRE_EMS_PAGES: a number of pages from 0 (no EMS driver) to 32767; nothing
// for a value that is not one. Unset or empty: the default.
inline constexpr uint16_t kDefaultEmsPages = 2048;
std::optional<uint16_t> EmsPages(const char* value);

// Where drive C:, the swap directory, lies: QUIRE_SWAP_DIR, else TMPDIR, else /tmp.
std::string SwapDirectory();

// The process's working directory ("." if it cannot be read).
std::string WorkingDirectory();

}  // namespace quire::host
