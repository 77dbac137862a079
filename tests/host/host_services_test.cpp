// The host's environment, file search, display choice and parting text.
#include "host/host_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/dos_files.h"
#include "host/reader_data.h"
#include "host/video_choice.h"
#include "pc/machine.h"
#include "pc/text_file.h"

namespace quire::host {
namespace {

namespace fs = std::filesystem;

// An exact match anywhere in the list beats an earlier entry that differs only in case: PATH finds
// /upper although Path=/mixed stands before it.
TEST(Environment, ExactNameFirstThenAnyCase) {
  std::vector<std::string> strings = {"Path=/mixed", "PATH=/upper", "HOME=/root",
                                      "EMPTY=", "noequals"};
  std::vector<char*> environment;
  for (auto& s : strings) environment.push_back(s.data());
  // The lookup gets no count, so this null pointer is what ends the list, as it does in environ.
  environment.push_back(nullptr);
  EXPECT_EQ(LookUpEnvironment("PATH", environment.data()), "/upper");
  EXPECT_EQ(LookUpEnvironment("Path", environment.data()), "/mixed");
  EXPECT_EQ(LookUpEnvironment("path", environment.data()),
            "/mixed");  // the first that matches but for case
  EXPECT_EQ(LookUpEnvironment("home", environment.data()), "/root");
  // An entry with nothing after its equals sign is present with an empty value, which is kept
  // apart from the nullopt of an absent name.
  EXPECT_EQ(LookUpEnvironment("EMPTY", environment.data()), "");
  // The whole name up to the equals sign has to match, so PAT does not find PATH, and an entry
  // without an equals sign defines nothing.
  EXPECT_EQ(LookUpEnvironment("PAT", environment.data()), std::nullopt);
  EXPECT_EQ(LookUpEnvironment("noequals", environment.data()), std::nullopt);
}

class FileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side out of each other's trees. The id
    // can come round again, so a tree left by a run that never reached TearDown is removed first.
    root_ = fs::temp_directory_path() / ("quire-host-search-" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* dir : {"cwd", "one", "two", "two/sub"}) fs::create_directories(root_ / dir);
    Touch("one/help.doc");
    Touch("two/HELP.DOC");
    Touch("two/Edit");
    Touch("two/sub/Tool");
    fs::create_directories(root_ / "one/EDIT");  // a directory is not a file
  }
  void TearDown() override { fs::remove_all(root_); }
  // The temporary stream closes at the end of the statement, so the one-byte file is complete on
  // return. The parent directory must exist already, because a stream creates none.
  void Touch(const std::string& name) { std::ofstream(root_ / name) << "x"; }
  std::string At(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
};

TEST_F(FileSearch, DirectoriesInOrderNamesWithoutRegardToCase) {
  const std::string cwd = At("cwd");
  struct SearchCase {
    std::string name, directories;
    std::optional<std::string> found;
  };
  // Both separators work, empty entries are passed over, and the result carries the spelling on
  // disk, not the one asked for. EDIT along one and two skips the directory one/EDIT and gives
  // two/Edit. A relative entry is joined to the working directory as written, so the ".." stays in
  // the path.
  const std::vector<SearchCase> cases = {
      {"HELP.DOC", ".;" + At("one") + ":" + At("two"), At("one/help.doc")},
      {"HELP.DOC", At("two") + ";" + At("one"), At("two/HELP.DOC")},
      {"help.doc", At("two"), At("two/HELP.DOC")},
      {"EDIT", At("one") + ":" + At("two"), At("two/Edit")},
      {"HELP.DOC", ".", std::nullopt},
      {"HELP.DOC", "", std::nullopt},
      {"HELP.DOC", ";;:" + At("two") + ":", At("two/HELP.DOC")},
      {"HELP.DOC", "../one",
       At("cwd/../one/help.doc")},  // relative entries from the working directory
      {"sub/tool", At("two"), At("two/sub/Tool")},
      {"NOSUCH", At("one") + ":" + At("two"), std::nullopt},
  };
  for (const SearchCase& c : cases)
    EXPECT_EQ(SearchDirectories(c.name, c.directories, cwd), c.found)
        << c.name << " along " << c.directories;
  // Created only now, because the rows above need a working directory without the file. The "."
  // entry, which gave nothing in the first row, now wins over one/help.doc.
  Touch("cwd/Help.Doc");
  EXPECT_EQ(SearchDirectories("HELP.DOC", ".;" + At("one"), cwd), At("cwd/Help.Doc"));
}

// A large directory is asked for each spelling instead of being read: the
// answer is the one reading it gives (the first regular file in byte order),
// and a directory reached twice (a symbolic link along the path) is looked at once.
TEST_F(FileSearch, LargeDirectoriesGiveTheSameAnswerAsSmallOnes) {
  for (const char* dir : {"large", "small"}) {
    // Capitals sort before small letters, so the order is HELP.doc, Help.dOc, hELP.doc. With the
    // first ruled out as a directory, the answer is Help.dOc.
    fs::create_directories(root_ / dir / "HELP.doc");  // first in byte order, but a directory
    Touch(std::string(dir) + "/hELP.doc");
    Touch(std::string(dir) + "/Help.dOc");
    Touch(std::string(dir) + "/Edit");
    fs::create_symlink(root_ / dir / "Edit", root_ / dir / "TOOL");  // a link to a file counts
  }
  for (int i = 0; i < 1500; ++i) Touch("large/filler-with-a-longer-name-" + std::to_string(i));
  struct stat info {};
  ASSERT_EQ(stat(At("large").c_str(), &info), 0);
  // How large a directory reports itself depends on the file system. Below this size both
  // directories would be searched the same way and the comparison would prove nothing.
  ASSERT_GE(info.st_size, 16384) << "the directory must be large enough to be probed";
  for (const char* name : {"HELP.DOC", "edit", "tool", "NOSUCH", "help.doc", "EDIT"}) {
    auto small = SearchDirectories(name, At("small"), At("cwd"));
    auto large = SearchDirectories(name, At("large"), At("cwd"));
    // Agreement on whether there is a result comes first, so that both can be dereferenced below.
    // Only the last component is compared, since the directories differ.
    ASSERT_EQ(large.has_value(), small.has_value()) << name;
    if (small) {
      EXPECT_EQ(fs::path(*large).filename(), fs::path(*small).filename()) << name;
    }
  }
  EXPECT_EQ(SearchDirectories("HELP.DOC", At("large"), At("cwd")), At("large/Help.dOc"));
  // Each letter doubles the spellings to ask for: HELP.DOC has 7 letters and 128 spellings, this
  // name has 21 letters and over two million.
  EXPECT_EQ(SearchDirectories("filler-WITH-a-longer-name-12", At("large"), At("cwd")),
            At("large/filler-with-a-longer-name-12"))
      << "a name of many letters: the directory is read";

  fs::create_directory_symlink(root_ / "small", root_ / "again");
  EXPECT_EQ(SearchDirectories("EDIT", At("small") + ":" + At("again") + ":" + At("two"), At("cwd")),
            At("small/Edit"));
  EXPECT_EQ(
      SearchDirectories("HELP.DOC", At("one") + ":" + At("again") + ":" + At("small"), At("cwd")),
      At("one/help.doc"));
  // The same directory twice before the one that has the name: still found there.
  fs::remove(root_ / "one/help.doc");
  EXPECT_EQ(SearchDirectories("help.doc", At("cwd") + ":" + At("cwd") + ":" + At("two"), At("cwd")),
            At("two/HELP.DOC"));
}

// HELP.DOC's name must fit 80 characters: a full path that is longer is kept
// as a name that opens the same file, in the working directory or along PATH.
TEST_F(FileSearch, LongPathsGetANameThatFitsAndOpensTheSameFile) {
  auto inode = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  const std::string other = At("cwd");
  // The lengths stand on both sides of the limit: 80 still fits, and 81 is the first that needs
  // another name.
  for (std::size_t length : {79u, 80u, 81u, 120u}) {
    std::string directory = At("");
    // At("") ends in a slash, so the added letters form one directory name. With a 40-character
    // root and a length of 80, 31 letters are added: 40 + 31 + 9 = 80. The root may have at most
    // 70 characters, or the unsigned subtraction for 79 would wrap.
    directory += std::string(length - directory.size() - std::string("/HELP.DOC").size(), 'd');
    fs::create_directories(directory);
    const std::string path = directory + "/HELP.DOC";
    ASSERT_EQ(path.size(), length);
    std::ofstream(path) << "help " << length;
    for (bool inWorkingDirectory : {true, false}) {
      SCOPED_TRACE(std::to_string(length) +
                   (inWorkingDirectory ? " in the working directory" : " along PATH"));
      std::string cwd = inWorkingDirectory ? directory : other;
      auto found = SearchDirectories("HELP.DOC", ".:" + directory, cwd);
      ASSERT_EQ(found, path);
      int handle = -1;
      {
        // The names own any descriptor they open, and the inner block ends their life before the
        // check on the handle below.
        FittingNames names;
        auto name = names.For(*found, 80, cwd);
        ASSERT_TRUE(name);
        EXPECT_LE(name->size(), 80u);
        if (length <= 80) {
          EXPECT_EQ(*name, path);
        } else if (inWorkingDirectory) {
          EXPECT_EQ(*name, "HELP.DOC");
        } else {
          // Searching backwards from position 0 can match only at the start, so this tests a
          // prefix. The prefix has 8 characters, and what follows it is the descriptor number.
          ASSERT_EQ(name->rfind("/dev/fd/", 0), 0u) << *name;
          handle = std::stoi(name->substr(8));
          EXPECT_EQ(inode(*name), inode(path));
          std::ifstream in(*name);
          std::string text;
          std::getline(in, text);
          EXPECT_EQ(text, "help " + std::to_string(length));
        }
      }
      if (handle >= 0) {
        // F_GETFD fails only on a descriptor that is not open, so -1 shows that it was closed
        // along with the names.
        EXPECT_EQ(fcntl(handle, F_GETFD), -1) << "the handle outlives its names";
      }
    }
    fs::remove_all(directory);
  }
}

// A program is a regular file that may run: a directory or a plain file of the
// name, in the working directory or earlier along the path, is passed over.
TEST_F(FileSearch, ProgramsAreFilesThatMayRun) {
  auto program = [&](const std::string& name) {
    Touch(name);
    fs::permissions(root_ / name, fs::perms::owner_all);
  };
  fs::create_directories(root_ / "cwd/echo");  // a directory of the name
  Touch("cwd/Echo");                           // a plain file of the name
  program("two/ECHO");
  program("two/sub/Run");
  const std::string cwd = At("cwd"), along = ".:" + At("one") + ":" + At("two");
  struct Case {
    std::string name;
    Seek seek;
    std::optional<std::string> found;
  };
  const Case searches[] = {
      {"echo", Seek::Any, At("cwd/Echo")},
      {"echo", Seek::Program, At("two/ECHO")},
      {"edit", Seek::Program, std::nullopt},  // two/Edit may not run
      {"sub/run", Seek::Program, At("two/sub/Run")},
  };
  for (const Case& c : searches)
    EXPECT_EQ(SearchDirectories(c.name, along, cwd, c.seek), c.found) << c.name;
  const Case resolutions[] = {
      {"echo", Seek::Any, At("cwd/echo")},  // the exact match, a directory
      {"echo", Seek::Program, std::nullopt},       {At("two/echo"), Seek::Program, At("two/ECHO")},
      {At("two/edit"), Seek::Any, At("two/Edit")}, {At("two/edit"), Seek::Program, std::nullopt},
      {At("two"), Seek::Program, std::nullopt},
  };
  for (const Case& c : resolutions) EXPECT_EQ(ResolvePath(c.name, cwd, c.seek), c.found) << c.name;
  // A program of the name in the working directory comes first.
  program("cwd/ECHO");
  EXPECT_EQ(SearchDirectories("echo", along, cwd, Seek::Program), At("cwd/ECHO"));
  EXPECT_EQ(ResolvePath("echo", cwd, Seek::Program), At("cwd/ECHO"));
}

// The swap layer's program path holds 63 characters: a longer one gets a name
// under a handle on its directory, or on the file itself when its own name is
// too long for that; the same path gets the same name, which maps back to it.
TEST_F(FileSearch, NamesThatFitStandForTheirPaths) {
  std::string directory = At("");
  while (directory.size() < 100) directory += "/folder";
  fs::create_directories(directory);
  const std::string shortName = directory + "/tool",
                    longName = directory + "/" + std::string(60, 'n');
  for (const std::string& path : {shortName, longName}) std::ofstream(path) << path;
  FittingNames names;
  auto first = names.For(shortName, 63, At("cwd"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->rfind("/dev/fd/", 0), 0u);
  EXPECT_EQ(first->substr(first->size() - 5), "/tool") << "under a handle on the directory";
  EXPECT_EQ(names.For(shortName, 63, At("cwd")), first) << "no second handle";
  auto second = names.For(longName, 63, At("cwd"));
  ASSERT_TRUE(second);
  EXPECT_LE(second->size(), 63u);
  EXPECT_EQ(second->find('n'), std::string::npos) << "a handle on the file itself: " << *second;
  for (const auto& [path, name] : {std::pair{shortName, *first}, std::pair{longName, *second}}) {
    std::ifstream in(name);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, path) << name << " opens the file";
    EXPECT_EQ(names.PathOf(name), path);
  }
  EXPECT_EQ(names.PathOf("/dev/fd/999/other"), "/dev/fd/999/other");
  EXPECT_EQ(names.For(At("cwd/missing-" + std::string(60, 'm')), 63, At("cwd")), std::nullopt);
}

// A text is read from a regular file only: a FIFO or a device would block or never end.
TEST_F(FileSearch, TextsAreReadFromRegularFilesOnly) {
  std::ofstream(root_ / "two/text") << "line one\r\nline two";
  HostDisk disk("/tmp", "", "");
  pc::Machine m({}, {nullptr, &disk});
  pc::TextFile file;
  ASSERT_TRUE(file.Open(m, At("two/text")));
  String255 line;
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line.view(), "line one");
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line.view(), "line two");
  EXPECT_TRUE(file.AtEnd());
  file.Close();
  EXPECT_FALSE(file.Open(m, At("two/missing")));
  EXPECT_FALSE(file.Open(m, At("one/EDIT")));  // a directory
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(file.Open(m, At("fifo")));
  EXPECT_EQ(m.Dos().OpenDiskFiles(), 0);
}

