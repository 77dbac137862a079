#include "web/frame_painter.h"

#include <algorithm>

#include "web/font.h"

namespace quire::web {

namespace {

constexpr uint32_t kMonoNormal = 0xAAAAAA, kMonoIntense = 0xFFFFFF;

// The pixel as it lies in the RGBA buffer, red first.
uint32_t Rgba(uint32_t rgb) {
  return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// The line-drawing characters C0h-DFh carry their eighth dot into the ninth,
// so that lines and blocks run on into the next cell without a gap.
bool CarriesIntoNinthDot(uint8_t character) {
  return character >= 0xC0 && character <= 0xDF;
}

struct CellColours {
  uint32_t foreground = 0, background = 0;
  bool underline = false, blank = false;
};

CellColours ColoursOf(uint8_t attr, bool blink, bool mono) {
  CellColours c;
  if (!mono) {
    c.foreground = kCgaRgb[attr & 0x0F];
    c.background = kCgaRgb[blink ? (attr >> 4) & 0x07 : attr >> 4];
    return c;
  }
  // The monochrome adapter: 00h shows nothing, a light background is reverse
  // video, foreground 1 on black is underlined, bit 3 is the bright intensity.
  int foreground = attr & 0x07, background = (attr >> 4) & 0x07;
  if (foreground == 0 && background == 0) {
    c.blank = true;
    if (!blink && (attr & 0x80)) c.background = kMonoNormal;
    return c;
  }
  uint32_t ink = (attr & 0x08) ? kMonoIntense : kMonoNormal;
  if (background == 7) {
    c.foreground = 0;
    c.background = ink;
  } else {
    c.foreground = ink;
    c.underline = foreground == 1 && background == 0;
  }
  return c;
}

}  // namespace

CellGeometry GeometryFor(pc::Adapter adapter, bool colourDisplay, uint8_t rows) {
  bool small = rows > 25;  // 43 and 50 rows: the 8 x 8 font
  switch (adapter) {
    case pc::Adapter::Mda:
      return {9, 14, 1, true};
    case pc::Adapter::Cga:
      return {8, 8, 2, !colourDisplay};
    case pc::Adapter::Ega:
      return {8, small ? 8 : 14, 1, !colourDisplay};
    case pc::Adapter::Mcga:
      return {8, small ? 8 : 16, 1, !colourDisplay};
    case pc::Adapter::Vga:
      break;
  }
  return {9, small ? 8 : 16, 1, !colourDisplay};
}

void FramePainter::Configure(const CellGeometry& geometry, uint8_t rows) {
  geometry_ = geometry;
  rows_ = std::clamp<uint8_t>(rows, 1, 50);
  pixels_.assign(static_cast<std::size_t>(Width()) * Height(), Rgba(0));
}

void FramePainter::Paint(const uint8_t* page, uint64_t dirtyRows, bool blink) {
  for (int row = 0; row < rows_; ++row) {
    if (!(dirtyRows >> row & 1)) continue;
    const uint8_t* cells = page + row * 160;
    for (int column = 0; column < 80; ++column)
      PaintCell(column, row, cells[2 * column], cells[2 * column + 1], blink);
  }
}

void FramePainter::PaintCell(int column, int row, uint8_t character, uint8_t attr, bool blink) {
  const CellGeometry& g = geometry_;
  CellColours colours = ColoursOf(attr, blink, g.mono);
  uint32_t ink = Rgba(colours.foreground), paper = Rgba(colours.background);
  const uint8_t* glyph = FontGlyphs(g.glyphLines) + character * g.glyphLines;
  bool ninth = g.width == 9 && CarriesIntoNinthDot(character);
  int underlineLine = g.glyphLines - 1;
  uint32_t* origin = pixels_.data() + static_cast<std::size_t>(row) * g.Height() * Width() +
                     static_cast<std::size_t>(column) * g.width;
  for (int line = 0; line < g.glyphLines; ++line) {
    unsigned bits = colours.blank ? 0 : glyph[line];
    if (colours.underline && line == underlineLine) bits = 0xFF;
    unsigned ninthDot = ninth ? bits & 1 : 0;
    if (colours.underline && line == underlineLine) ninthDot = 1;
    for (int repeat = 0; repeat < g.lineRepeat; ++repeat) {
      uint32_t* out = origin + static_cast<std::size_t>(line * g.lineRepeat + repeat) * Width();
      for (int dot = 0; dot < 8; ++dot) out[dot] = (bits >> (7 - dot) & 1) ? ink : paper;
      if (g.width == 9) out[8] = ninthDot ? ink : paper;
    }
  }
}

uint32_t FramePainter::PixelAt(int x, int y) const {
  uint32_t p = pixels_[static_cast<std::size_t>(y) * Width() + x];
  return (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
}

CursorPlace FramePainter::Cursor(const pc::VideoState& state, bool hidden,
                                 const uint8_t* page) const {
  CursorPlace place;
  if (hidden || state.cursorColumn >= 80 || state.cursorRow >= rows_) return place;
  place.visible = true;
  place.column = state.cursorColumn;
  place.row = state.cursorRow;
  // The BIOS shape counts lines of the 8-line cell in colour modes and of the
  // 14-line cell in mode 7; the adapter fits it to its own cell as the VGA's
  // cursor emulation does: a shape in the lower half keeps to the bottom of
  // the cell (6-7, the underline, becomes 13-14 of 16), others are scaled.
  int units = state.mode == 7 ? 14 : 8;
  int height = geometry_.Height();
  int start = state.cursorStart & 0x1F, end = std::min<int>(state.cursorEnd & 0x1F, units - 1);
  if (units == 8 && height > 8 && start >= 4) {
    place.top = start + height - 9;
    place.bottom = end + height - 8;
  } else {
    place.top = start * height / units;
    place.bottom = (end + 1) * height / units;
  }
  place.bottom = std::clamp(place.bottom, place.top + 1, height);
  uint8_t attr = page[place.row * 160 + place.column * 2 + 1];
  place.rgb = ColoursOf(attr, state.blink, geometry_.mono).foreground;
  if (geometry_.mono && place.rgb == 0) place.rgb = kMonoNormal;
  return place;
}

}  // namespace quire::web
