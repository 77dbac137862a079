#pragma once
// The PC's text picture in pixels: each cell of video memory drawn from the
// adapter's own font (8 or 9 dots wide, 8, 14 or 16 lines high) in the 16
// colours of the CGA palette, as the display shows it. The page only copies
// the changed lines of this picture onto its canvas.
#include <array>
#include <cstdint>
#include <vector>

#include "pc/video_bios.h"

namespace quire::web {

// The 16 colours as the PC's displays show them, 0xRRGGBB.
using pc::kCgaRgb;

// The size of one character cell and the font it is drawn from.
struct CellGeometry {
  int width = 9;        // dots: 9 on the VGA and MDA, 8 elsewhere
  int glyphLines = 16;  // lines of the font: 8, 14 or 16
  int lineRepeat = 1;   // 2 on the CGA, whose 200 lines the monitor shows twice as high
  bool mono = false;    // a monochrome display: attributes as the MDA shows them

  int Height() const { return glyphLines * lineRepeat; }
};

// The cell an adapter and its display use for `rows` text rows.
CellGeometry GeometryFor(pc::Adapter adapter, bool colourDisplay, uint8_t rows);

// Where the cursor is drawn: its cell, and its lines inside the cell [top, bottom).
struct CursorPlace {
  bool visible = false;
  int column = 0, row = 0;  // 0-based
  int top = 0, bottom = 0;
  uint32_t rgb = 0;  // the colour of the cell's characters, as the PC draws its cursor
  bool operator==(const CursorPlace&) const = default;
};

class FramePainter {
 public:
  // Sets the picture up for `geometry` and `rows` rows; every row is then to be painted.
  void Configure(const CellGeometry& geometry, uint8_t rows);
  const CellGeometry& Geometry() const { return geometry_; }
  uint8_t Rows() const { return rows_; }
  int Width() const { return 80 * geometry_.width; }
  int Height() const { return rows_ * geometry_.Height(); }

  // Paints the rows of `page` (80 cells of character and attribute per row,
  // 160 bytes apart) whose bit is set in `dirtyRows` (bit r for row r + 1);
  // `blink`: attribute bit 7 blinks instead of brightening the background.
  // The picture has no blinking: such a cell is shown steadily.
  void Paint(const uint8_t* page, uint64_t dirtyRows, bool blink);

  // The picture as RGBA bytes, Width() x Height(), line after line.
  const uint8_t* Pixels() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }
  uint32_t PixelAt(int x, int y) const;  // 0xRRGGBB

  // The cursor for the BIOS cursor state, its shape scaled to the cell.
  CursorPlace Cursor(const pc::VideoState& state, bool hidden, const uint8_t* page) const;

 private:
  void PaintCell(int column, int row, uint8_t character, uint8_t attr, bool blink);

  CellGeometry geometry_;
  uint8_t rows_ = 25;
  std::vector<uint32_t> pixels_;
};

}  // namespace quire::web