TEST(VideoChoice, AdapterRowsAndModeFromTheTerminal) {
  struct ChoiceCase {
    const char* setting;
    bool colourTerminal;
    int height;
    pc::Adapter adapter;
    bool colourDisplay;
    uint8_t mode, rows;
  };
  // The rows are the largest the adapter has that fit the terminal: a VGA gives 25 below a height
  // of 43, 43 up to 49, and 50 from there on, while an EGA stops at 43. A named adapter overrides
  // what the terminal can do, so "vga" without colour still gets mode 3; only with no setting does
  // a colourless terminal lead to an MDA in mode 7.
  const ChoiceCase cases[] = {
      {nullptr, true, 25, pc::Adapter::Vga, true, 3, 25},
      {"", true, 42, pc::Adapter::Vga, true, 3, 25},
      {nullptr, true, 43, pc::Adapter::Vga, true, 3, 43},
      {nullptr, true, 49, pc::Adapter::Vga, true, 3, 43},
      {nullptr, true, 50, pc::Adapter::Vga, true, 3, 50},
      {nullptr, true, 70, pc::Adapter::Vga, true, 3, 50},
      {nullptr, false, 50, pc::Adapter::Mda, false, 7, 25},
      {"mda", true, 50, pc::Adapter::Mda, false, 7, 25},
      {"cga", true, 50, pc::Adapter::Cga, true, 3, 25},
      {"ega", true, 50, pc::Adapter::Ega, true, 3, 43},
      {"ega", true, 30, pc::Adapter::Ega, true, 3, 25},
      {"vga", false, 50, pc::Adapter::Vga, true, 3, 50},
      {"VGA", true, 25, pc::Adapter::Vga, true, 3, 25},
      {"vga-mono", true, 50, pc::Adapter::Vga, false, 7, 50},
  };
  for (const ChoiceCase& c : cases) {
    auto setting = ParseAdapterSetting(c.setting);
    ASSERT_TRUE(setting) << (c.setting ? c.setting : "(unset)");
    pc::VideoConfig config = ChooseVideoConfig(*setting, c.colourTerminal, c.height);
    EXPECT_EQ(config.adapter, c.adapter)
        << (c.setting ? c.setting : "(unset)") << " height " << c.height;
    EXPECT_EQ(config.colourDisplay, c.colourDisplay) << (c.setting ? c.setting : "(unset)");
    EXPECT_EQ(config.mode, c.mode) << (c.setting ? c.setting : "(unset)");
    EXPECT_EQ(config.rows, c.rows) << (c.setting ? c.setting : "(unset)") << " height " << c.height;
  }
  // Only letter case is forgiven: a leading blank or an underscore for the hyphen makes the
  // setting invalid, and the message has to quote it as given.
  for (const char* bad : {"hercules", "vga_mono", " vga", "mono"}) {
    EXPECT_FALSE(ParseAdapterSetting(bad)) << bad;
    EXPECT_NE(BadAdapterMessage(bad).find(bad), std::string::npos);
  }
}

