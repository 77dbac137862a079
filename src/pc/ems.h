#pragma once
// The LIM EMS driver (INT 67h) of the emulated PC: a store of 16,384-byte
// pages, reached through a page frame of four physical pages in upper memory.
// A mapped page's bytes stand in the frame; mapping another page there first
// puts the frame's bytes back into the page that was mapped.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "pc/video_bios.h"

namespace quire::pc {

class Machine;

inline constexpr uint32_t kEmsPageSize = 16384;
inline constexpr uint16_t kEmsFrameSegment = 0xE000;
inline constexpr int kEmsPhysicalPages = 4;

class EmsDriver {
 public:
  // `pages` free pages; 0: no driver at all.
  void Configure(uint16_t pages);
  bool Present() const { return totalPages_ > 0; }
  uint16_t FreePages() const;
  uint16_t TotalPages() const { return totalPages_; }
  std::size_t OpenHandles() const { return handles_.size(); }

  // INT 67h at register level: 41h page frame, 42h page counts, 43h allocate,
  // 44h map, 45h release, 47h save and 48h restore the mapping. AH holds the
  // status on return (0 success).
  void Call(Machine& machine, Registers& r);

  // The bytes of a logical page as the driver holds them (tests look at them).
  std::optional<std::vector<uint8_t>> PageBytes(Machine& machine, uint16_t handle, uint16_t page);

 private:
  struct Mapping {
    uint16_t handle = 0;
    uint16_t page = 0;
    bool mapped = false;
  };
  using Page = std::array<uint8_t, kEmsPageSize>;
  using SavedMap = std::array<Mapping, kEmsPhysicalPages>;

  uint8_t Map(Machine& machine, uint8_t physical, uint16_t page, uint16_t handle);
  void WriteBack(Machine& machine, uint8_t physical);

  uint16_t totalPages_ = 0;
  uint16_t nextHandle_ = 1;
  std::map<uint16_t, std::vector<Page>> handles_;
  std::map<uint16_t, SavedMap> saved_;
  SavedMap frame_{};
};

}  // namespace quire::pc
