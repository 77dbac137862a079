// Programs as child processes: the command tail split into arguments, names
// resolved without regard to case, and the DOS codes of a start that fails.
#include "host/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_services.h"

namespace quire::host {
namespace {

namespace fs = std::filesystem;

TEST(CommandTail, SplitAtRunsOfBlanksWithQuotesGrouping) {
  struct Case {
    const char* tail;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"one", {"one"}},
      {"one  two\tthree ", {"one", "two", "three"}},
      {"\"two words\" after", {"two words", "after"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\" empty", {"", "empty"}},
      {"\"unclosed quote", {"unclosed quote"}},
      {"no;shell|here $HOME `x`", {"no;shell|here", "$HOME", "`x`"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandTail(c.tail), c.args) << c.tail;
}

TEST(Paths, ExpandByTheLettersAlone) {
  EXPECT_EQ(ExpandPath("tool", "/work/dir"), "/work/dir/tool");
  EXPECT_EQ(ExpandPath("../bin/./tool", "/work/dir"), "/work/bin/tool");
  EXPECT_EQ(ExpandPath("/a/b/../../../c", "/work"), "/c");
  EXPECT_EQ(ExpandPath(".", "/work"), "/work");
}

class ChildProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quire-child-" + std::to_string(getpid()));
    fs::create_directories(root_ / "Bin");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string File(const std::string& name, const std::string& contents, fs::perms perms) {
    fs::path path = root_ / "Bin" / name;
    std::ofstream(path) << contents;
    fs::permissions(path, perms);
    return path.string();
  }
  fs::path root_;
};

TEST_F(ChildProcess, NamesResolveWithoutRegardToCase) {
  std::string real = File("Mixed-Tool", "#!/bin/sh\n", fs::perms::owner_all);
  EXPECT_EQ(ResolvePath((root_ / "BIN" / "MIXED-TOOL").string(), "/"), real);
  EXPECT_EQ(ResolvePath("bin/mixed-tool", root_.string()), real);
  EXPECT_EQ(ResolvePath("BIN/NO-SUCH", root_.string()), std::nullopt);
  // A directory part must be a directory.
  EXPECT_EQ(ResolvePath("BIN/MIXED-TOOL/X", root_.string()), std::nullopt);
}

TEST_F(ChildProcess, TheStartGivesTheDosCodes) {
  std::string ran = (root_ / "ran").string();
  std::string tool =
      File("tool", "#!/bin/sh\necho \"$@\" >" + ran + "\nexit 7\n", fs::perms::owner_all);
  std::string text = File("text", "just words\n", fs::perms::owner_all);
  std::string locked = File("locked", "#!/bin/sh\n", fs::perms::owner_read);
  struct Case {
    std::string path;
    uint16_t error;
  };
  const Case cases[] = {
      {tool, 0},  // its own exit status is not the reader's business
      {(root_ / "Bin" / "missing").string(), 2},
      {locked, 5},
      {(root_ / "Bin").string(), 5},
      {text, 11},
  };
  for (const Case& c : cases) {
    ChildOutcome outcome = RunChildProcess(c.path, {"an", "argument list"});
    EXPECT_EQ(outcome.error, c.error) << c.path;
    EXPECT_EQ(outcome.signal, 0);
  }
  std::ifstream in(ran);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "an argument list");
}

// A signal that another process sends the reader while the child runs is
// passed on to the child and reported, SIGINT as well as TERM and HUP.
TEST_F(ChildProcess, SignalsSentToTheReaderArePassedOn) {
  std::string tool =
      File("tool", "#!/bin/sh\nkill -$1 $PPID\nexec sleep 30\n", fs::perms::owner_all);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ChildOutcome outcome = RunChildProcess(tool, {std::to_string(signal)});
    EXPECT_EQ(outcome.error, 0) << signal;
    EXPECT_EQ(outcome.signal, signal) << "the child ended, without its 30 seconds";
  }
}

}  // namespace
}  // namespace quire::host
