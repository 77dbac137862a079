#pragma once
// What every disk promises the PC, as a table of cases run on each disk
// through the PC's DOS handle layer: the simulated disk and the host's (in a
// folder of its own that is drive C:). A case names DOS files on drive C:,
// whose root each disk keeps where it keeps it.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pc/machine.h"
#include "pc/ports.h"

namespace quire::testing {

// A disk to try the contract on, with the means to look behind it.
class DiskUnderTest {
 public:
  virtual ~DiskUnderTest() = default;
  virtual pc::Disk& Disk() = 0;
  // A file put on the disk before the case, by its name in the root of C:
  // ("NOTE.TXT"), and its bytes as the disk keeps them there, if it is there.
  virtual void Put(const std::string& name, const std::string& contents) = 0;
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  // While `Room` lasts, only `bytes` more fit on the disk.
  virtual void Room(std::size_t bytes) = 0;
  virtual void EndRoom() = 0;
};

namespace contract {

inline uint16_t Write(pc::Machine& m, int16_t handle, const std::string& bytes, uint16_t& done) {
  return m.Dos().Write(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                       static_cast<uint16_t>(bytes.size()), done);
}

// Opens, writes and closes; the first failing code.
inline uint16_t WriteFile(pc::Machine& m, const std::string& name, pc::OpenMode mode,
                          const std::string& bytes) {
  int16_t handle = -1;
  if (uint16_t code = m.Dos().Open(name, mode, handle)) return code;
  uint16_t done = 0;
  uint16_t code = Write(m, handle, bytes, done);
  uint16_t closed = m.Dos().Close(handle);
  return code != 0 ? code : closed;
}

struct Case {
  const char* name;
  std::function<void(DiskUnderTest& disk, pc::Machine& m)> run;
};

inline const std::vector<Case>& Cases() {
  using pc::OpenMode;
  static const std::vector<Case> cases = {
      {"creating over an existing file",
       [](DiskUnderTest& disk, pc::Machine& m) {
         disk.Put("OLD.TXT", "old");
         int16_t handle = -1;
         EXPECT_EQ(m.Dos().Open("C:\\OLD.TXT", OpenMode::CreateNew, handle, pc::kHidden),
                   pc::kDosFileExists);
         EXPECT_EQ(WriteFile(m, "C:\\OLD.TXT", OpenMode::CreateNew, "new"), pc::kDosFileExists);
         EXPECT_EQ(disk.Get("OLD.TXT"), "old") << "an existing file is never cut by a create";
         EXPECT_EQ(WriteFile(m, "C:\\OLD.TXT", OpenMode::Overwrite, "new"), 0);
         EXPECT_EQ(disk.Get("OLD.TXT"), "new") << "overwriting cuts it first";
         EXPECT_EQ(WriteFile(m, "C:\\OLD.TXT", OpenMode::Append, "er"), 0);
         EXPECT_EQ(disk.Get("OLD.TXT"), "newer");
         EXPECT_EQ(WriteFile(m, "C:\\NONE.TXT", OpenMode::Append, "x"), pc::kDosFileNotFound);
         EXPECT_EQ(disk.Get("NONE.TXT"), std::nullopt);
       }},
      {"deleting a read-only one",
       [](DiskUnderTest& disk, pc::Machine& m) {
         disk.Put("KEEP.TXT", "kept");
         ASSERT_EQ(m.Dos().SetAttributes("C:\\KEEP.TXT", pc::kReadOnly), 0);
         EXPECT_EQ(m.Dos().Delete("C:\\KEEP.TXT"), pc::kDosAccessDenied);
         EXPECT_EQ(WriteFile(m, "C:\\KEEP.TXT", OpenMode::Overwrite, "x"), pc::kDosAccessDenied);
         EXPECT_EQ(WriteFile(m, "C:\\KEEP.TXT", OpenMode::Append, "x"), pc::kDosAccessDenied);
         int16_t handle = -1;
         EXPECT_EQ(m.Dos().Open("C:\\KEEP.TXT", OpenMode::ReadWrite, handle), pc::kDosAccessDenied);
         EXPECT_EQ(disk.Get("KEEP.TXT"), "kept");
         ASSERT_EQ(m.Dos().Open("C:\\KEEP.TXT", OpenMode::Read, handle), 0) << "it reads";
         m.Dos().Close(handle);
         ASSERT_EQ(m.Dos().SetAttributes("C:\\KEEP.TXT", 0), 0);
         EXPECT_EQ(m.Dos().Delete("C:\\KEEP.TXT"), 0) << "no longer read-only";
         EXPECT_EQ(disk.Get("KEEP.TXT"), std::nullopt);
         EXPECT_EQ(m.Dos().Delete("C:\\KEEP.TXT"), pc::kDosFileNotFound);
       }},
      {"a full disk",
       [](DiskUnderTest& disk, pc::Machine& m) {
         int16_t handle = -1;
         ASSERT_EQ(m.Dos().Open("C:\\FULL.TXT", OpenMode::CreateNew, handle), 0);
         uint16_t done = 0;
         disk.Room(3);
         const uint16_t code = Write(m, handle, "abcdef", done);
         disk.EndRoom();
         EXPECT_EQ(code, 0) << "a short write is no error to DOS";
         EXPECT_EQ(done, 3) << "what fits is written";
         EXPECT_EQ(m.Dos().Close(handle), 0);
         EXPECT_EQ(disk.Get("FULL.TXT"), "abc");
       }},
      {"C:\\ is the root of drive C:",
       [](DiskUnderTest& disk, pc::Machine& m) {
         EXPECT_EQ(WriteFile(m, "C:\\ROOT.TXT", OpenMode::CreateNew, "in the root"), 0);
         EXPECT_EQ(disk.Get("ROOT.TXT"), "in the root");
         std::optional<pc::DirEntry> entry = m.FindFirst("C:\\ROOT.TXT");
         ASSERT_TRUE(entry.has_value());
         EXPECT_EQ(entry->name, "ROOT.TXT");
         EXPECT_FALSE(entry->directory);
         pc::DiskSpace space;
         EXPECT_TRUE(m.FreeSpace(3, space)) << "drive C: is there";
         EXPECT_EQ(m.GetDir(3), "C:\\");
         EXPECT_EQ(m.Dos().Delete("C:\\ROOT.TXT"), 0);
         EXPECT_FALSE(m.FindFirst("C:\\ROOT.TXT").has_value());
       }},
      {"handles: read back, moved, duplicated",
       [](DiskUnderTest&, pc::Machine& m) {
         int16_t handle = -1, duplicate = -1;
         ASSERT_EQ(m.Dos().Open("C:\\BACK.$$$", OpenMode::CreateNew, handle, pc::kHidden), 0);
         uint16_t done = 0;
         EXPECT_EQ(Write(m, handle, "12345", done), 0);
         EXPECT_EQ(m.Dos().Duplicate(handle, duplicate), 0);
         EXPECT_EQ(m.Dos().Close(duplicate), 0) << "the file stays open on its first handle";
         EXPECT_EQ(m.Dos().Seek(handle, 1), 0);
         uint8_t back[8] = {};
         EXPECT_EQ(m.Dos().Read(handle, back, sizeof back, done), 0);
         EXPECT_EQ(std::string(back, back + done), "2345");
         EXPECT_EQ(m.Dos().Close(handle), 0);
         EXPECT_EQ(m.Dos().Close(handle), pc::kDosInvalidHandle);
         EXPECT_EQ(m.Dos().Open("C:\\MISSING.$$$", OpenMode::Read, handle), pc::kDosFileNotFound);
         EXPECT_EQ(m.Dos().OpenDiskFiles(), 0);
         EXPECT_EQ(m.Dos().Delete("C:\\BACK.$$$"), 0);
       }},
  };
  return cases;
}

}  // namespace contract

// Every case of the contract on a fresh disk that `make` gives.
inline void RunDiskContract(const std::function<std::unique_ptr<DiskUnderTest>()>& make) {
  for (const contract::Case& c : contract::Cases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DiskUnderTest> disk = make();
    pc::Machine m({}, {nullptr, &disk->Disk()});
    c.run(*disk, m);
  }
}

}  // namespace quire::testing
