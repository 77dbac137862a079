#pragma once
// The reader's own state files on the host: a directory of their own under
// the user's state directory, files written whole (beside, then renamed over)
// and readable by their owner only, and reads that give up at once on
// anything but a small regular file.
#include <optional>
#include <string>

namespace quire::host {

// $XDG_STATE_HOME/quire when that is an absolute path, else
// $HOME/.local/state/quire; empty when neither is known.
std::string StateDirectory(const char* xdgStateHome, const char* home);

// The file `name` (a plain file name) of `directory`; nothing when it is
// missing, not a regular file, larger than a state file can be, or unreadable.
// Never waits: a FIFO or a device in its place is passed over.
std::optional<std::string> ReadStateFile(const std::string& directory, const std::string& name);

// Replaces the file with `contents` in one step, creating the directory
// (owner-only) when it is missing; false when any step failed, in which case
// the file is as it was and nothing is left behind.
bool WriteStateFile(const std::string& directory, const std::string& name,
                    const std::string& contents);

}  // namespace quire::host
