#pragma once
// The marked block, which follows the view, and the section around the top line.
#include <cstdint>

namespace quire {
struct Reader;
}

namespace quire::viewer {

uint16_t LastVisibleLine(const Reader& r);
void ToggleMarking(Reader& r);
void UpdateBlock(Reader& r);
uint16_t SectionStartLine(Reader& r);
uint16_t SectionEndLine(const Reader& r);

}  // namespace quire::viewer
