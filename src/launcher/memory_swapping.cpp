/*
 * Copies the program's image to expanded memory or a disk file, runs another program in the room
 * this frees, and brings the image back. SwapPrepare reserves the storage and notes its kind in
 * the reader's state, so it must succeed before a run. SwapExec puts what it needs into the work
 * area and locals, swaps out, shrinks the memory block, runs the program, grows the block and
 * swaps in. SwapCleanup releases the storage and is also called by the exit procedure. Once the
 * other program has run, a failure to restore the image ends this one.
 */
#include "launcher/memory_swapping.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "base/program_end.h"
#include "core/reader.h"

namespace quire::launcher {

namespace {

constexpr uint16_t kNoHandle = 0xFFFF;
// A DOS read or write takes a 16-bit count, so the image goes in pieces: 70000 bytes go as 32768,
// 32768 and 4464.
constexpr uint32_t kDiskPiece = 32768;
constexpr uint8_t kFixedDisk = 0xF8;
constexpr uint8_t kHiddenSystem = 0x06;
constexpr std::size_t kDigit = 6;  // "qzswap1.$$$": the seventh character
// With the count byte before it and the carriage return after it, a tail of 126 fills 128 bytes.
constexpr std::size_t kMaxTail = 126;
constexpr std::string_view kEmsDevice = "EMMXXXX0";

// SwapWorkArea in the resident part: everything SwapExec needs once the
// image is away is read from here, never from the reader's state.
class WorkArea {
 public:
  explicit WorkArea(pc::Machine& m) : m_(m) {}
  uint8_t Byte(uint32_t field) const { return m_.Peek(At(field)); }
  void SetByte(uint32_t field, uint8_t v) { m_.Poke(At(field), v); }
  uint16_t Word(uint32_t field) const { return m_.Peek16(At(field)); }
  void SetWord(uint32_t field, uint16_t v) { m_.Poke16(At(field), v); }
  uint32_t Long(uint32_t field) const {
    return static_cast<uint32_t>(Word(field) | Word(field + 2) << 16);
  }
  void SetLong(uint32_t field, uint32_t v) {
    SetWord(field, static_cast<uint16_t>(v));
    SetWord(field + 2, static_cast<uint16_t>(v >> 16));
  }
  // A far address of a byte of the work area: its segment is the PSP's.
  void SetFarPointer(uint32_t field, uint32_t target) {
    SetWord(field, static_cast<uint16_t>(At(target) - pc::Linear(pc::kPspSegment, 0)));
    SetWord(field + 2, pc::kPspSegment);
  }
  std::string Text(uint32_t field, std::size_t capacity) const {
    std::string s;
    for (std::size_t i = 0; i < capacity && Byte(field + static_cast<uint32_t>(i)) != 0; ++i)
      s.push_back(static_cast<char>(Byte(field + static_cast<uint32_t>(i))));
    return s;
  }
  void SetText(uint32_t field, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
      SetByte(field + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
    SetByte(field + static_cast<uint32_t>(s.size()), 0);
  }
  static uint32_t At(uint32_t field) { return kWorkAreaAddress + field; }

 private:
  pc::Machine& m_;
};

// The answer is AH, the driver's status, 0 for success. `out` receives BX whatever the status, so
// the status must be looked at first.
uint16_t Int67(pc::Machine& m, uint16_t ax, uint16_t bx, uint16_t dx, uint16_t* out = nullptr) {
  pc::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.dx = dx;
  // Without a driver AH comes back as it was: not 0, so every call fails.
  m.Int67(regs);
  if (out != nullptr) *out = regs.bx;
  return regs.ah();
}

// AL is 0 in 0x4400: the page is mapped to the first place in the page frame, so the copying loops
// use the same frame address for every page.
bool MapPage(pc::Machine& m, uint16_t page, uint16_t handle) {
  return Int67(m, 0x4400, page, handle) == 0;
}

bool CreateSwapFile(Reader& r) {
  SwapState& swap = r.launcher.swap;
  int16_t handle = -1;
  if (r.m().Dos().Open(std::string(swap.swapFilePath.view()), pc::OpenMode::CreateNew, handle,
                       kHiddenSystem) != 0)
    return false;
  swap.fileHandle = handle;
  return true;
}

// Close, unprotect, delete: outcomes are not looked at.
void DeleteFile(pc::Machine& m, int16_t handle, const std::string& path) {
  m.Dos().Close(handle);
  m.Dos().SetAttributes(path, 0);
  m.Dos().Delete(path);
}

void DeleteSwapFile(Reader& r) {
  SwapState& swap = r.launcher.swap;
  DeleteFile(r.m(), swap.fileHandle, std::string(swap.swapFilePath.view()));
  swap.fileHandle = -1;
}

// An end once the program has run and the image cannot be had back: the
// resident part releases the swap storage itself, since the reader's state
// that the exit procedure would read is gone.
[[noreturn]] void EndWithImageLost(pc::Machine& m, int exitCode) {
  // kInEms tells which storage the swap-out used. kImageLost is set before the throw, so that the
  // exit procedure neither reads the reader's state nor releases the storage a second time.
  WorkArea wa(m);
  if (wa.Byte(work::kInEms) == 1) {
    EMSFree(m, wa.Word(work::kHandle));
  } else {
    DeleteFile(m, static_cast<int16_t>(wa.Word(work::kFile)), wa.Text(work::kSwapPath, 80));
  }
  wa.SetByte(work::kImageLost, 1);
  throw ProgramEnd{exitCode};
}

bool SwapOutToEms(pc::Machine& m, WorkArea& wa) {
  const uint16_t handle = wa.Word(work::kHandle);
  const uint32_t frame = pc::Linear(wa.Word(work::kFrame), 0);
  Int67(m, 0x4700, 0, handle);
  // `n` is both the page's number in EMS and its place in the image, and SwapInFromEms counts the
  // same way. The last page carries only the remainder: of 70000 bytes, page 4 takes 4464.
  for (uint16_t n = 0; wa.Long(work::kLeft) > 0; ++n) {
    if (!MapPage(m, n, handle)) return false;
    uint32_t left = wa.Long(work::kLeft);
    uint32_t count = std::min<uint32_t>(left, pc::kEmsPageSize);
    std::memcpy(m.MemoryAt(frame), m.MemoryAt(pc::kImageStart + pc::kEmsPageSize * n), count);
    wa.SetLong(work::kLeft, left - count);
  }
  Int67(m, 0x4800, 0, handle);
  wa.SetByte(work::kInEms, 1);
  return true;
}

bool SwapOutToDisk(pc::Machine& m, WorkArea& wa) {
  const auto file = static_cast<int16_t>(wa.Word(work::kFile));
  if (m.Dos().Seek(file, 0) != 0) return false;
  for (uint32_t offset = 0; wa.Long(work::kLeft) > 0;) {
    uint32_t left = wa.Long(work::kLeft);
    auto piece = static_cast<uint16_t>(std::min(left, kDiskPiece));
    uint16_t written = 0;
    // A full disk shows as a short count and not as an error, so the count is compared too. The
    // image has only been copied, so the caller can still go on.
    if (m.Dos().Write(file, m.MemoryAt(pc::kImageStart + offset), piece, written) != 0 ||
        written != piece)
      return false;
    offset += piece;
    wa.SetLong(work::kLeft, left - piece);
  }
  wa.SetByte(work::kInEms, 0);
  // Closing a duplicate makes DOS commit the file's size and directory entry.
  int16_t duplicate = -1;
  if (m.Dos().Duplicate(file, duplicate) == 0) m.Dos().Close(duplicate);
  return true;
}

void SwapInFromDisk(pc::Machine& m, WorkArea& wa) {
  const auto file = static_cast<int16_t>(wa.Word(work::kFile));
  // By now the other program may have used the image's memory, so a failure cannot return to the
  // caller and ends the program instead.
  if (m.Dos().Seek(file, 0) != 0) EndWithImageLost(m, kSwapFileLost);
  for (uint32_t offset = 0; wa.Long(work::kLeft) > 0;) {
    uint32_t left = wa.Long(work::kLeft);
    auto piece = static_cast<uint16_t>(std::min(left, kDiskPiece));
    uint16_t read = 0;
    if (m.Dos().Read(file, m.MemoryAt(pc::kImageStart + offset), piece, read) != 0 || read != piece)
      EndWithImageLost(m, kSwapFileLost);
    offset += piece;
    wa.SetLong(work::kLeft, left - piece);
  }
}

void SwapInFromEms(pc::Machine& m, WorkArea& wa) {
  const uint16_t handle = wa.Word(work::kHandle);
  const uint32_t frame = pc::Linear(wa.Word(work::kFrame), 0);
  Int67(m, 0x4700, 0, handle);
  for (uint16_t n = 0; wa.Long(work::kLeft) > 0; ++n) {
    if (!MapPage(m, n, handle)) EndWithImageLost(m, kEmsPageLost);
    uint32_t left = wa.Long(work::kLeft);
    uint32_t count = std::min<uint32_t>(left, pc::kEmsPageSize);
    std::memcpy(m.MemoryAt(pc::kImageStart + pc::kEmsPageSize * n), m.MemoryAt(frame), count);
    wa.SetLong(work::kLeft, left - count);
  }
  Int67(m, 0x4800, 0, handle);
}

// The command tail, the program path, the two FCBs and the parameter block.
void PrepareLoad(pc::Machine& m, WorkArea& wa, const std::string& path, const String80& tail) {
  uint16_t environment = m.Peek16(pc::Linear(wa.Word(work::kPsp), 0x2C));
  wa.SetText(work::kProgramPath, std::string_view(path).substr(0, kMaxProgramPath));
  std::size_t count = std::min(tail.size(), kMaxTail);
  wa.SetByte(work::kCommandTail, static_cast<uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i)
    wa.SetByte(work::kCommandTail + 1 + static_cast<uint32_t>(i), tail[i]);
  // The carriage return ends the tail but is not in its count: "/x" is stored as 2, '/', 'x', 13.
  // The text must be complete before the FCBs are made from it.
  wa.SetByte(work::kCommandTail + 1 + static_cast<uint32_t>(count), 13);
  wa.SetWord(work::kParameterBlock, environment);
  wa.SetFarPointer(work::kParameterBlock + 2, work::kCommandTail);
  wa.SetFarPointer(work::kParameterBlock + 6, work::kFcb1);
  wa.SetFarPointer(work::kParameterBlock + 10, work::kFcb2);
  // The first parse returns where it stopped and the second goes on from there, so the FCBs come
  // from successive arguments of the tail.
  uint32_t next = m.ParseFcb(WorkArea::At(work::kCommandTail + 1), WorkArea::At(work::kFcb1));
  m.ParseFcb(next, WorkArea::At(work::kFcb2));
}

String80 RootOf(const std::string& dir) {
  return String80(std::string_view(dir).substr(0, 3));
}

}  // namespace

bool EMSPresent(pc::Machine& m) {
  int16_t handle = -1;
  if (m.Dos().Open(std::string(kEmsDevice), pc::OpenMode::ReadWrite, handle) != 0) return false;
  m.Dos().Close(handle);
  return true;
}

uint16_t EMSPageFrame(pc::Machine& m) {
  uint16_t frame = 0;
  return Int67(m, 0x4100, 0, 0, &frame) == 0 ? frame : 0;
}

// The handle comes back in DX, which the Int67 helper does not hand on, so the call is made here
// with its own registers.
uint16_t EMSAllocate(pc::Machine& m, uint16_t pages) {
  pc::Registers regs;
  regs.ax = 0x4300;
  regs.bx = pages;
  m.Int67(regs);
  return regs.ah() == 0 ? regs.dx : kNoHandle;
}

void EMSFree(pc::Machine& m, uint16_t handle) {
  Int67(m, 0x4500, 0, handle);
}

uint8_t CurrentDrive(pc::Machine& m) {
  return static_cast<uint8_t>(m.CurrentDrive() + 65);
}

int32_t DiskFree(pc::Machine& m, uint8_t drive) {
  pc::Machine::DiskSpace space;
  if (!m.FreeSpace(drive, space)) return -1;
  // Multiplied in 64 bits and then capped: 64 sectors of 512 bytes in 65536 clusters make
  // 2147483648, one more than the result can hold.
  int64_t bytes = int64_t{space.sectorsPerCluster} * space.bytesPerSector * space.freeClusters;
  return static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

// This asks about the current drive, so ChooseSwapPath has to change drives before it can ask
// about another.
bool IsFixedDisk(pc::Machine& m) {
  return m.MediaDescriptor() == kFixedDisk;
}

// The day is in bits 0 to 4 and the month in bits 5 to 8. A file one day old is kept, as its run
// may have passed midnight: on the 10th, a file of the 8th is stale (9 > 8), one of the 9th is not
// (9 > 9).
bool IsStaleSwapFile(uint16_t fileDate, const pc::Machine::Date& today) {
  unsigned day = fileDate & 0x1F, month = (fileDate >> 5) & 0x0F;
  return unsigned(today.day) - 1 > day || unsigned(today.month) - 1 > month;
}

void InitSwap(Reader& r) {
  WorkArea wa(r.m());
  wa.SetText(work::kDeviceName, kEmsDevice);
  wa.SetWord(work::kResult, 1);
  pc::Machine& m = r.m();
  // After an end with the image lost the resident part has released the
  // storage, and the state the exit procedure would read is not the
  // reader's any more (its reference to the machine included).
  m.AddExitProcedure([&r, &m] {
    if (WorkArea(m).Byte(work::kImageLost) == 0) SwapExitProc(r);
  });
}

void ConnectSwapLayer(Reader& r) {
  r.launcher.run.swap = {SwapPrepare, SwapExec, SwapCleanup};
  r.launcher.swap.useEMS = true;
}

void SwapExitProc(Reader& r) {
  SwapCleanup(r);
}

String80 ChooseSwapPath(Reader& r) {
  pc::Machine& m = r.m();
  std::string dir;
  if (!IsFixedDisk(m)) {
    std::string saved = m.GetDir(0);
    m.SetCurrentDrive(2);
    // Drives count from 0 here, so 2 is C:. The number is read back to see whether the change took
    // effect.
    if (m.CurrentDrive() == 2) {
      dir = m.GetDir(0);
      if (!IsFixedDisk(m)) dir.clear();
      m.ChDir(saved);
    }
  }
  if (dir.empty()) dir = m.GetDir(0);
  String80 root = RootOf(dir);
  FixedString<11>& name = r.launcher.swap.swapFileName;
  for (;;) {
    String80 path = root;
    path.Append(name);
    std::optional<pc::Machine::DirEntry> found = m.FindFirst(std::string(path.view()));
    if (!found) return path;
    // Deleting a leftover sends the loop round again with the same name, now free. A recent file
    // moves it to the next digit, which stays in swapFileName, so a later call starts from there.
    if (IsStaleSwapFile(found->date, m.Today())) {
      // A leftover that cannot be deleted cannot be reused either.
      if (m.Dos().Delete(std::string(path.view())) != 0) return String80();
    } else if (name[kDigit] < '9') {
      ++name[kDigit];
    } else {
      // All nine names belong to swap files of other runs: none is touched.
      return String80();
    }
  }
}

bool SwapPrepare(Reader& r, uint32_t heapTop, const String80& path) {
  SwapState& swap = r.launcher.swap;
  pc::Machine& m = r.m();
  // Preparing again before a cleanup would overwrite the handle of storage still held.
  if (swap.emsUsed || swap.diskUsed) return false;
  swap.swapSize = static_cast<int32_t>(heapTop) - static_cast<int32_t>(pc::kImageStart);
  if (swap.swapSize <= 0) return false;
  if (swap.useEMS && EMSPresent(m)) {
    // Rounded up to whole pages: 70000 bytes need 5, since 4 hold only 65536.
    auto pages = static_cast<uint16_t>((swap.swapSize + 16383) / 16384);
    uint16_t handle = EMSAllocate(m, pages);
    if (handle != kNoHandle) {
      swap.emsHandle = handle;
      swap.emsUsed = true;
      swap.frameSegment = EMSPageFrame(m);
      if (swap.frameSegment != 0) return true;
      // Without a page frame the pages cannot be reached, so they are given back and the disk is
      // tried.
      EMSFree(m, handle);
      swap.emsUsed = false;
    }
  }
  if (path.empty()) return false;
  swap.swapFilePath = path;
  // Clearing bit 0x20 makes the letter a capital: 'c' becomes 'C', 67, and less 64 that is drive 3
  // for DiskFree.
  uint8_t drive =
      path.size() >= 2 && path[1] == ':' ? static_cast<uint8_t>(path[0] & ~0x20) : CurrentDrive(m);
  int32_t free = DiskFree(m, static_cast<uint8_t>(drive - 64));
  swap.diskUsed = free > swap.swapSize && CreateSwapFile(r);
  return swap.diskUsed;
}

void SwapCleanup(Reader& r) {
  SwapState& swap = r.launcher.swap;
  // The flags are cleared once the storage is released, so another call, such as the exit
  // procedure's, finds nothing to do.
  if (swap.emsUsed) {
    EMSFree(r.m(), swap.emsHandle);
    swap.emsUsed = false;
  } else if (swap.diskUsed) {
    DeleteSwapFile(r);
    swap.diskUsed = false;
  }
}

uint16_t SwapExec(Reader& r, const String80& path, const String80& tail) {
  // From here on only the machine, the work area and these locals are used:
  // the reader's state is part of the image that goes away.
  pc::Machine& m = r.m();
  const SwapState& swap = r.launcher.swap;
  WorkArea wa(m);
  // This 1 is what the returns before the program has run give, except for a path that is too
  // long.
  wa.SetWord(work::kResult, 1);
  // The reader's stack and the two strings live on the host's stack, which
  // stays where it is: their references are not needed.
  wa.SetLong(work::kSavedStack, 0);
  wa.SetLong(work::kPathReference, 0);
  wa.SetLong(work::kTailReference, 0);
  wa.SetLong(work::kSize, static_cast<uint32_t>(swap.swapSize));
  wa.SetWord(work::kHandle, swap.emsHandle);
  wa.SetWord(work::kFrame, swap.frameSegment);
  wa.SetWord(work::kFile, static_cast<uint16_t>(swap.fileHandle));
  wa.SetWord(work::kPsp, pc::kPspSegment);
  wa.SetText(work::kSwapPath, swap.swapFilePath.view());
  wa.SetByte(work::kImageLost, 0);
  wa.SetLong(work::kLeft, wa.Long(work::kSize));
  const bool ems = swap.emsUsed, disk = swap.diskUsed;
  const std::string program(path.view());
  // A path cut to the 63 characters DOS takes would name another file.
  if (program.size() > kMaxProgramPath) return kPathTooLong;

  if (ems) {
    if (!SwapOutToEms(m, wa)) return wa.Word(work::kResult);
  } else if (disk) {
    if (!SwapOutToDisk(m, wa)) return wa.Word(work::kResult);
  } else {
    return wa.Word(work::kResult);
  }

  const uint16_t psp = wa.Word(work::kPsp);
  // The word at 3 in the memory control block, one paragraph below the PSP, is the block's size.
  // It must be read before the block shrinks, since it is the size to grow back to.
  wa.SetWord(work::kBlockSize, m.Peek16(pc::Linear(static_cast<uint16_t>(psp - 1), 3)));
  uint16_t largest = 0;
  auto resident = static_cast<uint16_t>((pc::kImageStart + 15) / 16 - psp);
  // A failure here can still return: the image is in its place, and the storage stays reserved
  // until SwapCleanup.
  if (pc::DosResize(m, psp, resident, largest) != 0) return wa.Word(work::kResult);

  PrepareLoad(m, wa, program, tail);
  wa.SetWord(work::kResult,
             m.Exec(WorkArea::At(work::kProgramPath), WorkArea::At(work::kParameterBlock)));
  // The block must have its old size before the image is copied back. This can fail if the program
  // left part of itself resident in the freed memory.
  if (pc::DosResize(m, psp, wa.Word(work::kBlockSize), largest) != 0)
    EndWithImageLost(m, kGrowBackFailed);
  // The swap-out counted kLeft down to 0; without this the swap-in would copy nothing.
  wa.SetLong(work::kLeft, wa.Long(work::kSize));
  if (wa.Byte(work::kInEms) == 0) {
    SwapInFromDisk(m, wa);
  } else {
    SwapInFromEms(m, wa);
  }
  return wa.Word(work::kResult);
}

}  // namespace quire::launcher
