/*
 * Checks the simulated machine that other tests lean on, and the heap that lives in its memory.
 * Keys, breaks and port values are scripted first and then used up in order by reads through Pc();
 * waiting for a key moves a simulated clock, and a read with nothing left throws instead of
 * hanging. Display checks write to video memory and compare cells and the mask of changed rows.
 * The heap checks keep their state in a HeapState beside the machine and follow its top and free
 * count.
 */
#include "pc/simulated_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/program_end.h"
#include "pc/heap.h"

namespace quire::pc {
namespace {

TEST(SimulatedMachine, KeysArriveInScriptOrder) {
  SimulatedMachine m;
  m.Key('x');
  m.ExtendedKey(0x3B);
  m.Keys("ok");
  EXPECT_EQ(m.KeysLeft(), 4u);
  // Keystroke takes the scan code, then the character. With scan code 0 the value equals the bare
  // character, while an extended key has character 0.
  EXPECT_EQ(m.Pc().ReadKeystroke(), Keystroke(0, 'x'));
  EXPECT_EQ(m.Pc().ReadKeystroke(), Keystroke(0x3B, 0));
  EXPECT_EQ(m.Pc().ReadKeystroke(), 'o');
  EXPECT_EQ(m.Pc().ReadKeystroke(), 'k');
  EXPECT_FALSE(m.Pc().KeyWaiting());
  EXPECT_THROW(m.Pc().ReadKeystroke(), SimulatedMachine::OutOfKeys);
}

// Looking for a key takes nothing; the key is still there to be read.
TEST(SimulatedMachine, KeyWaitingTakesNothing) {
  SimulatedMachine m;
  m.Key('a');
  EXPECT_TRUE(m.Pc().KeyWaiting());
  EXPECT_TRUE(m.Pc().KeyWaiting());
  EXPECT_EQ(m.Pc().ReadKeystroke(), 'a');
}

TEST(SimulatedMachine, IdleWithAKeyWaitingReturnsAtOnce) {
  SimulatedMachine m;
  m.Key('a');
  ASSERT_TRUE(m.Pc().KeyWaiting());
  EXPECT_NO_THROW(m.Pc().Idle());  // the script is empty, but a key waits
  EXPECT_EQ(m.Pc().IdleCount(), 1);
  EXPECT_EQ(m.Pc().ReadKeystroke(), 'a');
  // With no key waiting and none scripted, idling could never end, so it throws.
  EXPECT_THROW(m.Pc().Idle(), SimulatedMachine::OutOfKeys);
}

TEST(SimulatedMachine, DelayedKeyArrivesWhenTheClockPassesIt) {
  SimulatedMachine m;
  m.Script({Keystroke(0, 'z'), false, 700});
  EXPECT_FALSE(m.Pc().KeyWaiting());  // a poll does not move the clock
  EXPECT_EQ(m.Milliseconds(), 0u);
  m.Pc().Pause(200);
  EXPECT_EQ(m.Milliseconds(), 200u);
  EXPECT_EQ(m.Pc().ReadKeystroke(), 'z');  // a wait lets the time pass
  // The full 700 ms run from the read: 200 + 700 = 900. The earlier pause doesn't count towards
  // the key's delay.
  EXPECT_EQ(m.Milliseconds(), 900u);
}

// The read returns 0 and the break itself is a separate flag, which TakeBreak clears as it reports
// it.
TEST(SimulatedMachine, CtrlBreakIsSeenOnce) {
  SimulatedMachine m;
  m.CtrlBreak();
  EXPECT_TRUE(m.Pc().KeyWaiting());
  EXPECT_EQ(m.Pc().ReadKeystroke(), 0);
  EXPECT_TRUE(m.Pc().TakeBreak());
  EXPECT_FALSE(m.Pc().TakeBreak());
}

TEST(SimulatedMachine, ScriptedPortReadsThenTheDefault) {
  SimulatedMachine m;
  m.ScriptPort(0x3DA, {0x08, 0x01});
  EXPECT_EQ(m.Pc().In(0x3DA), 0x08);
  EXPECT_EQ(m.Pc().In(0x3DA), 0x01);
  // Unscripted, the status port still shows a retrace now and then, so waits end.
  bool retrace = false;
  for (int i = 0; i < 8; ++i) retrace |= (m.Pc().In(0x3DA) & 1) != 0;
  EXPECT_TRUE(retrace);
  m.ClearPortLog();
  m.Pc().Out(0x3D8, 0x09);
  m.Pc().In(0x378);
  ASSERT_EQ(m.PortLog().size(), 2u);
  EXPECT_TRUE(m.PortLog()[0].write);
  EXPECT_EQ(m.PortLog()[0].port, 0x3D8);
  EXPECT_EQ(m.PortLog()[0].value, 0x09);
  EXPECT_FALSE(m.PortLog()[1].write);
  EXPECT_EQ(m.PortLog()[1].port, 0x378);
}

TEST(SimulatedMachine, EnvironmentAndParameters) {
  SimulatedMachine m;
  EXPECT_EQ(m.GetEnv("PATH"), std::nullopt);
  m.SetEnv("PATH", "C:\\DOS;C:\\BOOKS");
  EXPECT_EQ(m.GetEnv("PATH"), "C:\\DOS;C:\\BOOKS");
  m.Pc().SetParams({"7"});
  ASSERT_EQ(m.Pc().Params().size(), 1u);
  EXPECT_EQ(m.Pc().Params()[0], "7");
}

TEST(SimulatedMachine, FindsFilesAlongADirectoryListWithoutRegardToCase) {
  SimulatedMachine m;
  m.AddFile("C:\\BOOKS\\help.doc", "x");
  m.AddFile("C:\\HELP.DOC", "y");
  m.SetCurrentDirectory("C:\\BOOKS");
  EXPECT_EQ(m.FindFileAlong("HELP.DOC", ".;C:\\"), "C:\\BOOKS\\help.doc");
  // The empty entry between the semicolons is skipped. Were it taken as the current directory, the
  // copy in C:\BOOKS would be found first.
  EXPECT_EQ(m.FindFileAlong("HELP.DOC", "C:\\DOS;;C:\\"), "C:\\HELP.DOC");
  EXPECT_EQ(m.FindFileAlong("HELP.DOC", "C:\\DOS"), std::nullopt);
}

TEST(SimulatedMachine, CellsOfTheDisplayedPage) {
  SimulatedMachine m;
  m.Pc().Poke16(Linear(0xB800, 160 * 2 + 2 * 4), 0x1F41);  // column 5, row 3
  EXPECT_EQ(m.CharAt(5, 3), 'A');
  EXPECT_EQ(m.AttrAt(5, 3), 0x1F);
  EXPECT_EQ(m.RowText(3), std::string(4, ' ') + "A" + std::string(75, ' '));
  // Each cell gives two hex digits, so the six from offset 6 are columns 4 to 6.
  EXPECT_EQ(m.RowAttrs(3).substr(6, 6), "071F07");
  EXPECT_NE(m.Pc().DirtyRows() & (uint64_t{1} << 2), 0u);

  SimulatedMachine mono(VideoConfig{Adapter::Mda, false, 7, 25});
  mono.Pc().Poke16(Linear(0xB000, 0), 0x0742);
  EXPECT_EQ(mono.CharAt(1, 1), 'B');  // mode 7 shows segment B000h
}

TEST(SimulatedMachine, MovedBytesMarkTheRowsTheyReach) {
  SimulatedMachine m;
  const uint32_t page = Linear(0xB800, 0);
  m.Pc().Poke16(page + 160 * 4, 0x1E58);  // row 5, column 1
  m.Pc().ClearDirtyRows();
  // The destination comes first, then the source. Bit n of the mask stands for row n + 1, so rows
  // 3 and 4 give 1100 in binary.
  m.Pc().MoveBytes(page + 160 * 2, page + 160 * 4, 160 * 2);  // rows 5-6 to rows 3-4
  EXPECT_EQ(m.CharAt(1, 3), 'X');
  EXPECT_EQ(m.AttrAt(1, 3), 0x1E);
  EXPECT_EQ(m.Pc().DirtyRows(), uint64_t{0b1100}) << "the rows written, not those read";
  m.Pc().ClearDirtyRows();
  m.Pc().MoveBytes(page + 158, page + 160 * 4, 4);  // the last cell of row 1 and the first of row 2
  EXPECT_EQ(m.Pc().DirtyRows(), uint64_t{0b11});
  EXPECT_EQ(m.CharAt(80, 1), 'X');
  m.Pc().ClearDirtyRows();
  m.Pc().MoveBytes(0x500, 0x600, 16);  // outside video memory
  EXPECT_EQ(m.Pc().DirtyRows(), 0u);
  // Across the end of the address space the bytes wrap as Poke wraps them.
  m.Pc().Poke(0x00000, 0xAB);
  m.Pc().Poke(0x00001, 0xCD);
  // The second byte's target, 100000h, wraps to 0, which is also where the first byte is read
  // from, so that one must be read before it is overwritten.
  m.Pc().MoveBytes(0xFFFFF, 0x00000, 2);
  EXPECT_EQ(m.Pc().Peek(0xFFFFF), 0xAB);
  EXPECT_EQ(m.Pc().Peek(0x00000), 0xCD);
}

TEST(SimulatedMachine, ExitProceduresRunNewestFirstAndOnce) {
  SimulatedMachine m;
  std::string order;
  m.Pc().AddExitProcedure([&] { order += "a"; });
  m.Pc().AddExitProcedure([&] { order += "b"; });
  m.Pc().RunExitProcedures();
  // The second run must find nothing left, or "ba" would be added twice.
  m.Pc().RunExitProcedures();
  EXPECT_EQ(order, "ba");
}

// Sizes and the origin round up to multiples of 8: 5 takes 8 and 17 takes 24, so the top ends at
// 10018h + 18h = 10030h. A request for 0 still takes 8 bytes, which gives it an address of its
// own.
TEST(Heap, BlocksAreRoundedAndTakenUpward) {
  SimulatedMachine m;
  HeapState heap;
  HeapInit(heap, 0x10003, 0x20000);
  EXPECT_EQ(heap.origin, 0x10008u);
  uint32_t a = HeapAlloc(m, heap, 5);
  uint32_t b = HeapAlloc(m, heap, 0);
  uint32_t c = HeapAlloc(m, heap, 17);
  EXPECT_EQ(a, 0x10008u);
  EXPECT_EQ(b, 0x10010u);
  EXPECT_EQ(c, 0x10018u);
  EXPECT_EQ(heap.top, 0x10030u);
}

// Freeing the newest block first only lowers the top, so no free entry is made.
TEST(Heap, StackOrderGivesEverythingBack) {
  SimulatedMachine m;
  HeapState heap;
  HeapInit(heap, 0x10000, 0x20000);
  uint32_t a = HeapAlloc(m, heap, 100);
  uint32_t b = HeapAlloc(m, heap, 200);
  HeapFree(heap, b, 200);
  HeapFree(heap, a, 100);
  EXPECT_EQ(heap.top, heap.origin);
  EXPECT_EQ(heap.freeCount, 0);
}

TEST(Heap, AFreedBlockBelowTheTopIsReusedAndMergedBack) {
  SimulatedMachine m;
  HeapState heap;
  HeapInit(heap, 0x10000, 0x20000);
  uint32_t a = HeapAlloc(m, heap, 64);
  uint32_t b = HeapAlloc(m, heap, 64);
  HeapFree(heap, a, 64);
  // Block b still lies above, so the top can't come down and the hole is recorded instead. Two
  // requests of 32 then use it up exactly, and its entry disappears.
  EXPECT_EQ(heap.freeCount, 1);
  EXPECT_EQ(HeapAlloc(m, heap, 32), a);  // out of the freed block
  EXPECT_EQ(HeapAlloc(m, heap, 32), a + 32);
  EXPECT_EQ(heap.freeCount, 0);
  HeapFree(heap, a, 32);
  HeapFree(heap, a + 32, 32);
  HeapFree(heap, b, 64);  // the top comes down over both free blocks
  EXPECT_EQ(heap.top, heap.origin);
  EXPECT_EQ(heap.freeCount, 0);
}

TEST(Heap, OverflowEndsTheProgramWithRuntimeError203) {
  SimulatedMachine m;
  HeapState heap;
  HeapInit(heap, 0x10000, 0x10100);
  EXPECT_EQ(HeapAlloc(m, heap, 0x100), 0x10000u);  // an exact fit is fine
  try {
    HeapAlloc(m, heap, 1);
    ADD_FAILURE() << "no program end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, kHeapOverflowExitCode);
  }
  EXPECT_NE(m.ConsoleTranscript().find("Runtime error 203"), std::string::npos);
  // Rounding the first two up to a multiple of 8 in 32 bits would wrap to 0 and pass for a tiny
  // request. The third is simply larger than the 80000h bytes there are.
  for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF9u, 0x200000u}) {
    HeapState empty;
    HeapInit(empty, 0x10000, 0x90000);
    EXPECT_THROW(HeapAlloc(m, empty, size), ProgramEnd) << size;
  }
  HeapState inverted;
  // The origin becomes 10008h, past the end at 10004h. An unsigned end minus origin would wrap to
  // a huge amount of room, yet the request must fail.
  HeapInit(inverted, 0x10005, 0x10004);  // origin rounds above the end
  EXPECT_THROW(HeapAlloc(m, inverted, 8), ProgramEnd);
}

}  // namespace
}  // namespace quire::pc
