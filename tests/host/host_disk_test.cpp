// The host disk, in a folder of its own that is drive C:, keeps the contract
// every disk keeps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/dos_files.h"
#include "support/disk_contract.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;

class HostDiskUnderTest : public DiskUnderTest {
 public:
  explicit HostDiskUnderTest(fs::path root)
      : root_(std::move(root)), disk_(root_.string(), "", "") {}
  ~HostDiskUnderTest() override { EndRoom(); }
  pc::Disk& Disk() override { return disk_; }
  void Put(const std::string& name, const std::string& contents) override {
    std::ofstream(root_ / name, std::ios::binary) << contents;
  }
  std::optional<std::string> Get(const std::string& name) override {
    if (!fs::exists(root_ / name)) return std::nullopt;
    std::ifstream in(root_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A file size limit stands in for a full disk (the case writes a new file).
  void Room(std::size_t bytes) override {
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_);
    rlimit limit{static_cast<rlim_t>(bytes), saved_.rlim_max};
    limited_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  void EndRoom() override {
    if (!limited_) return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &previous_, nullptr);
    limited_ = false;
  }

 private:
  fs::path root_;
  host::HostDisk disk_;
  rlimit saved_{};
  struct sigaction previous_ {};
  bool limited_ = false;
};

TEST(HostDisk, KeepsTheDiskContract) {
  const fs::path root = fs::temp_directory_path() / ("quire-host-disk-" + std::to_string(getpid()));
  int made = 0;
  RunDiskContract([&] {
    const fs::path dir = root / std::to_string(made++);
    fs::create_directories(dir);
    return std::make_unique<HostDiskUnderTest>(dir);
  });
  fs::remove_all(root);
}

}  // namespace
}  // namespace quire::testing
