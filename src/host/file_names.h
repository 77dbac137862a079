#pragma once
// How a file name typed at the reader names a host file. The reader's text is
// code page 437; the host's names are UTF-8, as the terminal showed what was
// typed. "~/" at the start is the user's home directory, as in a shell.
#include <string>

namespace quire::host {

// `typed` as a host path: "~/" at its start replaced by `home` (when `home` is
// not empty), each byte above 127 written as its code page 437 character in
// UTF-8, and every other byte as it is.
std::string HostFileName(const std::string& typed, const std::string& home);

// The user's home directory: HOME's value `home` when it is set and not
// empty, else the password database's; empty when neither knows one.
std::string HomeDirectory(const char* home);

}  // namespace quire::host
