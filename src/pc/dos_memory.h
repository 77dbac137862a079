#pragma once
// DOS memory control blocks over the emulated 640 KB: the reader's own block
// as DOS left it after loading the reader, and the services that allocate,
// resize and free blocks (INT 21h 48h, 49h, 4Ah). A block's control block
// stands in the paragraph before it: the byte 'M' ('Z' for the last one), the
// owner's PSP segment (0 when free) and the size in paragraphs.
#include <cstdint>

namespace quire::pc {

class Machine;

// The reader's program segment prefix, and its control block just below it.
inline constexpr uint16_t kPspSegment = 0x0080;
inline constexpr uint16_t kFirstMcbSegment = kPspSegment - 1;
// Where DOS's loader ended the reader's block: its heap and stack lie below,
// and the memory above is left for the programs it runs.
inline constexpr uint32_t kReaderBlockEnd = 0x60000;
// The reader's environment block, named at offset 2Ch of its PSP.
inline constexpr uint16_t kEnvironmentSegment = 0x0070;

inline constexpr uint16_t kDosInsufficientMemory = 8, kDosBadMcb = 7, kDosBadBlock = 9;

struct MemoryBlock {
  uint16_t segment = 0;  // first paragraph of the block (after its control block)
  uint16_t owner = 0;    // 0: free
  uint16_t paragraphs = 0;
};

// The control blocks as DOS leaves them once the reader is loaded: the
// reader's block from its PSP to kReaderBlockEnd, the rest of conventional
// memory one free block. Also the PSP's environment segment.
void InitDosMemory(Machine& m);

// INT 21h 48h: a block of `paragraphs`; on failure (8) `largest` is the biggest free block.
uint16_t DosAllocate(Machine& m, uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
// INT 21h 49h.
uint16_t DosFree(Machine& m, uint16_t segment);
// INT 21h 4Ah: the block at `segment` becomes `paragraphs` long; on failure
// (8) `largest` is the most it could have.
uint16_t DosResize(Machine& m, uint16_t segment, uint16_t paragraphs, uint16_t& largest);
// The biggest free block, in paragraphs (what 48h with FFFFh reports).
uint16_t LargestFreeBlock(Machine& m);
// The block that starts at `segment`, read from its control block.
MemoryBlock BlockAt(const Machine& m, uint16_t segment);

}  // namespace quire::pc
