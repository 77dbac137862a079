// DOS files on host files: the open modes, exact bytes, and real write
// failures, through the PC's handle layer and runtime on the host disk.
#include "host/dos_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace quire::host {
namespace {

namespace fs = std::filesystem;
using pc::OpenMode;

class HostFiles : public ::testing::Test {
 protected:
  // The handle layer's calls, as the runtime's text files make them: a write
  // that came out short found the disk full.
  uint16_t HostDosOpen(const std::string& name, OpenMode mode, int16_t& handle) {
    return pc_.Dos().Open(name, mode, handle);
  }
  uint16_t HostDosWrite(int16_t handle, const uint8_t* data, std::size_t count) {
    uint16_t done = 0;
    const auto want = static_cast<uint16_t>(count);
    uint16_t code = pc_.Dos().Write(handle, data, want, done);
    return code != 0 ? code : done < want ? pc::kDosWriteFault : 0;
  }
  uint16_t HostDosClose(int16_t handle) { return pc_.Dos().Close(handle); }
  uint16_t HostDosDelete(const std::string& name) { return pc_.Dos().Delete(name); }
  // An idle point: what was closed whole takes its place.
  void SettleFileReplacements() { disk_.Settle(); }

  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quire-dos-files-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  HostDisk disk_{"/tmp", "", ""};
  pc::Machine pc_{{}, {nullptr, &disk_}};
  void Put(const std::string& name, const std::string& contents) const {
    std::ofstream(Path(name), std::ios::binary) << contents;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Opens, writes and closes; the first failing code.
  uint16_t Write(const std::string& name, OpenMode mode, const std::string& bytes) {
    int16_t handle = -1;
    if (uint16_t code = HostDosOpen(Path(name), mode, handle)) return code;
    uint16_t code = HostDosWrite(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<uint16_t>(bytes.size()));
    uint16_t closed = HostDosClose(handle);
    return code != 0 ? code : closed;
  }
  fs::path dir_;
};

// The steps build on one another: the file made first is refused as new, then appended to, then
// replaced. A missing file is not created by Append, and Overwrite cannot create one in a missing
// directory.
TEST_F(HostFiles, ModesAndExactBytes) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Write("new.bin", OpenMode::CreateNew, all), 0);
  EXPECT_EQ(Get("new.bin"), all) << "every byte value as it was given, 10 not turned into 13 10";
  EXPECT_NE(Write("new.bin", OpenMode::CreateNew, "x"), 0) << "an existing file is not new";
  EXPECT_EQ(Get("new.bin"), all);
  EXPECT_EQ(Write("new.bin", OpenMode::Append, "tail"), 0);
  EXPECT_EQ(Get("new.bin"), all + "tail");
  EXPECT_EQ(Write("new.bin", OpenMode::Overwrite, "fresh"), 0);
  EXPECT_EQ(Get("new.bin"), "fresh");
  EXPECT_EQ(Write("missing", OpenMode::Append, "x"), pc::Machine::kDosFileNotFound);
  EXPECT_FALSE(fs::exists(Path("missing")));
  EXPECT_EQ(Write("no/such/dir", OpenMode::Overwrite, "x"), pc::Machine::kDosFileNotFound);
}

// Access denied and file not found are told apart by exact code, while an empty name may fail with
// any code.
TEST_F(HostFiles, ReadingTestsAndDelete) {
  Put("there", "x");
  fs::create_directory(Path("sub"));
  int16_t handle = -1;
  ASSERT_EQ(HostDosOpen(Path("there"), OpenMode::Read, handle), 0);
  EXPECT_EQ(HostDosClose(handle), 0);
  EXPECT_EQ(HostDosOpen(Path("absent"), OpenMode::Read, handle), pc::Machine::kDosFileNotFound);
  EXPECT_EQ(HostDosOpen(Path("sub"), OpenMode::Read, handle), pc::Machine::kDosAccessDenied)
      << "a directory is not a file";
  EXPECT_NE(HostDosOpen("", OpenMode::Read, handle), 0);
  EXPECT_EQ(HostDosDelete(Path("there")), 0);
  EXPECT_FALSE(fs::exists(Path("there")));
  EXPECT_EQ(HostDosDelete(Path("there")), pc::Machine::kDosFileNotFound);
}

// The name has no directory part, so the file must land in the current directory, with its blank
// and its capitals kept. The check uses the full path, since the working directory has been put
// back by then.
TEST_F(HostFiles, NamesAsTypedRelativeToTheWorkingDirectory) {
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  int16_t handle = -1;
  ASSERT_EQ(HostDosOpen("Mixed Case.TXT", OpenMode::CreateNew, handle), 0);
  HostDosClose(handle);
  fs::current_path(before);
  EXPECT_TRUE(fs::exists(dir_ / "Mixed Case.TXT"));
}

