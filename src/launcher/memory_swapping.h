#pragma once
// Swapping the reader out of conventional memory while a program runs: the
// image from ImageStart to the heap top goes to EMS pages or to a hidden swap
// file, the reader's memory block shrinks to its resident part, the program
// runs, and everything comes back byte for byte.
#include <cstddef>
#include <cstdint>

#include "base/fixed_string.h"
#include "pc/dos_memory.h"
#include "pc/machine.h"

namespace quire {
struct Reader;
}

namespace quire::launcher {

// SwapWorkArea lies in the resident part, below ImageStart, right after the PSP.
inline constexpr uint32_t kWorkAreaAddress = pc::Linear(pc::kPspSegment, 0x100);

// The fields of SwapWorkArea, by offset, in their order.
namespace work {
inline constexpr uint32_t kDeviceName = 0, kInEms = 9, kSize = 10, kHandle = 14, kFrame = 16,
                          kFile = 18, kPsp = 20, kResult = 22, kLeft = 24, kSavedStack = 28,
                          kPathReference = 32, kTailReference = 36, kBlockSize = 40,
                          kCommandTail = 42, kProgramPath = 170, kFcb1 = 234, kFcb2 = 250,
                          kParameterBlock = 266, kStack = 280,
                          // Beyond the fields above, for an end after a failed swap-in:
                          // the swap file's path and whether the image was lost.
    kSwapPath = 408, kImageLost = 489, kEnd = 490;
}  // namespace work
static_assert(kWorkAreaAddress + work::kEnd <= pc::kImageStart, "the work area stays resident");

// Exit codes of an end after the program ran, when the image cannot be had back.
inline constexpr int kGrowBackFailed = 255, kSwapFileLost = 254, kEmsPageLost = 253;
// SwapExec's result for a program path the work area cannot hold: DOS takes
// at most kMaxProgramPath characters.
inline constexpr uint16_t kPathTooLong = 3;
inline constexpr std::size_t kMaxProgramPath = 63;

// Start-up: SwapExitProc joins the exit procedures.
void InitSwap(Reader& r);
// Start-up: the run-program layer gets the three operations; EMS is allowed.
void ConnectSwapLayer(Reader& r);
void SwapExitProc(Reader& r);

bool SwapPrepare(Reader& r, uint32_t heapTop, const String80& path);
uint16_t SwapExec(Reader& r, const String80& path, const String80& tail);
void SwapCleanup(Reader& r);

// Root directory plus SwapFileName; empty when no name can be had without
// touching another copy's swap file.
String80 ChooseSwapPath(Reader& r);
bool IsFixedDisk(pc::Machine& m);
// A leftover from before yesterday, by the day and month alone.
bool IsStaleSwapFile(uint16_t fileDate, const pc::Machine::Date& today);

bool EMSPresent(pc::Machine& m);
uint16_t EMSPageFrame(pc::Machine& m);
uint16_t EMSAllocate(pc::Machine& m, uint16_t pages);
void EMSFree(pc::Machine& m, uint16_t handle);
uint8_t CurrentDrive(pc::Machine& m);
int32_t DiskFree(pc::Machine& m, uint8_t drive);

}  // namespace quire::launcher
