// The simulated disk keeps the contract every disk keeps.
#include "pc/simulated_disk.h"

#include <gtest/gtest.h>

#include "support/disk_contract.h"

namespace quire::testing {
namespace {

// Adapts the simulated disk to the shared contract. Bare names are placed in the root of drive C,
// and Put and Get must add the same prefix to meet the same file.
class SimulatedDiskUnderTest : public DiskUnderTest {
 public:
  pc::Disk& Disk() override { return disk_; }
  void Put(const std::string& name, const std::string& contents) override {
    disk_.AddFile("C:\\" + name, contents);
  }
  std::optional<std::string> Get(const std::string& name) override {
    return disk_.File("C:\\" + name);
  }
  void Room(std::size_t bytes) override { disk_.SetFreeDiskSpace(bytes); }
  // A default-built Drive supplies the ordinary free space, so the figure isn't repeated here.
  void EndRoom() override { disk_.SetFreeDiskSpace(pc::SimulatedDisk::Drive{}.freeBytes); }

 private:
  pc::SimulatedDisk disk_;
};

TEST(SimulatedDisk, KeepsTheDiskContract) {
  RunDiskContract([] { return std::make_unique<SimulatedDiskUnderTest>(); });
}

}  // namespace
}  // namespace quire::testing
