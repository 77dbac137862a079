#include "host/file_names.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "host/cp437.h"

namespace quire::host {

std::string HostFileName(const std::string& typed, const std::string& home) {
  std::string name;
  std::size_t from = 0;
  if (!home.empty() && typed.size() >= 2 && typed[0] == '~' && typed[1] == '/') {
    name = home;
    if (name.back() == '/') name.pop_back();
    from = 1;  // the "/" after "~" stays
  }
  for (std::size_t i = from; i < typed.size(); ++i) {
    auto byte = static_cast<uint8_t>(typed[i]);
    if (byte < 0x80) {
      name += typed[i];
    } else {
      AppendUtf8(name, kCp437[byte]);
    }
  }
  return name;
}

std::string HomeDirectory(const char* home) {
  if (home != nullptr && *home != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return {};
  return found->pw_dir;
}

}  // namespace quire::host
