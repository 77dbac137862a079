// Writing a product: the temporary file beside the target is private while it
// is written, and it goes on every way out of a write that cannot finish.
#include "bind/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace quire::bind {
namespace {

namespace fs = std::filesystem;

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quire_output_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// Set by the SIGXFSZ handler below: the mode of the file being written when
// the write ran into the file size limit, that is while it was half written.
volatile sig_atomic_t gModeSeen = -1;
int gWatched = -1;

void NoteMode(int) {
  struct stat info {};
  if (fstat(gWatched, &info) == 0) gModeSeen = static_cast<int>(info.st_mode & 07777);
}

void SendTerm(int) {
  kill(getpid(), SIGTERM);
}

// Runs `body` in a child with a file size limit of 100 bytes; its wait status.
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Another user must not read a private book while it is being written: the
// temporary file is its owner's alone until it is complete.
TEST_F(OutputFile, TheTemporaryFileIsOwnerOnlyWhileItIsWritten) {
  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "a product written again" : "a new product");
    fs::path target = dir_ / "book";
    if (replacing) std::ofstream(target) << "older";
    int pipe_[2];
    ASSERT_EQ(pipe(pipe_), 0);
    int status = InChild([&] {
      // The temporary file takes the lowest free descriptor.
      gWatched = dup(0);
      close(gWatched);
      struct sigaction action {};
      action.sa_handler = NoteMode;
      sigaction(SIGXFSZ, &action, nullptr);
      std::vector<uint8_t> bytes(4096, 'x');
      auto fault = WriteOutputFile(target, bytes, true);
      int seen = gModeSeen;
      (void)!write(pipe_[1], &seen, sizeof seen);
      return fault ? 0 : 1;
    });
    close(pipe_[1]);
    int seen = -1;
    ASSERT_EQ(read(pipe_[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
    close(pipe_[0]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(seen, 0600) << std::oct << seen;
    fs::remove(target);
  }
}

// Every way out of a write that cannot finish leaves the directory as it
// was: a file size limit with its default action (the process ends) or
// ignored (the write fails with its reason), and a signal in the middle.
TEST_F(OutputFile, EveryWayOutOfAWriteRemovesTheTemporaryFile) {
  struct Case {
    const char* what;
    void (*onFileSize)(int);  // the SIGXFSZ disposition in the child
    int endingSignal;         // 0: the write returns
  };
  const Case cases[] = {
      {"the file size limit ends the process", SIG_DFL, SIGXFSZ},
      {"a SIGTERM arrives in the middle of the write", SendTerm, SIGTERM},
      {"the file size limit is ignored", SIG_IGN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path target = dir_ / "book.qpub";
    std::ofstream(target) << "older";
    int status = InChild([&] {
      struct sigaction action {};
      action.sa_handler = c.onFileSize;
      sigaction(SIGXFSZ, &action, nullptr);
      std::vector<uint8_t> bytes(4096, 'x');
      auto fault = WriteOutputFile(target, bytes, false);
      bool expected = fault && *fault == "cannot write " + target.string() + ": File too large";
      return expected ? 0 : 1;
    });
    if (c.endingSignal != 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.endingSignal);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the message names the reason";
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"book.qpub"});
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "older");
  }
}

}  // namespace
}  // namespace quire::bind