// An ordinary open of a FIFO waits until the other end is opened too. If HostDosOpen did that,
// this test would hang rather than fail.
TEST_F(HostFiles, AFifoNobodyUsesNeverHangs) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  int16_t handle = -1;
  ASSERT_EQ(HostDosOpen(Path("fifo"), OpenMode::Read, handle), 0) << "it exists";
  HostDosClose(handle);
  EXPECT_NE(HostDosOpen(Path("fifo"), OpenMode::Overwrite, handle), 0) << "no reader: refused";
  EXPECT_NE(HostDosOpen(Path("fifo"), OpenMode::Append, handle), 0);
}

// Linux opens /dev/full like any file and refuses every write for lack of space, so the error has
// to come from the write and not from the open.
TEST_F(HostFiles, AFullDeviceFailsTheWrite) {
  int16_t handle = -1;
  ASSERT_EQ(HostDosOpen("/dev/full", OpenMode::Overwrite, handle), 0);
  const uint8_t byte = 'x';
  EXPECT_EQ(HostDosWrite(handle, &byte, 1), pc::Machine::kDosWriteFault);
  HostDosClose(handle);
}

// A file size limit stands in for a full disk: the append fails part way and
// the file keeps every byte it had before.
TEST_F(HostFiles, AFailedAppendKeepsTheEarlierBytes) {
  const std::string old(3000, 'o');
  Put("f", old);
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Going over the size limit raises SIGXFSZ, whose default action ends the process. While it is
  // ignored, the write fails with an error instead.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit limit = saved;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
  // afterwards.
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The file holds 3000 bytes and may grow to 4096, so 1096 of the 2000 new bytes fit before the
  // failure.
  uint16_t code = Write("f", OpenMode::Append, std::string(2000, 'n'));
  // The limit holds for every file the process writes, so it is lifted before the checks can print
  // anything.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(code, pc::Machine::kDosWriteFault);
  // The bytes that did fit stay in the file behind the old ones: the failure is reported, not
  // undone.
  EXPECT_EQ(Get("f"), old + std::string(4096 - old.size(), 'n'));
}

// Overwriting a file through a symbolic link, the way send to file does:
// stopped (Esc or a signal: closed, then deleted by the name), failed (a
// write past the file size limit), or done (closed, then the reader waits
// for a key). The target is untouched or complete, never half written, the
// link stays, and nothing is left beside the target.
TEST_F(HostFiles, OverwritingThroughALinkLeavesTheTargetWholeOrUntouched) {
  struct Case {
    const char* what;
    bool writeFails;
    bool deleted;
    const char* target;  // afterwards
  };
  const Case cases[] = {
      {"stopped: closed, then deleted by its name", false, true, "older"},
      {"a write that fails", true, false, "older"},
      {"done: closed, then a key is waited for", false, false, "newer text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "real");
    Put("real/target.txt", "older");
    fs::permissions(dir_ / "real/target.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/target.txt", dir_ / "link.txt");
    int16_t handle = -1;
    ASSERT_EQ(HostDosOpen(Path("link.txt"), OpenMode::Overwrite, handle), 0);
    EXPECT_EQ(Get("real/target.txt"), "older") << "not cut while it is written";
    const std::string text = "newer text";
    rlimit saved{};
    struct sigaction ignore {
    }, previous{};
    if (c.writeFails) {
      getrlimit(RLIMIT_FSIZE, &saved);
      rlimit limit{4, saved.rlim_max};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGXFSZ, &ignore, &previous);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    uint16_t wrote =
        HostDosWrite(handle, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (c.writeFails) {
      setrlimit(RLIMIT_FSIZE, &saved);
      sigaction(SIGXFSZ, &previous, nullptr);
    }
    EXPECT_EQ(wrote != 0, c.writeFails);
    EXPECT_EQ(HostDosClose(handle), 0);
    if (c.deleted) {
      EXPECT_EQ(HostDosDelete(Path("link.txt")), 0);
    }
    SettleFileReplacements();
    EXPECT_EQ(Get("real/target.txt"), c.target);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_EQ((fs::status(dir_ / "real/target.txt").permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir_ / "real"))
      beside.push_back(e.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"target.txt"});
  }
  // A plain file is still cut and written in place, and deleted by its name.
  Put("plain.txt", "older");
  int16_t handle = -1;
  ASSERT_EQ(HostDosOpen(Path("plain.txt"), OpenMode::Overwrite, handle), 0);
  EXPECT_EQ(Get("plain.txt"), "");
  EXPECT_EQ(HostDosClose(handle), 0);
  EXPECT_EQ(HostDosDelete(Path("plain.txt")), 0);
  EXPECT_FALSE(fs::exists(dir_ / "plain.txt"));
}

// Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. WriteAll
// must survive it and return the errno value. A signal that was merely held back would still be
// pending and could strike later, hence the last check.
TEST(PipeWrites, AVanishedReaderIsAFailureNotTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const uint8_t byte = 'x';
  EXPECT_EQ(WriteAll(fds[1], &byte, 1), EPIPE);
  close(fds[1]);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left behind";
}

}  // namespace
}  // namespace quire::host
