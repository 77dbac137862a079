// House rules that the layout keeps. The reader's subsystems reach the host
// only through the machine: no file outside src/host/, the binder (a host
// tool) and the terminal reader's start may include a host header. And each
// folder of src/ stands above everything it includes: an include that runs
// back up the layers fails, but for the Reader's gathering of every
// subsystem's state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& Sources() {
  static const fs::path src = fs::path(QUIRE_SOURCE_DIR) / "src";
  return src;
}

// Every line of every file under src/, with the file's path relative to src/.
template <typename Visit>
int ForEachLine(Visit visit) {
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Sources())) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), Sources());
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) visit(rel, number, line);
    ++files;
  }
  return files;
}

TEST(HouseRules, OnlyHostCodeIncludesHostHeaders) {
  const std::regex hostHeader(
      R"(^\s*#\s*include\s*[<"](n?curses[w]?\.h|ncursesw/.*|curses\.h|term\.h|termios\.h|unistd\.h|fcntl\.h|signal\.h|poll\.h|sys/.*|cups/.*|dirent\.h|pwd\.h|langinfo\.h)[>"])");
  const int checked = ForEachLine([&](const fs::path& rel, int number, const std::string& line) {
    const std::string top = rel.begin()->string();
    if (top == "host" || top == "bind" || top == "start") return;
    EXPECT_FALSE(std::regex_search(line, hostHeader))
        << rel.string() << ":" << number << ": " << line;
  });
  EXPECT_GT(checked, 0) << "no sources found under " << Sources();
}

// The layers from the bottom up. A folder may include its own files and those
// of the layers below it; folders of one layer stand side by side and include
// none of each other's.
const std::map<std::string, int>& Layers() {
  static const std::map<std::string, int> layers = {
      // Vocabulary: the fixed-capacity strings, the program's end, code page 437.
      {"base", 0},
      {"unicode", 0},
      // The PC the reader runs on, and the publication's bytes.
      {"pc", 1},
      {"publication", 1},
      // The Reader: every subsystem's state in one object.
      {"core", 2},
      // The reader's subsystems, each above those it calls.
      {"screen", 3},
      {"viewer", 4},
      {"output", 5},
      {"menus", 6},
      {"search", 7},
      {"launcher", 8},
      // The reader's start-up and key loop, above every subsystem.
      {"app", 9},
      // The hosts and the host tool: the terminal, the web page, the binder.
      {"host", 10},
      {"web", 10},
      {"bind", 10},
      // The terminal reader's start, on its host.
      {"start", 11},
  };
  return layers;
}

// The one gathering that runs back up: the Reader includes each subsystem's state.
bool GathersState(const fs::path& rel, const std::string& included) {
  return rel == "core/reader.h" &&
         std::regex_match(included, std::regex(R"([a-z]+/[a-z_]+_state\.h)"));
}

TEST(HouseRules, EveryIncludeRunsDownTheLayers) {
  const std::regex include(R"re(^\s*#\s*include\s*"([a-z_]+)/([^"]+)")re");
  const int checked = ForEachLine([&](const fs::path& rel, int number, const std::string& line) {
    std::smatch m;
    if (!std::regex_search(line, m, include)) return;
    const std::string from = rel.begin()->string(), to = m[1].str();
    const std::string where = rel.string() + ":" + std::to_string(number) + ": " + line;
    auto fromLayer = Layers().find(from), toLayer = Layers().find(to);
    ASSERT_NE(fromLayer, Layers().end()) << "src/" << from << "/ has no layer: " << where;
    ASSERT_NE(toLayer, Layers().end()) << "src/" << to << "/ has no layer: " << where;
    if (from == to || GathersState(rel, to + "/" + m[2].str())) return;
    EXPECT_LT(toLayer->second, fromLayer->second) << "an include up the layers: " << where;
  });
  EXPECT_GT(checked, 0) << "no sources found under " << Sources();
}

}  // namespace
