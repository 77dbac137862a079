/*
 * Turns a CGA attribute byte into a terminal style: flags and, in the colour models, a pair
 * number. The model chosen from the terminal's abilities decides the numbering. StyleOf and
 * ColoursOfPair must stay each other's inverse, or cells show wrong colours.
 */
#include "host/cell_style.h"

#include "host/cp437.h"

namespace quire::host {

namespace {

// With 8 colours pair 0 is fixed at white (CGA light grey) on black, so that
// combination takes pair 0 and black on black takes its number, 7.
constexpr int kLightGreyOnBlack = 7;

int EightColourPair(int foreground, int background) {
  // Both arguments are 0 to 7, so light grey on blue (7, 1) is pair 15.
  int index = background * 8 + foreground;
  if (index == kLightGreyOnBlack) return 0;
  if (index == 0) return kLightGreyOnBlack;
  return index;
}

CellStyle MonoStyle(uint8_t attr, bool blink) {
  CellStyle style;
  int foreground = attr & 0x07, background = (attr >> 4) & 0x07;
  if (foreground == 0 && background == 0) {
    style.blank = true;  // 00h, 08h, 80h, 88h show nothing on a monochrome adapter
    return style;
  }
  // Reverse wins whatever the foreground; underline needs 01h or 09h, blink bit aside.
  if (background == 7)
    style.flags |= kStyleReverse;
  else if (foreground == 1 && background == 0)
    style.flags |= kStyleUnderline;
  if (attr & 0x08) style.flags |= kStyleBold;
  if (blink && (attr & 0x80)) style.flags |= kStyleBlink;
  return style;
}

}  // namespace

ColourModel ChooseColourModel(const TerminalColours& terminal, bool colourDisplay,
                              ColoursSetting setting) {
  if (!colourDisplay || !terminal.hasColours || terminal.colours < 8) return ColourModel::Mono;
  if (setting == ColoursSetting::Cga ||
      (setting == ColoursSetting::Auto && (terminal.rgb || terminal.direct)))
    return ColourModel::Direct;
  // Pairs run from 1 to 256 here, so 256 pairs counting pair 0 are one too few.
  if (terminal.colours >= 16 && terminal.pairs > 256) return ColourModel::Ansi16;
  if (terminal.pairs >= 64) return ColourModel::Ansi8;
  return ColourModel::Mono;
}

CellStyle StyleOf(uint8_t attr, ColourModel model, bool blink) {
  if (model == ColourModel::Mono) return MonoStyle(attr, blink);
  CellStyle style;
  bool blinking = blink && (attr & 0x80);
  if (blinking) style.flags |= kStyleBlink;
  // With blink on, bit 7 is no background intensity: 9Eh becomes 1Eh, pair 31, but stays pair 159
  // with blink off.
  uint8_t colours = blink ? static_cast<uint8_t>(attr & 0x7F) : attr;
  if (model == ColourModel::Ansi8) {
    // Bold stands in for a bright foreground; a bright background falls back to its dark colour.
    if (colours & 0x08) style.flags |= kStyleBold;
    style.pair = EightColourPair(colours & 0x07, (colours >> 4) & 0x07);
  } else {
    style.pair = 1 + colours;
  }
  return style;
}

// Pair 0 is not counted.
int PairCount(ColourModel model) {
  switch (model) {
    case ColourModel::Direct:
    case ColourModel::Ansi16:
      return 256;
    case ColourModel::Ansi8:
      return 63;
    case ColourModel::Mono:
      return 0;
  }
  return 0;
}

PairColours ColoursOfPair(int pair, ColourModel model) {
  if (model == ColourModel::Ansi8) {
    // Undoes the swap of 0 and 7 made in EightColourPair.
    int index = pair == 0 ? kLightGreyOnBlack : pair == kLightGreyOnBlack ? 0 : pair;
    return {kCgaToAnsi[index % 8], kCgaToAnsi[index / 8]};
  }
  // Pair 31 gives back 1Eh: foreground 14, background 1.
  int attr = (pair - 1) & 0xFF;
  int foreground = attr & 0x0F, background = attr >> 4;
  if (model == ColourModel::Direct)
    return {static_cast<int>(kCgaRgb[foreground]), static_cast<int>(kCgaRgb[background])};
  return {kCgaToAnsi[foreground], kCgaToAnsi[background]};
}

}  // namespace quire::host
