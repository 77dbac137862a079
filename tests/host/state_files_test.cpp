// The reader's state files on the host, and the settings that turn on what
// goes beyond the reader's own behaviour.
#include "host/state_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quire::host {
namespace {

namespace fs = std::filesystem;

// Gives each test its own empty tree under the temp directory, with the process id in its name so
// that test processes running at once do not share one. dir_ sits two levels below root_ and is
// only a path at first: a test that plants files by hand has to create it, while the others leave
// that to WriteStateFile.
class StateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quire-state-" + std::to_string(getpid()));
    // A killed run skips TearDown, and a later process can get the same id, so leftovers go first.
    fs::remove_all(root_);
    fs::create_directories(root_);
    dir_ = (root_ / "state" / "quire").string();
  }
  void TearDown() override { fs::remove_all(root_); }
  // The mask drops the file type but keeps the set-id and sticky bits, so a comparison with 0600
  // also fails if one of those is set.
  static mode_t Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  fs::path root_;
  std::string dir_;
};

TEST_F(StateFiles, WrittenWholeOwnerOnlyAndReadBack) {
  ASSERT_TRUE(WriteStateFile(dir_, "a.place", "first\n"));
  ASSERT_TRUE(WriteStateFile(dir_, "a.place", "second\n"));
  EXPECT_EQ(ReadStateFile(dir_, "a.place"), "second\n");
  EXPECT_EQ(Mode(dir_ + "/a.place"), 0600u);
  EXPECT_EQ(Mode(dir_), 0700u);
  // The missing parent is made by the write too, and must be just as private.
  EXPECT_EQ(Mode((root_ / "state").string()), 0700u);
  // Nothing is left beside it.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "a.place");
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(StateFiles, ReplacingALinkReplacesTheLinkNotItsTarget) {
  fs::create_directories(dir_);
  const fs::path target = root_ / "target";
  // The unnamed stream closes at the end of the statement, so the text is on disk before the write
  // below.
  std::ofstream(target) << "keep";
  fs::create_symlink(target, fs::path(dir_) / "a.place");
  ASSERT_TRUE(WriteStateFile(dir_, "a.place", "new\n"));
  EXPECT_FALSE(fs::is_symlink(fs::path(dir_) / "a.place"));
  std::ifstream in(target);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "keep");
}

TEST_F(StateFiles, AnythingButASmallRegularFileReadsAsNothingAndAtOnce) {
  fs::create_directories(dir_);
  const fs::path d(dir_);
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);  // a blocking open would hang the test
  fs::create_directories(d / "directory");
  // The size limit is inclusive: 4097 bytes read as nothing, 4096 come back whole.
  std::ofstream(d / "large") << std::string(4097, 'x');
  std::ofstream(d / "limit") << std::string(4096, 'x');
  EXPECT_EQ(ReadStateFile(dir_, "missing"), std::nullopt);
  EXPECT_EQ(ReadStateFile(dir_, "fifo"), std::nullopt);
  EXPECT_EQ(ReadStateFile(dir_, "directory"), std::nullopt);
  EXPECT_EQ(ReadStateFile(dir_, "large"), std::nullopt);
  EXPECT_EQ(ReadStateFile(dir_, "limit")->size(), 4096u);
  EXPECT_EQ(ReadStateFile("", "limit"), std::nullopt);
}

TEST_F(StateFiles, NamesStayInsideTheDirectory) {
  for (const char* name : {"", ".", "..", "../escape", "sub/file"}) {
    EXPECT_FALSE(WriteStateFile(dir_, name, "x")) << name;
    EXPECT_EQ(ReadStateFile(dir_, name), std::nullopt) << name;
  }
  // From dir_, "../escape" would land here, in the parent directory.
  EXPECT_FALSE(fs::exists(root_ / "state" / "escape"));
}

TEST_F(StateFiles, AnUnwritablePlaceFailsAndLeavesNothing) {
  // A file where the directory should be: even root cannot make a directory there.
  std::ofstream(root_ / "state") << "not a directory";
  EXPECT_FALSE(WriteStateFile(dir_, "a.place", "x"));
  // An empty directory is what StateDirectory returns when it finds no usable base, so reads and
  // writes both have to refuse it.
  EXPECT_FALSE(WriteStateFile("", "a.place", "x"));
  EXPECT_EQ(ReadStateFile(dir_, "a.place"), std::nullopt);
}

TEST(StateDirectory, XdgFirstWhenAbsoluteThenHome) {
  EXPECT_EQ(StateDirectory("/x/state", "/home/u"), "/x/state/quire");
  // A relative first argument counts as unset, just like an empty or null one.
  EXPECT_EQ(StateDirectory("relative", "/home/u"), "/home/u/.local/state/quire");
  EXPECT_EQ(StateDirectory("", "/home/u"), "/home/u/.local/state/quire");
  EXPECT_EQ(StateDirectory(nullptr, "/home/u"), "/home/u/.local/state/quire");
  EXPECT_EQ(StateDirectory(nullptr, nullptr), "");
  EXPECT_EQ(StateDirectory(nullptr, "relative"), "");
}

}  // namespace
}  // namespace quire::host
