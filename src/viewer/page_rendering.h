#pragma once
// The text window: rows 2 to ScreenRows - 1, one publication line per row.
#include <cstdint>

namespace quire {
struct Reader;
}

namespace quire::viewer {

inline constexpr uint8_t kRightMarker = 0xAF;  // "»": more text to the right
inline constexpr uint8_t kLeftMarker = 0xAE;   // "«": the view is shifted right

void DrawPage(Reader& r);
void DrawLine(Reader& r, uint16_t line, uint8_t row);
// Moves the text window's rows down one (insertTop: row 2 becomes blank) or up one.
void ScrollWindow(Reader& r, bool insertTop);

}  // namespace quire::viewer