TEST(Cp437, TableHoldsEveryGlyphOnceAndTypedCharactersFindTheirCode) {
  for (int a = 0; a < 256; ++a)
    for (int b = a + 1; b < 256; ++b) {
      if (a == 0 && b == 32) continue;  // NUL shows as a blank
      EXPECT_NE(kCp437[a], kCp437[b]) << a << " and " << b;
    }
  // The way back from glyph to code is unambiguous only because no glyph appears twice, which the
  // loop above establishes.
  for (int code = 0x80; code < 0x100; ++code) EXPECT_EQ(Cp437FromUnicode(kCp437[code]), code);
  EXPECT_EQ(Cp437FromUnicode(U'A'), 'A');
  EXPECT_EQ(Cp437FromUnicode(U'☺'), std::nullopt);  // would be Ctrl-A
  EXPECT_EQ(Cp437FromUnicode(U'€'), std::nullopt);
}

TEST(Cp437, PartingTextForTheShell) {
  EXPECT_EQ(Cp437TextToUtf8("\r\nValid colours 0..18\r\n"), "\nValid colours 0..18\n");
  // The bell and the backspace are dropped, not acted on, so the é before them stays.
  EXPECT_EQ(Cp437TextToUtf8(std::string("\x82t\x82\x07\x08", 5)), "été");
  EXPECT_EQ(Cp437TextToUtf8(std::string("\xc9\xcd\xbb", 3)), "╔═╗");
}

}  // namespace
}  // namespace quire::host

