/*
 * Turns the executable's path and a directory list into an ordered list of places to search, by
 * text alone: no directory is checked for existence.
 */
#include "host/reader_data.h"

#include <limits.h>
#include <unistd.h>

#include "base/list_entries.h"

namespace quire::host {

namespace {

// The directory part of `path`: "" for a bare name, "/" for a name in the root.
std::string Parent(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> DataDirectories(const std::string& executable, const char* xdgDataDirs) {
  std::vector<std::string> directories;
  // Two steps up drop the file name and its directory: /usr/bin/quire gives /usr, hence
  // /usr/share/quire; a bare name gives "" and adds nothing.
  std::string prefix = Parent(Parent(executable));
  if (!prefix.empty()) directories.push_back((prefix == "/" ? "" : prefix) + "/share/quire");
  std::string list =
      xdgDataDirs != nullptr && *xdgDataDirs != '\0' ? xdgDataDirs : "/usr/local/share:/usr/share";
  for (std::string entry : ListEntries(list, ":")) {
    // Relative entries are to be ignored.
    if (entry.empty() || entry.front() != '/') continue;
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    // The root becomes "" here so that the result is /quire, not //quire.
    directories.push_back((entry == "/" ? "" : entry) + "/quire");
  }
  return directories;
}

std::string OwnExecutable() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace quire::host
