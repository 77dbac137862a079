/*
 * Exercises swapping the reader out of memory while a program runs, on a simulated DOS machine
 * with expanded memory (EMS), disks and dated files. Some tests call the steps directly, in the
 * order ChooseSwapPath, SwapPrepare, SwapExec, SwapCleanup; others queue keys and let the reader's
 * own loop start the program line. A callback run as the child looks at memory, file and pages
 * while the reader is away, and checks after the run look for what was restored or released. Tests
 * with a table of cases build a machine for each case, so that files, EMS pages and the chosen
 * digit do not carry over.
 */
#include "launcher/memory_swapping.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/main_loop.h"
#include "core/reader.h"
#include "launcher/running_a_program.h"
#include "pc/dos_memory.h"
#include "publication/layout.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "support/fixture_builder.h"
#include "support/screen_assertions.h"
#include "viewer/page_rendering.h"
#include "viewer/reader_harness.h"
#include "viewer/volumes.h"

namespace quire::testing {
namespace {

using Program = pc::SimulatedMachine::Program;
using launcher::work::kCommandTail;
using launcher::work::kFcb1;
using launcher::work::kFcb2;

// The first name ChooseSwapPath tries when C: can be used; a fresh file under it moves the choice
// on to qzswap2.
constexpr char kSwapFile[] = "C:\\qzswap1.$$$";
constexpr char kTool[] = "C:\\DOS\\TOOL.COM";

// The program line sits among ordinary lines, and a queued X starts it. The 40 numbered lines give
// the image some real text to lose.
std::vector<uint8_t> Book(const std::string& programLine = "[X:TOOL notes.txt]Run the tool") {
  FixtureBuilder b;
  b.Title("Swapping");
  b.Line("Before the program");
  b.Line(programLine);
  b.NumberedLines(40, "After ");
  return b.Build();
}

// A copy of the bytes from kImageStart up to, but not including, top. Being a copy, it stays as it
// was while the child overwrites the memory itself.
std::vector<uint8_t> Image(pc::Machine& m, uint32_t top) {
  return std::vector<uint8_t>(m.MemoryAt(pc::kImageStart), m.MemoryAt(top));
}

// Packs a date as DOS directory entries do: years since 1980 from bit 9, the month from bit 5, the
// day below. 15 December 2026 gives 46 * 512 + 12 * 32 + 15 = 23951.
uint16_t DosDate(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Every byte of the image but the first paragraph (where DOS put the child's
// memory control block) is the child's: the reader was really away.
bool ImageOverwritten(pc::Machine& m, uint32_t top) {
  // The 16 bytes skipped are that one paragraph. The top passed in must lie beyond it, and a
  // single byte that differs from the fill makes the answer false.
  return std::all_of(m.MemoryAt(pc::kImageStart + 16), m.MemoryAt(top),
                     [](uint8_t b) { return b == pc::Machine::kChildFill; });
}

// The PATH entry is what lets a bare TOOL in a program line be found as C:\DOS\TOOL.COM. A test
// that builds its own machine gets none of this setup and must set PATH again if it starts TOOL by
// that bare name.
struct Swapping : ::testing::Test {
  pc::SimulatedMachine m;
  Swapping() {
    m.SetCurrentDirectory("C:\\BOOK");
    m.SetEnv("PATH", "C:\\DOS");
  }
  // Callers read r.heap.top only after this returns, because the saved region takes heap space and
  // the top marks the end of the image.
  Reader& Start() {
    Reader& r = StartReader(m, Book());
    // A saved region on the heap, so that the image holds heap blocks too.
    screen::SaveRegion(r, 10, 5, 40, 12, 15, 1, 1);
    return r;
  }
  // The bytes of the swap storage while the program runs.
  std::vector<uint8_t> Stored(Reader& r, uint32_t size) {
    std::vector<uint8_t> bytes;
    if (r.launcher.swap.emsUsed) {
      for (uint16_t page = 0; bytes.size() < size; ++page) {
        auto p = m.Pc().Ems().PageBytes(m, r.launcher.swap.emsHandle, page);
        if (!p) break;
        bytes.insert(bytes.end(), p->begin(), p->end());
      }
      bytes.resize(std::min<std::size_t>(bytes.size(), size));
    } else if (auto contents = m.File(kSwapFile)) {
      bytes.assign(contents->begin(), contents->end());
    }
    return bytes;
  }
};

TEST_F(Swapping, TheImageGoesOutAndComesBackByteForByte) {
  struct Case {
    uint16_t emsPages;
    bool inEms;
  };
  // No EMS goes to disk, 64 pages hold the whole image, and 3 pages (48 KB) are too few, so that
  // the disk is used although some EMS is there.
  for (Case c : {Case{0, false}, Case{64, true}, Case{3, false}}) {
    pc::SimulatedMachine sm;
    sm.SetEnv("PATH", "C:\\DOS");
    sm.Pc().Ems().Configure(c.emsPages);
    Reader& r = StartReader(sm, Book());
    screen::SaveRegion(r, 10, 5, 40, 12, 15, 1, 1);
    const uint32_t top = r.heap.top;
    ASSERT_TRUE(launcher::SwapPrepare(r, top, launcher::ChooseSwapPath(r))) << c.emsPages;
    EXPECT_EQ(r.launcher.swap.emsUsed, c.inEms);
    EXPECT_EQ(r.launcher.swap.diskUsed, !c.inEms);
    EXPECT_EQ(uint32_t(r.launcher.swap.swapSize), top - pc::kImageStart);
    // Copied after SwapPrepare, so that anything the preparation changed inside the image belongs
    // to the expected bytes too.
    const std::vector<uint8_t> before = Image(sm, top);
    bool overwritten = false;
    std::vector<uint8_t> stored;
    sm.AddProgram(kTool, {0, 0, [&](pc::SimulatedMachine& child, const std::string&) {
                            overwritten = ImageOverwritten(child, top);
                            // The reader's state is away: read what the storage holds by the work
                            // area.
                            if (c.inEms) {
                              // The word at offset 14 of the work area is the EMS handle. It can
                              // still be read here because the work area is not overwritten with
                              // the image.
                              uint16_t handle = child.Pc().Peek16(launcher::kWorkAreaAddress + 14);
                              for (uint16_t p = 0; stored.size() < before.size(); ++p) {
                                auto bytes = child.Pc().Ems().PageBytes(child, handle, p);
                                if (!bytes) break;
                                stored.insert(stored.end(), bytes->begin(), bytes->end());
                              }
                              // Pages come in units of 16 KB, so the last one usually holds bytes
                              // past the image: 100,000 bytes need 7 pages, or 114,688 bytes, and
                              // the rest is cut off. Taking the smaller size keeps storage that is
                              // too short from being padded, so that the comparison still fails.
                              stored.resize(std::min(stored.size(), before.size()));
                            } else {
                              auto contents = child.File(kSwapFile);
                              // Taken at its full length, unlike the pages: a swap file even one
                              // byte longer than the image fails the comparison.
                              if (contents) stored.assign(contents->begin(), contents->end());
                            }
                          }});
    uint16_t result = launcher::SwapExec(r, String80(kTool), String80("notes.txt"));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(overwritten) << "the child used the reader's memory";
    EXPECT_EQ(stored, before) << "the storage holds the image and nothing else";
    EXPECT_EQ(Image(sm, top), before) << "nothing lost, " << c.emsPages << " EMS pages";
    // The reader's block has its old size again.
    EXPECT_EQ(pc::BlockAt(sm, pc::kPspSegment).paragraphs,
              (pc::kReaderBlockEnd >> 4) - pc::kPspSegment);
    launcher::SwapCleanup(r);
    EXPECT_FALSE(sm.FileExists(kSwapFile));
    // Equality with the configured count also covers the 3-page case, where the EMS that was too
    // small must not stay partly reserved.
    EXPECT_EQ(sm.Pc().Ems().FreePages(), c.emsPages);
    EXPECT_EQ(sm.OpenHandles(), 0);
  }
}

TEST_F(Swapping, WithEnoughEmsNoSwapFileIsMadeAndThePagesAreReleased) {
  m.Pc().Ems().Configure(100);
  // Starts as true, the wrong answer, so that the expectation below holds only if the program ran
  // and saw no file.
  bool fileDuringRun = true;
  uint16_t freeDuringRun = 0;
  m.AddProgram(kTool, {0, 0, [&](pc::SimulatedMachine& sm, const std::string&) {
                         fileDuringRun = sm.FileExists(kSwapFile);
                         freeDuringRun = sm.Pc().Ems().FreePages();
                       }});
  m.Key('X');
  RunScript(m, Book());
  ASSERT_EQ(m.ChildRuns().size(), 1u);
  EXPECT_FALSE(fileDuringRun);
  EXPECT_LT(freeDuringRun, 100);
  EXPECT_EQ(m.Pc().Ems().FreePages(), 100);
  EXPECT_EQ(m.Pc().Ems().OpenHandles(), 0u);
}

TEST_F(Swapping, WithoutEmsTheHiddenSwapFileExistsOnlyDuringTheRun) {
  // Stays empty unless the callback runs, so a program that never started cannot pass for one that
  // saw the right attributes.
  std::optional<uint8_t> attributes;
  m.AddProgram(kTool, {0, 0, [&](pc::SimulatedMachine& sm, const std::string&) {
                         attributes = sm.AttributesOf(kSwapFile);
                       }});
  m.Key('X');
  // Answers the wait for a key after the program. The reader then goes back to the page, which the
  // check of row 2 relies on; when the keys run out it is still running, hence the false
  // out.ended.
  m.Key(' ');
  Outcome out = RunScript(m, Book());
  ASSERT_FALSE(out.ended);
  ASSERT_EQ(m.ChildRuns().size(), 1u);
  EXPECT_EQ(attributes, uint8_t{0x06}) << "hidden and system, in the root of C:";
  EXPECT_FALSE(m.FileExists(kSwapFile));
  EXPECT_EQ(m.OpenHandles(), 0);
  EXPECT_ROW(m, 2, "Before the program");
}

TEST_F(Swapping, ABigProgramRunsOnlyWithTheReaderSwappedOut) {
  // 400,000 bytes do not fit beside the reader, but do in the memory it leaves.
  m.AddProgram(kTool, {400000, 0, {}});
  m.Key('X');
  RunScript(m, Book("[X:TOOL]Run"));
  EXPECT_EQ(m.ChildRuns().size(), 1u);
  // The same program and size on a second machine, where only the option differs: this shows that
  // the first run succeeded because of the swapping and not because the program fitted anyway.
  pc::SimulatedMachine plain;
  plain.SetEnv("PATH", "C:\\DOS");
  plain.AddProgram(kTool, {400000, 0, {}});
  plain.Key('X');
  RunScript(plain, Book("[X -S:TOOL]Run without swapping"));
  EXPECT_TRUE(plain.ChildRuns().empty());
  EXPECT_NE(plain.RowText(10).find("Not enough memory to run program."), std::string::npos);
}

TEST_F(Swapping, OptionSRunsWithoutSwappingButStillChoosesThePath) {
  m.AddFile(kSwapFile, "another copy's");
  // Dated today, the file counts as another copy's that is in use. The choice therefore passes to
  // digit 2, which shows below that a path was chosen even though nothing was swapped.
  m.SetFileDate(kSwapFile, DosDate(2026, 12, 15));
  bool fileDuringRun = true;
  m.AddProgram(kTool, {0, 0, [&](pc::SimulatedMachine& sm, const std::string&) {
                         fileDuringRun = sm.FileExists("C:\\qzswap2.$$$");
                       }});
  m.Key('X');
  RunScript(m, Book("[X -s:TOOL]Run"));
  ASSERT_EQ(m.ChildRuns().size(), 1u);
  EXPECT_FALSE(fileDuringRun);
  // The name is kept without its drive and root directory, unlike the full path that
  // ChooseSwapPath returns.
  EXPECT_EQ(app::ReaderOf(m).launcher.swap.swapFileName.view(), "qzswap2.$$$");
  EXPECT_EQ(m.File(kSwapFile), "another copy's");
}

TEST_F(Swapping, TheSwapDriveFromAFloppy) {
  struct Case {
    bool cPresent;
    uint8_t cMedia;
    const char* path;
  };
  // With the reader started from A:, C: is taken only when it is present with media byte F8h. A
  // missing C:, or one with F9h, leaves the swap file in the root of A:.
  const Case cases[] = {{true, 0xF8, "C:\\qzswap1.$$$"},
                        {false, 0xF8, "A:\\qzswap1.$$$"},
                        {true, 0xF9, "A:\\qzswap1.$$$"}};
  for (const Case& c : cases) {
    pc::SimulatedMachine sm;
    sm.SetDrive('A', {true, 0xF0, 1000000});
    sm.SetDrive('C', {c.cPresent, c.cMedia, 1000000});
    sm.SetCurrentDirectory("A:\\BOOK");
    Reader& r = StartReader(sm, Book());
    // Gives C: a current directory other than its root before going back to A:. Without this, a
    // choice that left C: in its root would go unnoticed by the GetDir(3) check.
    sm.ChDir("C:\\DOS");
    sm.ChDir("A:\\BOOK");
    EXPECT_EQ(launcher::ChooseSwapPath(r).view(), c.path);
    EXPECT_EQ(sm.GetDir(0), "A:\\BOOK") << "back on the drive and directory it was";
    // GetDir counts drives from 1 for A:, with 0 for the current one, so 3 is C:. With no C: in
    // the machine there is no directory to compare.
    if (c.cPresent) {
      EXPECT_EQ(sm.GetDir(3), "C:\\DOS");
    }
  }
}

TEST_F(Swapping, LeftoverSwapFilesByTheDateRules) {
  struct Case {
    uint16_t date;
    bool stale;
  };
  // Today is 15 December.
  const Case cases[] = {
      {DosDate(2026, 11, 10), true},   // an earlier month, a smaller day
      {DosDate(2026, 11, 20), false},  // the previous month, a larger day
      {DosDate(2026, 12, 14), false},  // yesterday
      {DosDate(2026, 12, 13), true},   // two days before
      {DosDate(2026, 12, 15), false},  // today
      {DosDate(2026, 10, 20), true},   // two months before
      {DosDate(2025, 12, 15), false},  // a year before: the year is not looked at
  };
  for (const Case& c : cases) {
    pc::SimulatedMachine sm;
    sm.AddFile(kSwapFile, "left over");
    sm.SetAttributes(kSwapFile, 0x06);
    sm.SetFileDate(kSwapFile, c.date);
    Reader& r = StartReader(sm, Book());
    // The rule compares months and days only. 20 November is 25 days old but counts as fresh,
    // since the month is the previous one and the day, 20, is above 15; 10 November is stale
    // because its day is below 15.
    EXPECT_EQ(launcher::IsStaleSwapFile(c.date, sm.Today()), c.stale) << c.date;
    String80 path = launcher::ChooseSwapPath(r);
    EXPECT_EQ(path.view(), c.stale ? "C:\\qzswap1.$$$" : "C:\\qzswap2.$$$") << c.date;
    // No SwapPrepare has run, so the stale file was already deleted while the path was chosen. A
    // fresh one is stepped over and stays.
    EXPECT_EQ(sm.FileExists(kSwapFile), !c.stale);
  }
}

TEST_F(Swapping, TheDigitStaysRaisedForLaterRuns) {
  m.AddFile(kSwapFile, "fresh");
  m.SetFileDate(kSwapFile, DosDate(2026, 12, 15));
  Reader& r = StartReader(m, Book());
  EXPECT_EQ(launcher::ChooseSwapPath(r).view(), "C:\\qzswap2.$$$");
  // Digit 1 is free again, yet the second call on the same reader must still give digit 2: the
  // digit is kept between calls and does not start over.
  m.Pc().Dos().Delete(kSwapFile);
  EXPECT_EQ(launcher::ChooseSwapPath(r).view(), "C:\\qzswap2.$$$");
}

TEST_F(Swapping, NamesThatCannotBeHadLeaveOtherCopiesFilesAlone) {
  // A stale leftover that cannot be deleted, and all nine names taken by fresh files.
  for (bool allNine : {false, true}) {
    pc::SimulatedMachine sm;
    sm.SetEnv("PATH", "C:\\DOS");
    if (allNine) {
      for (char digit = '1'; digit <= '9'; ++digit) {
        std::string name = std::string("C:\\qzswap") + digit + ".$$$";
        sm.AddFile(name, "in use");
        sm.SetFileDate(name, DosDate(2026, 12, 15));
      }
    } else {
      sm.AddFile(kSwapFile, "in use");
      sm.SetAttributes(kSwapFile, 0x07);  // read-only too
      // Far enough back to be stale, so the name would be reused if the file could be deleted. The
      // read-only bit in 07h prevents that.
      sm.SetFileDate(kSwapFile, DosDate(2026, 1, 1));
    }
    Reader& r = StartReader(sm, Book());
    EXPECT_EQ(launcher::ChooseSwapPath(r).view(), "") << allNine;
    // Without EMS the program then runs without swapping; nothing is written over.
    sm.AddProgram(kTool, {});
    String255 line("[X:TOOL]x");
    // Queued before the call, because RunProgramLine waits for a key once the program has ended.
    sm.Key(' ');
    launcher::RunProgramLine(r, line);
    EXPECT_EQ(sm.ChildRuns().size(), 1u);
    EXPECT_EQ(sm.File(kSwapFile), "in use");
    EXPECT_EQ(sm.OpenHandles(), 0);
  }
}

TEST_F(Swapping, FreeSpaceMustExceedTheImage) {
  for (uint32_t extra : {0u, 1u}) {
    pc::SimulatedMachine sm;
    Reader& r = StartReader(sm, Book());
    // A disk tells its free space in 16-bit counts, whose product cannot be
    // every number: the heap grows until one byte above the image is one.
    auto representable = [](uint32_t bytes) {
      // Looks for a factor s with both s and bytes / s within 16 bits; starting just above bytes /
      // 0xFFFF keeps the quotient in range. 65,537 is prime and fails, while eight bytes more,
      // 65,545, is 5 * 13,109 and passes.
      for (uint32_t s = bytes / 0xFFFF + 1; s <= 0xFFFF; ++s)
        if (bytes % s == 0) return true;
      return false;
    };
    while (!representable(r.heap.top - pc::kImageStart + 1)) pc::HeapAlloc(sm, r.heap, 8);
    // Read only after the heap has stopped growing. Free space equal to this size must be refused,
    // and one byte more must be enough.
    uint32_t size = r.heap.top - pc::kImageStart;
    sm.SetDrive('C', {true, 0xF8, size + extra});
    EXPECT_EQ(launcher::SwapPrepare(r, r.heap.top, String80(kSwapFile)), extra == 1) << extra;
    EXPECT_EQ(sm.FileExists(kSwapFile), extra == 1);
    launcher::SwapCleanup(r);
  }
}

TEST_F(Swapping, APreparedSwapIsNotPreparedTwice) {
  Reader& r = Start();
  ASSERT_TRUE(launcher::SwapPrepare(r, r.heap.top, String80(kSwapFile)));
  // Refused because the first preparation is still open, even though the other path is free; no
  // second file may appear. Only after SwapCleanup can a new one succeed.
  EXPECT_FALSE(launcher::SwapPrepare(r, r.heap.top, String80("C:\\qzswap2.$$$")));
  EXPECT_FALSE(m.FileExists("C:\\qzswap2.$$$"));
  launcher::SwapCleanup(r);
  EXPECT_FALSE(launcher::SwapPrepare(r, pc::kImageStart, String80(kSwapFile))) << "an empty image";
  EXPECT_FALSE(launcher::SwapPrepare(r, r.heap.top, String80())) << "no EMS and no path";
}

TEST_F(Swapping, AProgramTooBigEvenNowGives8AndTheReaderIsIntact) {
  Reader& r = Start();
  const uint32_t top = r.heap.top;
  // More than the 640 KB (655,360 bytes) of conventional memory, so it cannot fit even with the
  // reader away. The result 8 is the DOS error for insufficient memory.
  m.AddProgram(kTool, {700000, 0, {}});
  ASSERT_TRUE(launcher::SwapPrepare(r, top, String80(kSwapFile)));
  const std::vector<uint8_t> before = Image(m, top);
  EXPECT_EQ(launcher::SwapExec(r, String80(kTool), String80()), 8);
  EXPECT_EQ(Image(m, top), before);
  launcher::SwapCleanup(r);
  EXPECT_TRUE(m.ChildRuns().empty());
}

TEST_F(Swapping, AShortWriteRunsNothingAndTheMessageFollows) {
  m.AddProgram(kTool, {});
  Reader& r = Start();
  const uint32_t top = r.heap.top;
  ASSERT_TRUE(launcher::SwapPrepare(r, top, String80(kSwapFile)));
  // Must come after SwapPrepare, which checks the free space: with the disk this small beforehand
  // it would refuse, and the failing write inside SwapExec would never be reached.
  m.SetDrive('C', {true, 0xF8, 40000});  // the disk fills up while the image is written
  const std::vector<uint8_t> before = Image(m, top);
  EXPECT_EQ(launcher::SwapExec(r, String80(kTool), String80()), launcher::kSwapFailed);
  EXPECT_EQ(Image(m, top), before);
  // The length in 16-byte paragraphs from the PSP to the end of the reader's block. A failed swap
  // must not leave the block shrunk, or DOS could hand the reader's memory to others.
  EXPECT_EQ(pc::BlockAt(m, pc::kPspSegment).paragraphs,
            (pc::kReaderBlockEnd >> 4) - pc::kPspSegment);
  launcher::SwapCleanup(r);
  EXPECT_FALSE(m.FileExists(kSwapFile)) << "the part written is deleted";
  EXPECT_TRUE(m.ChildRuns().empty());
}

TEST_F(Swapping, TheLoadGetsTheTailTheFcbsAndThePath) {
  Reader& r = Start();
  std::string tail, path;
  m.AddProgram(kTool, {0, 0, [&](pc::SimulatedMachine& sm, const std::string& t) {
                         tail = t;
                         // The run is already recorded when the callback is called, so the last
                         // entry is this very program.
                         path = sm.ChildRuns().back().path;
                       }});
  ASSERT_TRUE(launcher::SwapPrepare(r, r.heap.top, String80(kSwapFile)));
  EXPECT_EQ(launcher::SwapExec(r, String80(kTool), String80("notes.txt b:Other.doc  rest")), 0);
  launcher::SwapCleanup(r);
  EXPECT_EQ(tail, "notes.txt b:Other.doc  rest") << "no blank in front of the tail";
  EXPECT_EQ(path, kTool);
  auto at = [&](uint32_t field) { return launcher::kWorkAreaAddress + field; };
  // The tail starts with its length: 9 + 1 + 11 + 2 + 4 = 27 characters. They fill offsets 1 to
  // 27, and the carriage return, 13, follows at 28 without being counted.
  EXPECT_EQ(m.Pc().Peek(at(kCommandTail)), 27);
  EXPECT_EQ(m.Pc().Peek(at(kCommandTail) + 28), 13);
  std::string fcb1, fcb2;
  // Byte 0 of an FCB is the drive, 0 for the current one and 2 for B:. Bytes 1 to 11 are the name
  // padded to 8 and the extension to 3, in capitals and without the dot. The third word of the
  // tail goes into neither block.
  for (uint32_t i = 1; i < 12; ++i) {
    fcb1.push_back(static_cast<char>(m.Pc().Peek(at(kFcb1) + i)));
    fcb2.push_back(static_cast<char>(m.Pc().Peek(at(kFcb2) + i)));
  }
  EXPECT_EQ(m.Pc().Peek(at(kFcb1)), 0);
  EXPECT_EQ(fcb1, "NOTES   TXT");
  EXPECT_EQ(m.Pc().Peek(at(kFcb2)), 2);
  EXPECT_EQ(fcb2, "OTHER   DOC");
}

TEST_F(Swapping, AProgramPathBeyond63CharactersIsNotCutIntoAnotherName) {
  Reader& r = Start();
  // Three characters for the drive and root, 50 for the directory and one backslash make 54.
  // TOOLS.COM adds 9 and gives 63; TOOLS2.COM adds 10 and gives 64.
  const std::string dir = "C:\\" + std::string(50, 'D') + "\\";
  const std::string fits = dir + "TOOLS.COM";   // 63 characters
  const std::string over = dir + "TOOLS2.COM";  // 64
  ASSERT_EQ(fits.size(), 63u);
  m.AddProgram(fits, {});
  m.AddProgram(over.substr(0, 63), {});  // what a cut would run
  m.AddProgram(over, {});
  const uint32_t top = r.heap.top;
  for (const std::string& path : {fits, over}) {
    // Prepared anew in each round, since the cleanup at the end of the round gives up the storage.
    // The path that is too long must also leave the image as it was.
    ASSERT_TRUE(launcher::SwapPrepare(r, top, String80(kSwapFile)));
    const std::vector<uint8_t> before = Image(m, top);
    uint16_t result = launcher::SwapExec(r, String80(path), String80());
    EXPECT_EQ(Image(m, top), before);
    launcher::SwapCleanup(r);
    EXPECT_EQ(result, path == fits ? 0 : launcher::kPathTooLong) << path;
  }
  ASSERT_EQ(m.ChildRuns().size(), 1u);
  EXPECT_EQ(m.ChildRuns()[0].path, fits);
}

// A program that breaks the reader's way back: the end comes at once, the
// exit procedures run, and the swap storage is gone all the same.
TEST_F(Swapping, TheFatalEnds) {
  struct Case {
    uint16_t emsPages;
    // Runs as the body of the child, at the time when the reader exists only in its swap storage.
    std::function<void(pc::SimulatedMachine&)> harm;
    int exitCode;
  };
  const Case cases[] = {
      {0,
       [](pc::SimulatedMachine& sm) {
         // It stays resident just above its own block, which the reader needs back.
         uint16_t segment = (pc::kImageStart >> 4) + 1, largest = 0, resident = 0;
         // The child's block starts one paragraph above kImageStart, after its control block. It
         // is first cut to 100h paragraphs (4 KB), which frees the space from which the 10h
         // paragraphs are then taken; that second block is what stands in the way when the
         // reader's block has to grow again.
         pc::DosResize(sm, segment, 0x100, largest);
         pc::DosAllocate(sm, 0x10, resident, largest);
       },
       255},
      {0, [](pc::SimulatedMachine& sm) { sm.AddFile(kSwapFile, "cut short"); }, 254},
      {64,
       [](pc::SimulatedMachine& sm) {
         pc::Registers regs;
         regs.ax = 0x4500;  // it releases the reader's pages
         // The handle comes from the work area, as the reader's own record of it is away with the
         // image.
         regs.dx = sm.Pc().Peek16(launcher::kWorkAreaAddress + 14);
         sm.Pc().Int67(regs);
       },
       253},
  };
  for (const Case& c : cases) {
    pc::SimulatedMachine sm;
    sm.SetEnv("PATH", "C:\\DOS");
    sm.Pc().Ems().Configure(c.emsPages);
    sm.AddProgram(kTool,
                  {0, 0, [&](pc::SimulatedMachine& child, const std::string&) { c.harm(child); }});
    int exits = 0;
    // Counts how often the exit procedures run: a fatal end has to go through them exactly once,
    // since the checks of file, pages and handles depend on their cleanup.
    sm.Pc().AddExitProcedure([&] { ++exits; });
    sm.Key('X');
    Outcome out = RunScript(sm, Book());
    ASSERT_TRUE(out.ended) << c.exitCode;
    EXPECT_EQ(out.exitCode, c.exitCode);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(sm.FileExists(kSwapFile)) << c.exitCode;
    EXPECT_EQ(sm.Pc().Ems().OpenHandles(), 0u);
    EXPECT_EQ(sm.OpenHandles(), 0);
  }
}

TEST_F(Swapping, AnEndDuringTheWaitReleasesNothingTwiceAndLeavesNothing) {
  // Ctrl-Break at "Press any key": the exit procedure finds nothing reserved.
  m.AddProgram(kTool, {});
  m.Key('X');
  // Queued behind the X, so it arrives after the program has run and not before it starts.
  m.CtrlBreak();
  Outcome out = RunScript(m, Book());
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.exitCode, 255);
  EXPECT_FALSE(m.FileExists(kSwapFile));
}

TEST_F(Swapping, TheExitProcedureReleasesWhatIsStillReserved) {
  for (uint16_t pages : {uint16_t{0}, uint16_t{64}}) {
    pc::SimulatedMachine sm;
    sm.Pc().Ems().Configure(pages);
    Reader& r = StartReader(sm, Book());
    ASSERT_TRUE(launcher::SwapPrepare(r, r.heap.top, String80(kSwapFile)));
    // Called with no SwapCleanup before it, as when the reader ends between preparing and running.
    // Both flags must be clear afterwards, so that a later cleanup finds nothing to release.
    sm.Pc().RunExitProcedures();
    EXPECT_FALSE(sm.FileExists(kSwapFile));
    EXPECT_EQ(sm.Pc().Ems().OpenHandles(), 0u);
    EXPECT_FALSE(r.launcher.swap.emsUsed || r.launcher.swap.diskUsed);
  }
}

}  // namespace
}  // namespace quire::testing

namespace quire::testing {
namespace {

// A book of three volumes: only the volume shown is in the reader's image,
// and it is what goes out and comes back; the others stay with the machine.
TEST_F(Swapping, ABookOfVolumesSwapsTheVolumeShownAndComesBackInIt) {
  auto volume = [](const std::string& first, const std::string& prefix) {
    return FixtureBuilder().Title("Vols").Line(first).NumberedLines(40, prefix).Build();
  };
  std::vector<std::vector<uint8_t>> volumes = {
      volume("First", "One "), volume("[X:TOOL]Run the tool", "Two "), volume("Third", "Three ")};
  m.Pc().SetVolumes(volumes);
  Reader& r = StartReader(m, volumes[0]);
  // Volumes are counted from 0, so this is the second one, whose first line starts the program.
  viewer::ShowVolume(r, 1);
  r.nav.topLine = 1;
  viewer::DrawPage(r);
  const uint32_t top = r.heap.top;
  const std::vector<uint8_t> before = Image(m, top);
  bool overwritten = false;
  m.AddProgram(kTool, {0, 0, [&](pc::SimulatedMachine& child, const std::string&) {
                         overwritten = ImageOverwritten(child, top);
                       }});
  m.Key('X');
  m.Key(' ');
  // Pressed after the return from the program. It lands on the last line of the third volume,
  // which works only if the reader still knows which volume it was in.
  m.ExtendedKey(screen::scan::kEnd);
  try {
    // The loop is called directly because the volume and line were set by hand. It has no end of
    // its own here: the exception thrown when the queued keys run out is the expected way back.
    app::MainLoop(r);
  } catch (const pc::SimulatedMachine::OutOfKeys&) {
  }
  ASSERT_EQ(m.ChildRuns().size(), 1u);
  EXPECT_TRUE(overwritten);
  EXPECT_EQ(uint32_t(r.launcher.swap.swapSize), top - pc::kImageStart);
  EXPECT_LT(r.launcher.swap.swapSize, int32_t(publication::kImageSize + 0x4000))
      << "one volume in the image, not three";
  for (std::size_t v = 0; v < 3; ++v) {
    // With both ends given, std::equal also fails on a difference in length, so a volume cut short
    // or grown is noticed.
    EXPECT_TRUE(std::equal(volumes[v].begin(), volumes[v].end(), m.Pc().Volume(v).begin(),
                           m.Pc().Volume(v).end()));
  }
  // Back in the second volume, and on from there into the third.
  EXPECT_EQ(r.volumes.count, 3);
  EXPECT_EQ(r.volumes.shown, 2);
  EXPECT_ROW(m, 24, "Three 41");
}

}  // namespace
}  // namespace quire::testing
