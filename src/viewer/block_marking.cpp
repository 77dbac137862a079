#include "viewer/block_marking.h"

#include <algorithm>

#include "core/reader.h"
#include "viewer/page_rendering.h"
#include "viewer/volumes.h"

namespace quire::viewer {

namespace {

constexpr uint8_t kBlockOnlyRights = 3;

uint16_t S(const Reader& r, int k) {
  return r.record().SectionTable(k);
}

// A cap of 0 would allow no line at all and make the block empty; the
// strictest cap that still means something, one line, stands in for it.
uint16_t EffectiveCap(const Reader& r) {
  return std::max<uint16_t>(r.record().OutputLineCap(), 1);
}

// The free end's line: the last visible one; in a book of several volumes,
// where the view has left the block's volume, that volume's edge on the side
// of the view, since a block lies in one volume.
uint16_t FreeEnd(const Reader& r) {
  const uint8_t shown = r.volumes.shown, volume = r.block.blockVolume;
  if (shown == volume) return LastVisibleLine(r);
  return shown > volume ? VolumeLines(r, volume) : 1;
}

void FollowView(Reader& r) {
  BlockState& b = r.block;
  uint16_t v = FreeEnd(r);
  if (v > b.blockAnchor) {
    b.blockStart = b.blockAnchor;
    b.blockEnd = v;
  } else if (v == b.blockAnchor) {
    b.blockStart = b.blockEnd = b.blockAnchor;
  } else {
    b.blockStart = v;
    b.blockEnd = b.blockAnchor;
  }
}

}  // namespace

uint16_t LastVisibleLine(const Reader& r) {
  uint32_t last = r.nav.topLine + r.core.screenRows - 3u;
  return static_cast<uint16_t>(std::min<uint32_t>(r.core.lineCount, last));
}

void ToggleMarking(Reader& r) {
  BlockState& b = r.block;
  if (b.markingActive) {
    b.markingActive = false;
  } else {
    b.markingActive = true;
    b.blockFollows = true;
    b.blockVolume = r.volumes.shown;
    b.blockAnchor = LastVisibleLine(r);
    b.blockStart = b.blockEnd = b.blockAnchor;
  }
  DrawPage(r);
}

void UpdateBlock(Reader& r) {
  BlockState& b = r.block;
  uint16_t s = b.blockStart;
  if (b.markingActive && b.blockFollows) FollowView(r);
  if (r.record().OutputRights() != kBlockOnlyRights) return;
  uint16_t cap = EffectiveCap(r);
  if (static_cast<uint16_t>(b.blockEnd - b.blockStart) < cap) return;
  // Held at the cap from the start the block had before this move.
  uint32_t end = static_cast<uint32_t>(s) + cap - 1;
  b.blockStart = s;
  b.blockEnd = static_cast<uint16_t>(std::min<uint32_t>(end, VolumeLines(r, b.blockVolume)));
}

uint16_t SectionStartLine(Reader& r) {
  int n = r.record().SectionCount();
  uint16_t top = r.nav.topLine;
  // The lines before the first section count as part of it.
  if (n > 0 && top < S(r, 1)) return S(r, 1);
  r.block.currentSection = static_cast<uint16_t>(n);
  for (int i = 1; i <= n - 1; ++i) {
    if (S(r, i) <= top && top < S(r, i + 1)) {
      r.block.currentSection = static_cast<uint16_t>(i);
      return S(r, i);
    }
  }
  return n > 0 ? S(r, n) : 1;
}

uint16_t SectionEndLine(const Reader& r) {
  int n = r.record().SectionCount();
  uint16_t top = r.nav.topLine;
  uint16_t count = r.core.lineCount;
  auto before = [&](int k) {
    return std::min<uint16_t>(static_cast<uint16_t>(S(r, k) - 1), count);
  };
  if (n > 0 && top < S(r, 1)) return n > 1 ? before(2) : count;
  for (int i = 1; i <= n - 1; ++i) {
    if (S(r, i + 1) > top) return before(i + 1);
  }
  return count;
}

}  // namespace quire::viewer