namespace quire::host {
namespace {

// The reader's own data: under the executable's prefix, then XDG_DATA_DIRS.
TEST(ReaderData, TheDirectoriesInTheirOrder) {
  using Dirs = std::vector<std::string>;
  struct Case {
    std::string executable;
    const char* xdg;
    Dirs directories;
  } cases[] = {
      {"/usr/bin/quire",
       nullptr,
       {"/usr/share/quire", "/usr/local/share/quire", "/usr/share/quire"}},
      {"/opt/q/bin/book", "", {"/opt/q/share/quire", "/usr/local/share/quire", "/usr/share/quire"}},
      {"/opt/q/bin/book",
       "/data:relative/dir::/more/",
       {"/opt/q/share/quire", "/data/quire", "/more/quire"}},
      {"/book", "/", {"/share/quire", "/quire"}},
      {"", "/data", {"/data/quire"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataDirectories(c.executable, c.xdg), c.directories) << c.executable;
}

TEST(ReaderData, TheHelpCarriedInsideIsTheBundledHelpDoc) {
  std::ifstream in(std::string(QUIRE_SOURCE_DIR) + "/books/HELP.DOC", std::ios::binary);
  std::string bundled((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bundled.empty());
  EXPECT_EQ(BuiltInHelpText(), bundled);
  EXPECT_NE(kBuiltInHelpName.front(), '/') << "no search gives it";
  EXPECT_NE(kBuiltInHelpName.find('/'), std::string_view::npos) << "no bare name either";
}

}  // namespace
}  // namespace quire::host
