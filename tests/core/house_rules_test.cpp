// The reader's subsystems reach the host only through the machine: no file
// outside src/host/, the binder (a host tool) and the quire main may include a
// host header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(HouseRules, OnlyHostCodeIncludesHostHeaders) {
  const fs::path src = fs::path(QUIRE_SOURCE_DIR) / "src";
  const std::regex hostHeader(
      R"(^\s*#\s*include\s*[<"](n?curses[w]?\.h|ncursesw/.*|curses\.h|term\.h|termios\.h|unistd\.h|fcntl\.h|signal\.h|poll\.h|sys/.*|cups/.*|dirent\.h|pwd\.h|langinfo\.h)[>"])");
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), src);
    const std::string top = rel.begin()->string();
    if (top == "host" || top == "bind" || rel == "quire_main.cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      EXPECT_FALSE(std::regex_search(line, hostHeader)) << rel.string() << ":" << number << ": " << line;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no sources found under " << src;
}

}  // namespace
