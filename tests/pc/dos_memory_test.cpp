// The emulated PC's memory control blocks and its EMS driver.
#include "pc/dos_memory.h"

#include <gtest/gtest.h>

#include "pc/ems.h"
#include "pc/simulated_machine.h"

namespace quire::pc {
namespace {

// Memory blocks are counted in paragraphs of 16 bytes, hence the shift from linear address to
// segment.
constexpr uint16_t kReaderEnd = kReaderBlockEnd >> 4;
constexpr uint16_t kTop = kConventionalTop >> 4;

// A control block takes one paragraph just before the memory it describes, which is the 1
// subtracted from the free size. 'M' marks a block with others after it and 'Z' the last, here the
// free rest.
TEST(DosMemory, TheReaderIsLoadedWithTheRestFree) {
  SimulatedMachine m;
  MemoryBlock reader = BlockAt(m, kPspSegment);
  EXPECT_EQ(reader.owner, kPspSegment);
  EXPECT_EQ(reader.paragraphs, kReaderEnd - kPspSegment);
  EXPECT_EQ(m.Pc().Peek(Linear(kFirstMcbSegment, 0)), 'M');
  EXPECT_EQ(m.Pc().Peek(Linear(kReaderEnd, 0)), 'Z');
  EXPECT_EQ(LargestFreeBlock(m), kTop - kReaderEnd - 1);
  EXPECT_EQ(m.Pc().Peek16(Linear(kPspSegment, 0x2C)), kEnvironmentSegment);
}

TEST(DosMemory, ShrinkAllocateFreeAndGrowBack) {
  SimulatedMachine m;
  uint16_t largest = 0, segment = 0;
  // Cutting the reader's block at the image start puts the next control block on that very
  // paragraph, so the first free segment is one higher.
  const uint16_t resident = (kImageStart >> 4) - kPspSegment;
  ASSERT_EQ(DosResize(m, kPspSegment, resident, largest), 0);
  // The freed part and the free rest are one block again.
  EXPECT_EQ(LargestFreeBlock(m), kTop - (kImageStart >> 4) - 1);
  ASSERT_EQ(DosAllocate(m, 0x1000, segment, largest), 0);
  EXPECT_EQ(segment, (kImageStart >> 4) + 1);
  // Growing back fails while another block stands in the way.
  EXPECT_EQ(DosResize(m, kPspSegment, kReaderEnd - kPspSegment, largest), kDosInsufficientMemory);
  // On failure `largest` tells how far the block could grow where it stands, and with a neighbour
  // directly behind it that is its present size.
  EXPECT_EQ(largest, resident);
  ASSERT_EQ(DosFree(m, segment), 0);
  ASSERT_EQ(DosResize(m, kPspSegment, kReaderEnd - kPspSegment, largest), 0);
  EXPECT_EQ(BlockAt(m, kPspSegment).paragraphs, kReaderEnd - kPspSegment);
  EXPECT_EQ(LargestFreeBlock(m), kTop - kReaderEnd - 1);
  // Too much: the whole of conventional memory is not there.
  EXPECT_EQ(DosAllocate(m, 0xA000, segment, largest), kDosInsufficientMemory);
  EXPECT_EQ(largest, kTop - kReaderEnd - 1);
  // No block starts at this segment, so there is nothing to free.
  EXPECT_EQ(DosFree(m, 0x1234), kDosBadBlock);
}

TEST(DosMemory, ADamagedChainIsReported) {
  SimulatedMachine m;
  // This overwrites the 'Z' of the last control block. With neither 'M' nor 'Z' there the chain
  // can't be followed, and the allocation must report that, not a lack of memory.
  m.Pc().Poke(Linear(kReaderEnd, 0), 'X');
  uint16_t largest = 0, segment = 0;
  EXPECT_EQ(DosAllocate(m, 0x10, segment, largest), kDosBadMcb);
}

TEST(Ems, PagesThroughTheFrame) {
  SimulatedMachine m;
  Registers r;
  // AH carries the function in and the status out, so AX has to be loaded again before each call.
  r.ax = 0x4100;
  m.Pc().Int67(r);
  EXPECT_EQ(r.ah(), 0x41) << "no driver: the call comes back as it went";
  m.Pc().Ems().Configure(8);
  r.ax = 0x4100;
  m.Pc().Int67(r);
  EXPECT_EQ(r.ah(), 0);
  EXPECT_EQ(r.bx, kEmsFrameSegment);
  r.ax = 0x4300;
  r.bx = 9;
  m.Pc().Int67(r);
  EXPECT_EQ(r.ah(), 0x87) << "more than there are";
  r.ax = 0x4300;
  r.bx = 3;
  m.Pc().Int67(r);
  ASSERT_EQ(r.ah(), 0);
  const uint16_t handle = r.dx;
  // Eight pages less the three just taken; the refused request for nine took none.
  EXPECT_EQ(m.Pc().Ems().FreePages(), 5);
  // Page 0 and page 2 through physical page 0, each keeping its bytes.
  for (uint16_t page : {uint16_t{0}, uint16_t{2}}) {
    // AL is the physical page, BX the logical page and DX the handle.
    r.ax = 0x4400;
    r.bx = page;
    r.dx = handle;
    m.Pc().Int67(r);
    ASSERT_EQ(r.ah(), 0);
    // Both passes write to the same frame address, 40h for page 0 and 42h for page 2. The later
    // checks find both values, so mapping switches the storage and doesn't copy over it.
    m.Pc().Poke(Linear(kEmsFrameSegment, 100), static_cast<uint8_t>(0x40 + page));
  }
  r.ax = 0x4400;
  r.bx = 0;
  r.dx = handle;
  m.Pc().Int67(r);
  EXPECT_EQ(m.Pc().Peek(Linear(kEmsFrameSegment, 100)), 0x40);
  EXPECT_EQ(m.Pc().Ems().PageBytes(m, handle, 2)->at(100), 0x42);
  r.ax = 0x4400;
  // The handle owns logical pages 0 to 2, so 3 is the first one beyond. The failed call leaves
  // page 0 mapped, and that is the mapping saved next.
  r.bx = 3;
  r.dx = handle;
  m.Pc().Int67(r);
  EXPECT_EQ(r.ah(), 0x8A) << "a logical page beyond the handle's";
  // Save and restore the mapping around a change.
  r.ax = 0x4700;
  r.dx = handle;
  m.Pc().Int67(r);
  EXPECT_EQ(r.ah(), 0);
  r.ax = 0x4400;
  // Page 2 would show 42h in the frame, so reading 40h after the restore proves that page 0 came
  // back.
  r.bx = 2;
  r.dx = handle;
  m.Pc().Int67(r);
  r.ax = 0x4800;
  r.dx = handle;
  m.Pc().Int67(r);
  EXPECT_EQ(r.ah(), 0);
  EXPECT_EQ(m.Pc().Peek(Linear(kEmsFrameSegment, 100)), 0x40);
  r.ax = 0x4500;
  r.dx = handle;
  m.Pc().Int67(r);
  EXPECT_EQ(r.ah(), 0);
  EXPECT_EQ(m.Pc().Ems().FreePages(), 8);
  r.ax = 0x4400;
  r.bx = 0;
  r.dx = handle;
  m.Pc().Int67(r);
  EXPECT_EQ(r.ah(), 0x83) << "a released handle";
}

// The same name fails before the driver is configured and opens after, so a program can detect EMS
// by trying to open it.
TEST(Ems, TheDeviceOpensOnlyWithADriver) {
  SimulatedMachine m;
  int16_t handle = -1;
  EXPECT_NE(m.Pc().Dos().Open("EMMXXXX0", pc::OpenMode::ReadWrite, handle), 0);
  m.Pc().Ems().Configure(1);
  ASSERT_EQ(m.Pc().Dos().Open("EMMXXXX0", pc::OpenMode::ReadWrite, handle), 0);
  EXPECT_EQ(m.Pc().Dos().Close(handle), 0);
  EXPECT_EQ(m.OpenHandles(), 0);
}

TEST(Fcb, FileNamesFromTheTail) {
  struct Case {
    const char* text;
    // 0 is the default drive, 1 is A and 2 is B.
    uint8_t drive;
    const char* name;
    uint32_t stop;  // where the parse stopped
  };
  const Case cases[] = {
      {"notes.txt rest", 0, "NOTES   TXT", 9},
      {"  ,b:Other.doc", 2, "OTHER   DOC", 14},
      {"verylongname.text", 0, "VERYLONGTEX", 17},
      {"*.c", 0, "????????C  ", 3},
      {"", 0, "           ", 0},
  };
  // In the second case three separators are skipped, "b:" gives drive 2, and the nine characters
  // of "Other.doc" end the parse at 3 + 2 + 9 = 14. Overlong parts are cut to 8 and 3 characters
  // but still read to their end, and "*" fills its part with question marks.
  for (const Case& c : cases) {
    SimulatedMachine m;
    const uint32_t text = 0x2000, fcb = 0x3000;
    std::string s = c.text;
    for (std::size_t i = 0; i < s.size(); ++i) m.Pc().Poke(text + uint32_t(i), uint8_t(s[i]));
    // A carriage return ends the text, as it ends a DOS command tail.
    m.Pc().Poke(text + uint32_t(s.size()), 13);
    EXPECT_EQ(m.Pc().ParseFcb(text, fcb) - text, c.stop) << c.text;
    EXPECT_EQ(m.Pc().Peek(fcb), c.drive) << c.text;
    std::string name;
    for (uint32_t i = 1; i < 12; ++i) name.push_back(static_cast<char>(m.Pc().Peek(fcb + i)));
    EXPECT_EQ(name, c.name) << c.text;
  }
}

}  // namespace
}  // namespace quire::pc
