/*
 * Manages conventional memory as a chain of control blocks that lives entirely in the emulated
 * memory, with no copy outside it. Allocation and resizing first join neighbouring free blocks,
 * then look through the chain from its first block and cut off what is not needed. Every change
 * must keep the chain gapless: each control block is followed by its own paragraphs and then by
 * the next control block, and only the final one is marked 'Z'. InitDosMemory has to lay the chain
 * down before the other calls can work.
 */
#include "pc/dos_memory.h"

#include "pc/machine.h"

namespace quire::pc {

namespace {

constexpr uint8_t kMiddle = 'M', kLast = 'Z';
constexpr uint16_t kTopParagraph = static_cast<uint16_t>(kConventionalTop >> 4);
// Enough steps for any chain that fits in conventional memory.
constexpr int kMaxBlocks = kTopParagraph;

struct Mcb {
  uint16_t at = 0;  // segment of the control block itself
  uint8_t type = 0;
  uint16_t owner = 0;
  uint16_t size = 0;
  // The one added is the control block's own paragraph. The reader's block at 007Fh with size
  // 5F80h leads to 6000h.
  uint16_t Next() const { return static_cast<uint16_t>(at + 1 + size); }
};

Mcb Read(const Machine& m, uint16_t at) {
  uint32_t base = Linear(at, 0);
  return {at, m.Peek(base), m.Peek16(base + 1), m.Peek16(base + 3)};
}

void Write(Machine& m, const Mcb& mcb) {
  uint32_t base = Linear(mcb.at, 0);
  m.Poke(base, mcb.type);
  m.Poke16(base + 1, mcb.owner);
  m.Poke16(base + 3, mcb.size);
}

bool Valid(const Mcb& mcb) {
  return mcb.type == kMiddle || mcb.type == kLast;
}

// Joins every free block with the free blocks that follow it, as DOS does
// before it looks for room. False when the chain is damaged.
bool Coalesce(Machine& m) {
  uint16_t at = kFirstMcbSegment;
  for (int step = 0; step < kMaxBlocks; ++step) {
    Mcb mcb = Read(m, at);
    if (!Valid(mcb)) return false;
    // Joining also gains the absorbed control block's paragraph, so free blocks of 10 and 5 become
    // one of 16. Taking over the type moves the 'Z' mark along when the absorbed block was the
    // last, which also ends this loop.
    while (mcb.owner == 0 && mcb.type == kMiddle) {
      Mcb next = Read(m, mcb.Next());
      if (!Valid(next)) return false;
      if (next.owner != 0) break;
      mcb.size = static_cast<uint16_t>(mcb.size + 1 + next.size);
      mcb.type = next.type;
      Write(m, mcb);
    }
    if (mcb.type == kLast) return true;
    at = mcb.Next();
  }
  return false;
}

// The control block of the block at `segment`, if the chain holds one.
bool Find(Machine& m, uint16_t segment, Mcb& found) {
  uint16_t at = kFirstMcbSegment;
  for (int step = 0; step < kMaxBlocks; ++step) {
    Mcb mcb = Read(m, at);
    if (!Valid(mcb)) return false;
    if (mcb.at + 1 == segment) {
      found = mcb;
      return true;
    }
    if (mcb.type == kLast) return false;
    at = mcb.Next();
  }
  return false;
}

// Cuts `mcb` to `paragraphs`; the rest becomes a free block after it.
void Split(Machine& m, Mcb& mcb, uint16_t paragraphs) {
  if (mcb.size <= paragraphs) return;
  // One paragraph of the excess becomes the new control block: cutting 100 to 60 leaves 39 free,
  // and cutting off a single paragraph leaves a free block of size 0. The rest inherits the type,
  // so the chain's end stays marked.
  Mcb rest{static_cast<uint16_t>(mcb.at + 1 + paragraphs), mcb.type, 0,
           static_cast<uint16_t>(mcb.size - paragraphs - 1)};
  mcb.type = kMiddle;
  mcb.size = paragraphs;
  Write(m, rest);
  Write(m, mcb);
}

}  // namespace

void InitDosMemory(Machine& m) {
  uint16_t readerEnd = static_cast<uint16_t>(kReaderBlockEnd >> 4);
  Write(m,
        {kFirstMcbSegment, kMiddle, kPspSegment, static_cast<uint16_t>(readerEnd - kPspSegment)});
  // The paragraph subtracted is this control block's own, so that the chain ends exactly at
  // kTopParagraph.
  Write(m, {readerEnd, kLast, 0, static_cast<uint16_t>(kTopParagraph - readerEnd - 1)});
  m.Poke16(Linear(kPspSegment, 0x2C), kEnvironmentSegment);
}

uint16_t DosAllocate(Machine& m, uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  largest = 0;
  if (!Coalesce(m)) return kDosBadMcb;
  uint16_t at = kFirstMcbSegment;
  for (int step = 0; step < kMaxBlocks; ++step) {
    Mcb mcb = Read(m, at);
    if (mcb.owner == 0) {
      // The first block that is big enough is taken, not the best fitting one.
      if (mcb.size >= paragraphs) {
        Split(m, mcb, paragraphs);
        mcb.owner = kPspSegment;
        // Needed even after Split, which writes nothing on an exact fit and otherwise writes the
        // old owner.
        Write(m, mcb);
        segment = static_cast<uint16_t>(mcb.at + 1);
        return 0;
      }
      if (mcb.size > largest) largest = mcb.size;
    }
    if (mcb.type == kLast) break;
    at = mcb.Next();
  }
  return kDosInsufficientMemory;
}

uint16_t DosFree(Machine& m, uint16_t segment) {
  Mcb mcb;
  if (!Find(m, segment, mcb)) return kDosBadBlock;
  // Neighbours are not joined here; the next allocation or resize does that.
  mcb.owner = 0;
  Write(m, mcb);
  return 0;
}

uint16_t DosResize(Machine& m, uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  largest = 0;
  Mcb mcb;
  if (!Coalesce(m)) return kDosBadMcb;
  if (!Find(m, segment, mcb)) return kDosBadBlock;
  if (paragraphs <= mcb.size) {
    Split(m, mcb, paragraphs);
    // The part cut off may now touch a free block behind it.
    Coalesce(m);
    return 0;
  }
  uint32_t room = mcb.size;
  Mcb next;
  bool nextFree = false;
  if (mcb.type == kMiddle) {
    next = Read(m, mcb.Next());
    nextFree = next.owner == 0;
  }
  // A block grows only in place, into a free block right after it, whose control block is gained
  // too: 16 with 10 free behind it can reach 27.
  if (nextFree) room += 1u + next.size;
  if (room < paragraphs) {
    largest = static_cast<uint16_t>(room);
    return kDosInsufficientMemory;
  }
  if (nextFree) {
    // Takes in the whole neighbour first; Split then gives the surplus back.
    mcb.size = static_cast<uint16_t>(room);
    mcb.type = next.type;
    Write(m, mcb);
  }
  Split(m, mcb, paragraphs);
  return 0;
}

uint16_t LargestFreeBlock(Machine& m) {
  uint16_t segment = 0, largest = 0;
  // No block can be this big, so the call only measures.
  DosAllocate(m, 0xFFFF, segment, largest);
  // Stays 0 when the chain is damaged, just as when nothing is free.
  return largest;
}

// The segment is not looked up in the chain, so it must be the start of a real block.
MemoryBlock BlockAt(const Machine& m, uint16_t segment) {
  Mcb mcb = Read(m, static_cast<uint16_t>(segment - 1));
  return {segment, mcb.owner, mcb.size};
}

}  // namespace quire::pc
