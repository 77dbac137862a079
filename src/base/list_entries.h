#pragma once
// The one way a list of directories (PATH, XDG_DATA_DIRS, the PC's ";"
// lists) is taken apart: at every separator, empty entries included, for
// each list's own rules to judge.
#include <string>
#include <string_view>
#include <vector>

namespace quire {

inline std::vector<std::string> ListEntries(std::string_view list, std::string_view separators) {
  std::vector<std::string> entries;
  for (std::size_t start = 0;;) {
    const std::size_t end = list.find_first_of(separators, start);
    entries.emplace_back(list.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return entries;
    start = end + 1;
  }
}

}  // namespace quire
