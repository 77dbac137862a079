/*
 * Keeps expanded memory pages in host vectors, one per handle, and copies them in and out of the
 * page frame in emulated memory. Between two mappings the frame holds the current bytes of a
 * mapped page and the stored copy may be stale, so every path that replaces a mapping or reads a
 * page writes the frame back first. Configure sets the number of pages and forgets all handles;
 * Call then serves requests from registers and leaves a status in AH.
 */
#include "pc/ems.h"

#include <cstring>

#include "pc/machine.h"

namespace quire::pc {

namespace {

enum Status : uint8_t {
  kOk = 0,
  kBadHandle = 0x83,
  kBadFunction = 0x84,
  kNoHandles = 0x85,
  kMoreThanTotal = 0x87,
  kMoreThanFree = 0x88,
  kZeroPages = 0x89,
  kBadLogicalPage = 0x8A,
  kBadPhysicalPage = 0x8B,
  kAlreadySaved = 0x8D,
  kNothingSaved = 0x8E,
};

constexpr uint16_t kMaxHandles = 255;

uint8_t* FrameAt(Machine& machine, uint8_t physical) {
  return machine.MemoryAt(Linear(kEmsFrameSegment, 0) + physical * kEmsPageSize);
}

}  // namespace

void EmsDriver::Configure(uint16_t pages) {
  totalPages_ = pages;
  handles_.clear();
  saved_.clear();
  frame_ = {};
  nextHandle_ = 1;
}

uint16_t EmsDriver::FreePages() const {
  std::size_t used = 0;
  for (const auto& [handle, pages] : handles_) used += pages.size();
  return static_cast<uint16_t>(totalPages_ - used);
}

// Copies the bytes but keeps the mapping, so it can be repeated at will. An unmapped slot has
// nothing to store and is passed over.
void EmsDriver::WriteBack(Machine& machine, uint8_t physical) {
  Mapping& m = frame_[physical];
  if (!m.mapped) return;
  auto it = handles_.find(m.handle);
  if (it != handles_.end() && m.page < it->second.size())
    std::memcpy(it->second[m.page].data(), FrameAt(machine, physical), kEmsPageSize);
}

// All checks come before any change, so a failed call leaves the old mapping in place. Page FFFFh
// unmaps the slot; the frame's bytes themselves are not cleared.
uint8_t EmsDriver::Map(Machine& machine, uint8_t physical, uint16_t page, uint16_t handle) {
  if (physical >= kEmsPhysicalPages) return kBadPhysicalPage;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return kBadHandle;
  if (page != 0xFFFF && page >= it->second.size()) return kBadLogicalPage;
  // Needed even when the same page is mapped again, or the copy below would overwrite newer bytes
  // in the frame with the stored ones.
  WriteBack(machine, physical);
  if (page == 0xFFFF) {
    frame_[physical] = {};
    return kOk;
  }
  std::memcpy(FrameAt(machine, physical), it->second[page].data(), kEmsPageSize);
  frame_[physical] = {handle, page, true};
  return kOk;
}

void EmsDriver::Call(Machine& machine, Registers& r) {
  if (!Present()) return;  // no driver: the call returns as it came
  uint8_t status = kOk;
  switch (r.ah()) {
    case 0x41:
      r.bx = kEmsFrameSegment;
      break;
    case 0x42:
      r.bx = FreePages();
      r.dx = totalPages_;
      break;
    case 0x43:
      // The order of the tests decides the status. With 100 pages in all and 30 free, asking for
      // 150 gives 87h and asking for 50 gives 88h.
      if (r.bx == 0) {
        status = kZeroPages;
      } else if (r.bx > totalPages_) {
        status = kMoreThanTotal;
      } else if (r.bx > FreePages()) {
        status = kMoreThanFree;
      } else if (handles_.size() >= kMaxHandles) {
        status = kNoHandles;
      } else {
        while (handles_.count(nextHandle_) != 0 || nextHandle_ == 0) ++nextHandle_;
        handles_[nextHandle_] = std::vector<Page>(r.bx, Page{});
        // Counting on from the handle just given means a released number comes back only after the
        // 16-bit counter wraps. The loop above then skips 0 and handles still open.
        r.dx = nextHandle_++;
      }
      break;
    case 0x44:
      status = Map(machine, r.al(), r.bx, r.dx);
      break;
    case 0x45: {
      auto it = handles_.find(r.dx);
      if (it == handles_.end()) {
        status = kBadHandle;
        break;
      }
      // Slots of this handle are dropped without a write-back, since its pages go away with it.
      for (Mapping& m : frame_)
        if (m.mapped && m.handle == r.dx) m = {};
      handles_.erase(it);
      saved_.erase(r.dx);
      break;
    }
    case 0x47:
      if (handles_.count(r.dx) == 0) {
        status = kBadHandle;
      } else if (saved_.count(r.dx) != 0) {
        status = kAlreadySaved;
      } else {
        // Only the mapping is saved, not the bytes of the pages. Each handle can hold one saved
        // mapping at a time.
        saved_[r.dx] = frame_;
      }
      break;
    case 0x48: {
      auto it = saved_.find(r.dx);
      if (handles_.count(r.dx) == 0) {
        status = kBadHandle;
      } else if (it == saved_.end()) {
        status = kNothingSaved;
      } else {
        // Copied out first, because erasing the entry destroys it. The erase also lets the handle
        // save again.
        SavedMap map = it->second;
        saved_.erase(it);
        for (uint8_t p = 0; p < kEmsPhysicalPages; ++p) {
          // A page of a handle released meanwhile is left unmapped.
          if (map[p].mapped && handles_.count(map[p].handle) != 0) {
            Map(machine, p, map[p].page, map[p].handle);
          } else {
            // Map stores the old page itself; this branch does not go through it and has to do so
            // before forgetting the mapping.
            WriteBack(machine, p);
            frame_[p] = {};
          }
        }
      }
      break;
    }
    default:
      status = kBadFunction;
      break;
  }
  // Only AH is replaced, so AL comes back as the caller set it.
  r.set_ah(status);
}

std::optional<std::vector<uint8_t>> EmsDriver::PageBytes(Machine& machine, uint16_t handle,
                                                         uint16_t page) {
  // Brings the stored pages up to date with the frame, without which a mapped page would show its
  // bytes from before it was mapped.
  for (uint8_t p = 0; p < kEmsPhysicalPages; ++p) WriteBack(machine, p);
  auto it = handles_.find(handle);
  if (it == handles_.end() || page >= it->second.size()) return std::nullopt;
  return std::vector<uint8_t>(it->second[page].begin(), it->second[page].end());
}

}  // namespace quire::pc
