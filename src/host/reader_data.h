#pragma once
// Where the reader finds its own data files when the user's directories hold
// none: under the prefix its executable is installed in (PREFIX/share/quire),
// in the directories of XDG_DATA_DIRS, and last the help text it carries
// inside itself (books/HELP.DOC, built in at build time), so that any book,
// copied anywhere, shows help.
#include <string>
#include <string_view>
#include <vector>

namespace quire::host {

// The directories searched, in order: the "share/quire" beside the directory
// of `executable` (its installation prefix), then "quire" in each absolute
// entry of `xdgDataDirs` (":"-separated; unset or empty: /usr/local/share and
// /usr/share, as the XDG base directories say).
std::vector<std::string> DataDirectories(const std::string& executable, const char* xdgDataDirs);

// The running executable's path ("" when the system does not tell).
std::string OwnExecutable();

// The name that stands for the help text carried inside: not a path any
// search gives (those are absolute or bare names), opened from memory.
inline constexpr std::string_view kBuiltInHelpName = "(built in)/HELP.DOC";
std::string_view BuiltInHelpText();

}  // namespace quire::host
