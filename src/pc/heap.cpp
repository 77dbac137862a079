#include "pc/heap.h"

#include "base/program_end.h"
#include "pc/machine.h"

namespace quire::pc {

namespace {
uint32_t Rounded(uint32_t size) {
  return (size + 7u) & ~7u;
}
}  // namespace

void HeapInit(HeapState& heap, uint32_t origin, uint32_t end) {
  heap = HeapState{};
  heap.origin = heap.top = Rounded(origin);
  heap.end = end;
}

uint32_t HeapAlloc(Machine& machine, HeapState& heap, uint32_t size) {
  // A size that rounding would wrap can never fit.
  size = size > kMemorySize ? kMemorySize : Rounded(size == 0 ? 1 : size);
  for (int i = 0; i < heap.freeCount; ++i) {
    HeapState::Block& block = heap.freeList[i];
    if (block.size < size) continue;
    uint32_t address = block.start;
    block.start += size;
    block.size -= size;
    if (block.size == 0) {
      for (int k = i; k + 1 < heap.freeCount; ++k) heap.freeList[k] = heap.freeList[k + 1];
      --heap.freeCount;
    }
    return address;
  }
  if (heap.top > heap.end || heap.end - heap.top < size) {
    machine.Con().WriteLine();
    machine.Con().WriteLine("Runtime error 203: heap overflow");
    throw ProgramEnd{kHeapOverflowExitCode};
  }
  uint32_t address = heap.top;
  heap.top += size;
  return address;
}

void HeapFree(HeapState& heap, uint32_t address, uint32_t size) {
  size = Rounded(size == 0 ? 1 : size);
  if (address + size == heap.top) {
    heap.top = address;
    // Free blocks that now touch the top go back to it as well.
    bool merged = true;
    while (merged) {
      merged = false;
      for (int i = 0; i < heap.freeCount; ++i) {
        HeapState::Block block = heap.freeList[i];
        if (block.start + block.size != heap.top) continue;
        heap.top = block.start;
        for (int k = i; k + 1 < heap.freeCount; ++k) heap.freeList[k] = heap.freeList[k + 1];
        --heap.freeCount;
        merged = true;
        break;
      }
    }
    return;
  }
  if (heap.freeCount < HeapState::kMaxFree) heap.freeList[heap.freeCount++] = {address, size};
  // A full free list loses the block; the stack-ordered use of the reader never gets there.
}

}  // namespace quire::pc
