/*
 * Heading levels alone decide the section depth and the title, while anchors depend on the
 * headings added before them, so one AnchorNames must take a document's headings in order.
 */
#include "bind/markdown_outline.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "publication/layout.h"

namespace quire::bind {

int InferSectionLevels(const std::vector<int>& levels) {
  std::array<std::size_t, 7> count{};
  for (int level : levels)
    if (level >= 1 && level <= 6) ++count[static_cast<std::size_t>(level)];
  std::vector<int> present;
  for (int level = 1; level <= 6; ++level)
    if (count[static_cast<std::size_t>(level)] > 0) present.push_back(level);
  if (present.empty()) return 0;
  if (present.size() == 1) return present[0];
  std::size_t highest = count[static_cast<std::size_t>(present[0])];
  std::size_t both = highest + count[static_cast<std::size_t>(present[1])];
  // A lone highest heading is likely to be the title and would give just one section, so the
  // second level is then kept even past the menu's limit.
  if (both > publication::kMaxMenuEntries && highest >= 2) return present[0];
  return present[1];
}

int TitleHeadingIndex(const std::vector<int>& levels) {
  if (levels.empty()) return -1;
  int first = levels[0];
  // Levels 1, 2, 2 give 0; 2, 3, 2 and 2, 1 give -1.
  for (std::size_t i = 1; i < levels.size(); ++i)
    if (levels[i] <= first) return -1;
  return 0;
}

std::string AnchorNames::Add(std::string_view headingText) {
  std::string anchor;
  for (char c : headingText) {
    auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are kept so that UTF-8 letters survive.
    if (u >= 0x80 || std::isalnum(u) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  std::string unique = anchor;
  while (seen_.count(unique)) unique = anchor + "-" + std::to_string(++seen_[anchor]);
  // Suffixed names are recorded too: after "a", "a", a heading "a-1" becomes "a-1-1".
  seen_[unique] = 0;
  return unique;
}

std::string FragmentAnchor(std::string_view fragment) {
  std::string out;
  for (std::size_t i = 0; i < fragment.size(); ++i) {
    // A malformed or cut-off escape is copied as it stands, so stoi sees two hex digits only.
    if (fragment[i] == '%' && i + 2 < fragment.size() &&
        std::isxdigit(static_cast<unsigned char>(fragment[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(fragment[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(fragment.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += fragment[i];
    }
  }
  return out;
}

}  // namespace quire::bind
