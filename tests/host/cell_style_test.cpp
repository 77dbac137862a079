// Attribute bytes to terminal colours and attributes, for each kind of terminal.
#include "host/cell_style.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/cp437.h"

namespace quire::host {
namespace {

// Turns a style into one line of text, so a single string comparison checks the pair number, each
// flag and the blank mark together. A flag that should not be set shows up as an extra word and
// fails the row.
std::string Describe(const CellStyle& s) {
  char buffer[80];
  // The words come in a fixed order: bold, blink, reverse, underline, blank. Expected strings must
  // follow it, so F0h with blink on is "pair 0 blink reverse", not "reverse blink".
  std::snprintf(buffer, sizeof buffer, "pair %d%s%s%s%s%s", s.pair,
                s.flags & kStyleBold ? " bold" : "", s.flags & kStyleBlink ? " blink" : "",
                s.flags & kStyleReverse ? " reverse" : "",
                s.flags & kStyleUnderline ? " underline" : "", s.blank ? " blank" : "");
  return buffer;
}

struct StyleCase {
  uint8_t attr;
  ColourModel model;
  // Whether attribute bit 7 means blinking; when false it belongs to the background.
  bool blink;
  const char* expected;
};

// The 8-colour rows fit background * 8 + foreground with three bits each: 1Eh gives 1 * 8 + 6 =
// 14, and its bright bit becomes bold. Numbers 0 and 7 trade places, so 07h gets pair 0 and 00h
// gets pair 7. In the monochrome rows, blank wins over the other attributes: 88h with blink on is
// neither bold nor blinking.
TEST(CellStyle, AttributesOnEachKindOfTerminal) {
  const StyleCase cases[] = {
      // 16 colours and direct colour: one pair per attribute byte, pair 1 + attribute.
      {0x07, ColourModel::Ansi16, false, "pair 8"},
      {0x00, ColourModel::Ansi16, false, "pair 1"},
      {0x1F, ColourModel::Direct, false, "pair 32"},
      {0xFF, ColourModel::Ansi16, false,
       "pair 256"},  // bright white on bright white: pair above 255
      {0x9F, ColourModel::Ansi16, false,
       "pair 160"},  // bit 7 a bright background while blink is off
      {0x9F, ColourModel::Ansi16, true, "pair 32 blink"},  // and blink while it is on
      {0x1F, ColourModel::Ansi16, true, "pair 32"},
      // 8 colours: bright foreground as bold, bright background folded, pair 0 for 07h.
      {0x07, ColourModel::Ansi8, false, "pair 0"},
      {0x00, ColourModel::Ansi8, false, "pair 7"},
      {0x0F, ColourModel::Ansi8, false, "pair 0 bold"},
      {0x1E, ColourModel::Ansi8, false, "pair 14 bold"},
      {0x9E, ColourModel::Ansi8, false, "pair 14 bold"},
      {0x9E, ColourModel::Ansi8, true, "pair 14 bold blink"},
      // A monochrome adapter's picture.
      {0x07, ColourModel::Mono, false, "pair 0"},
      {0x0F, ColourModel::Mono, false, "pair 0 bold"},
      {0x70, ColourModel::Mono, false, "pair 0 reverse"},
      {0x78, ColourModel::Mono, false, "pair 0 bold reverse"},
      {0xF0, ColourModel::Mono, true, "pair 0 blink reverse"},
      {0xF0, ColourModel::Mono, false, "pair 0 reverse"},
      {0x01, ColourModel::Mono, false, "pair 0 underline"},
      {0x09, ColourModel::Mono, false, "pair 0 bold underline"},
      {0x00, ColourModel::Mono, false, "pair 0 blank"},
      {0x08, ColourModel::Mono, false, "pair 0 blank"},
      {0x88, ColourModel::Mono, true, "pair 0 blank"},
      {0x71, ColourModel::Mono, false, "pair 0 reverse"},
  };
  // The attribute is widened to int for the message because a uint8_t would be streamed as a
  // character.
  for (const StyleCase& c : cases)
    EXPECT_EQ(Describe(StyleOf(c.attr, c.model, c.blink)), c.expected)
        << "attribute " << std::hex << int{c.attr} << " model " << int(c.model) << " blink "
        << c.blink;
}

// Each pair is written as 1 + attribute, the numbering that the 16-colour and direct models share.
// 41h has foreground 1 and background 4, so its pair is 66.
TEST(CellStyle, PairsCarryTheCgaColoursInTheTerminalsOrder) {
  // Blue (1) and red (4), cyan (3) and brown (6) trade places between CGA and ANSI.
  EXPECT_EQ(ColoursOfPair(1 + 0x41, ColourModel::Ansi16).foreground, 4);  // CGA blue is ANSI 4
  EXPECT_EQ(ColoursOfPair(1 + 0x41, ColourModel::Ansi16).background, 1);  // CGA red is ANSI 1
  EXPECT_EQ(ColoursOfPair(1 + 0x63, ColourModel::Ansi16).foreground, 6);
  EXPECT_EQ(ColoursOfPair(1 + 0x63, ColourModel::Ansi16).background, 3);
  // The bright bit stays while the lower three bits are reordered: foreground 14 is 8 + 6 and
  // becomes 8 + 3 = 11, background 12 is 8 + 4 and becomes 8 + 1 = 9.
  EXPECT_EQ(ColoursOfPair(1 + 0xCE, ColourModel::Ansi16).foreground, 11);  // yellow
  EXPECT_EQ(ColoursOfPair(1 + 0xCE, ColourModel::Ansi16).background, 9);   // bright red
  // In the direct model the colours are 24-bit RGB values, not palette numbers.
  EXPECT_EQ(ColoursOfPair(1 + 0x16, ColourModel::Direct).foreground,
            0xAA5500);  // brown, not dark yellow
  EXPECT_EQ(ColoursOfPair(1 + 0x16, ColourModel::Direct).background, 0x0000AA);
  EXPECT_EQ(ColoursOfPair(1 + 0xF8, ColourModel::Direct).foreground, 0x555555);
  EXPECT_EQ(ColoursOfPair(1 + 0xF8, ColourModel::Direct).background, 0xFFFFFF);
}

// Goes from attribute to pair and back to colours, so the numbering in StyleOf and its inverse in
// ColoursOfPair must change together.
TEST(CellStyle, EveryAttributeGetsAPairWithItsOwnColours) {
  for (ColourModel model : {ColourModel::Ansi16, ColourModel::Direct}) {
    for (int attr = 0; attr < 256; ++attr) {
      CellStyle style = StyleOf(static_cast<uint8_t>(attr), model, false);
      // ASSERT, not EXPECT: a pair out of range must not reach ColoursOfPair. The upper bound is
      // inclusive because numbering starts at 1, with FFh at 256.
      ASSERT_GE(style.pair, 1);
      ASSERT_LE(style.pair, PairCount(model));
      PairColours colours = ColoursOfPair(style.pair, model);
      int fg = attr & 15, bg = attr >> 4;
      int wantFg = model == ColourModel::Direct ? static_cast<int>(kCgaRgb[fg]) : kCgaToAnsi[fg];
      int wantBg = model == ColourModel::Direct ? static_cast<int>(kCgaRgb[bg]) : kCgaToAnsi[bg];
      EXPECT_EQ(colours.foreground, wantFg) << "attribute " << attr;
      EXPECT_EQ(colours.background, wantBg) << "attribute " << attr;
    }
  }
  // Half the range is enough: with blink off, bit 7 is folded away here, as 9Eh and 1Eh sharing
  // pair 14 shows.
  for (int attr = 0; attr < 128; ++attr) {
    CellStyle style = StyleOf(static_cast<uint8_t>(attr), ColourModel::Ansi8, false);
    // Eight foregrounds by eight backgrounds give pairs 0 to 63, which is all that a terminal with
    // 64 pairs has.
    ASSERT_LT(style.pair, 64);
    PairColours colours = ColoursOfPair(style.pair, ColourModel::Ansi8);
    // Only three bits are compared, since brightness is carried by the bold flag and not by the
    // pair. Attribute 07h also checks that pair 0 reads back as white on black.
    EXPECT_EQ(colours.foreground, kCgaToAnsi[attr & 7]) << "attribute " << attr;
    EXPECT_EQ(colours.background, kCgaToAnsi[(attr >> 4) & 7]) << "attribute " << attr;
  }
}

TEST(CellStyle, TheModelFollowsTheTerminalAndTheDisplay) {
  using Setting = ColoursSetting;
  struct ModelCase {
    // Filled by position, with the numbers of colours and pairs second and third. Rows that give
    // four values leave the fifth at its default.
    TerminalColours terminal;
    bool colourDisplay;
    Setting setting;
    ColourModel expected;
    // Only labels a failure; the environment it mentions reaches the choice through the other
    // fields alone.
    const char* name;
  };
  // The last row has 256 pairs, numbered 0 to 255, but the 16-colour model goes up to pair 256 and
  // so needs 257. That is why it falls back to 8 colours.
  const ModelCase cases[] = {
      {{true, 256, 65536, false}, true, Setting::Auto, ColourModel::Ansi16, "tmux-256color"},
      {{true, 16777216, 65536, true, true},
       true,
       Setting::Auto,
       ColourModel::Direct,
       "tmux-direct"},
      {{true, 256, 65536, false, true},
       true,
       Setting::Auto,
       ColourModel::Direct,
       "xterm-256color with COLORTERM=truecolor"},
      {{true, 8, 64, false, true},
       true,
       Setting::Auto,
       ColourModel::Direct,
       "xterm with COLORTERM=24bit"},
      {{true, 256, 65536, false, true},
       true,
       Setting::Terminal,
       ColourModel::Ansi16,
       "QUIRE_COLOURS=terminal keeps the terminal's palette"},
      {{true, 16777216, 65536, true, true},
       true,
       Setting::Terminal,
       ColourModel::Ansi16,
       "QUIRE_COLOURS=terminal under tmux-direct"},
      {{true, 256, 65536, false},
       true,
       Setting::Cga,
       ColourModel::Direct,
       "QUIRE_COLOURS=cga where nothing says direct colour"},
      {{true, 8, 64, false}, true, Setting::Auto, ColourModel::Ansi8, "screen"},
      {{false, 0, 0, false}, true, Setting::Cga, ColourModel::Mono, "vt100, even with cga"},
      {{true, 256, 65536, false, true},
       false,
       Setting::Auto,
       ColourModel::Mono,
       "monochrome display on a colour terminal"},
      {{true, 16, 256, false},
       true,
       Setting::Auto,
       ColourModel::Ansi8,
       "16 colours but too few pairs"},
  };
  for (const ModelCase& c : cases)
    EXPECT_EQ(ChooseColourModel(c.terminal, c.colourDisplay, c.setting), c.expected) << c.name;
}

}  // namespace
}  // namespace quire::host
