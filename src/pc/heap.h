#pragma once
// The runtime's heap inside the reader's memory image. Its bookkeeping is
// plain data kept in the image itself, so swapping the image moves it too.
#include <cstdint>

namespace quire::pc {

class Machine;

struct HeapState {
  static constexpr int kMaxFree = 32;
  struct Block {
    uint32_t start, size;
  };
  uint32_t origin = 0;  // first byte of the heap (linear)
  uint32_t top = 0;     // first byte above the blocks in use
  uint32_t end = 0;     // first byte the heap may not use
  Block freeList[kMaxFree] = {};
  uint8_t freeCount = 0;
};

void HeapInit(HeapState& heap, uint32_t origin, uint32_t end);
// A block of `size` bytes (rounded up to 8); the runtime's heap-overflow end
// (run-time error 203) when there is no room.
uint32_t HeapAlloc(Machine& machine, HeapState& heap, uint32_t size);
// Gives a block back with the size it was taken with.
void HeapFree(HeapState& heap, uint32_t address, uint32_t size);

}  // namespace quire::pc
