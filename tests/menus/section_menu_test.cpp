/*
 * Runs the program on small publications and checks what opening, accepting and cancelling the
 * section menu does to the screen and the reader. A publication with menu entries starts in its
 * menu, so a script meant for the page first sends C to cancel it. To look at the open menu, a
 * test lets the keys run out while the list waits; ContinueLoop can go on from there with keys
 * added later. Five entries with short captions stand in rows 12 to 16 from column 40.
 */
#include "menus/section_menu.h"

#include <gtest/gtest.h>

#include "menus/menu_harness.h"
#include "screen/keyboard.h"
#include "screen/video.h"

namespace quire::testing {
namespace {

// One menu style on one display, with the attributes of plain and highlighted entries and the
// style number the record holds once the menu is open.
struct StyleCase {
  uint8_t style;
  pc::VideoConfig video;
  uint8_t normal, highlight;
  uint8_t styleAfter;
  uint8_t band;  // the left band's outer character
};

// Style 57 on a colour display comes out as style 1, with the same pair that is passed to
// MenuColours; on a monochrome display it stays 57.
TEST(SectionMenu, ColoursByMenuStyle) {
  const pc::VideoConfig colour;
  const StyleCase cases[] = {
      {1, colour, 0x1E, 0x4F, 1, 0xB0},
      {21, colour, 0x1E, 0x4F, 21, 0xB1},
      {2, colour, 0x07, 0x30, 2, 0xB0},
      {3, colour, 0x07, 0x40, 3, 0xB0},
      {4, colour, 0x4F, 0x30, 4, 0xB0},
      {5, colour, 0x2F, 0x02, 5, 0xB0},
      {6, colour, 0x02, 0x70, 6, 0xB0},
      {7, colour, 0x02, 0x20, 7, 0xB0},
      {8, colour, 0x6F, 0xE0, 8, 0xB0},
      {9, colour, 0x9F, 0x0F, 9, 0xB0},
      {10, colour, 0x9F, 0xF0, 10, 0xB0},
      {20, colour, 0x9F, 0xF0, 20, 0xB0},
      {30, colour, 0x9F, 0xF0, 30, 0xB1},
      {40, colour, 0x9F, 0xF0, 40, 0xB2},
      {50, colour, 0x9F, 0xF0, 50, 0xDB},
      {0, colour, 0x9F, 0xF0, 0, 0xB0},
      {57, colour, 0x1E, 0x4F, 1, 0xB0},
      {57, Mono(), 0x0F, 0x70, 57, 0xDB},
      {1, Mono(), 0x0F, 0x70, 1, 0xB0},
      {8, Mono(), 0x0F, 0x70, 8, 0xB0},
      {35, Video(pc::Adapter::Vga, false, 7, 25), 0x0F, 0x70, 35, 0xB2},
  };
  for (const StyleCase& c : cases) {
    pc::SimulatedMachine m(c.video);
    Reader& r = RunUntilKeysEnd(
        m, MenuBook(5).MenuStyle(c.style).MenuColours(0x1E, 0x4F).HeaderLine("H").Build());
    const std::string name =
        "style " + std::to_string(c.style) + (c.video.colourDisplay ? "" : " mono");
    EXPECT_EQ(r.record().MenuStyle(), c.styleAfter) << name;
    EXPECT_EQ(RowAttr(m, 13, 40, 42), c.normal) << name;
    EXPECT_EQ(RowAttr(m, 12, 40, 42), c.highlight) << name;
    // The whole screen was filled in the normal colours.
    EXPECT_EQ(RowAttr(m, 20, 2, 79), c.normal) << name;
    EXPECT_EQ(m.CharAt(1, 2), c.band) << name;
    // The header row is yellow, colour 14, on the background from the high half of the normal
    // attribute: 0x9F gives background 9.
    EXPECT_EQ(m.AttrAt(40, 2), screen::MakeAttr(14, c.normal >> 4)) << name;
  }
}

TEST(SectionMenu, OpeningSwitchesBlinkingOff) {
  pc::SimulatedMachine m;
  m.Key('C');
  Reader& r = RunUntilKeysEnd(m, MenuBook(5).Build());
  // Blinking is switched on and asserted first, so that the last check shows a change made by
  // opening the menu. Bit 7 of an attribute such as 0x9F gives a bright background only while
  // blinking is off.
  screen::BlinkOn(r, r.screen.adapterClass);
  ASSERT_TRUE(m.Pc().Video().State().blink);
  m.Key('M');
  ContinueLoop(r);
  EXPECT_FALSE(m.Pc().Video().State().blink);
}

TEST(SectionMenu, CaptionsTrimmedAndPaddedToOneWidth) {
  pc::SimulatedMachine m;
  Reader& r = RunUntilKeysEnd(m, FixtureBuilder()
                                     .NumberedLines(30)
                                     .Section(1)
                                     .MenuEntry("Intro   ")
                                     .Section(10)
                                     .MenuEntry("Eleven char")
                                     .Section(20)
                                     .MenuEntry("  Indented  ")
                                     .Section(25)
                                     .MenuEntry("    ")
                                     .Build());
  // The longest caption sets the width, counted without trailing blanks: "Eleven char" has 11,
  // while "  Indented" keeps its leading blanks and has 10. Shorter ones are padded, the blank one
  // too.
  EXPECT_EQ(r.menu.captionWidth, 11);
  EXPECT_EQ(r.record().MenuEntry(1).view(), "Intro      ");
  EXPECT_EQ(r.record().MenuEntry(2).view(), "Eleven char");
  EXPECT_EQ(r.record().MenuEntry(3).view(), "  Indented ");
  EXPECT_EQ(r.record().MenuEntry(4).view(), Blanks(11));
  // Centred on the common width: 41 - 5 = 36.
  EXPECT_EQ(Cols(m, 12, 36, 46), "Intro      ");
  EXPECT_EQ(RowAttr(m, 12, 36, 46), 0xF0);
}

TEST(SectionMenu, LongestCaptionWithoutEntries) {
  pc::SimulatedMachine m;
  Reader& r = StartReader(m, FixtureBuilder().NumberedLines(5).Build());
  EXPECT_EQ(menus::LongestCaption(r), 0);
  EXPECT_EQ(r.menu.captionWidth, 0);
}

TEST(SectionMenu, AcceptingJumpsAndCancellingStays) {
  // Entry 3 leads to line 7.
  pc::SimulatedMachine m;
  m.ExtendedKey(screen::scan::kDown);
  m.ExtendedKey(screen::scan::kDown);
  m.Key(13);
  Reader& r = RunUntilKeysEnd(m, MenuBook(5).Build());
  EXPECT_EQ(r.nav.topLine, 7);
  EXPECT_EQ(Cols(m, 2, 1, 7), "Line 7 ");
  EXPECT_EQ(Cols(m, 25, 1, 14), " L:   29  15% ");
  EXPECT_NE(m.RowText(1).find("\x15-E03"), std::string::npos);

  // From line 7, the menu cancelled: still line 7, frame rows and page drawn again.
  m.Key('m');
  m.Key('c');
  ContinueLoop(r);
  EXPECT_EQ(r.nav.topLine, 7);
  EXPECT_EQ(Cols(m, 2, 1, 7), "Line 7 ");
  EXPECT_EQ(Cols(m, 24, 1, 8), "Line 29 ");
  EXPECT_EQ(Cols(m, 25, 1, 14), " L:   29  15% ");
  EXPECT_EQ(RowAttr(m, 12, 1, 80), 0x07);
}

TEST(SectionMenu, CancelAtStartShowsTheFirstLine) {
  for (uint8_t key : {uint8_t{'c'}, uint8_t{'C'}}) {
    pc::SimulatedMachine m;
    m.ExtendedKey(screen::scan::kEnd);
    m.Key(key);
    Reader& r = RunUntilKeysEnd(m, MenuBook(5).Build());
    EXPECT_EQ(r.nav.topLine, 1);
    EXPECT_EQ(Cols(m, 2, 1, 7), "Line 1 ");
    EXPECT_EQ(Cols(m, 1, 1, 4), "Book");
  }
}

TEST(SectionMenu, MenuKeysOpenIt) {
  for (bool f10 : {false, true}) {
    pc::SimulatedMachine m;
    m.Key('C');
    if (f10) {
      m.ExtendedKey(screen::scan::kF10);
    } else {
      // On the page Esc opens the menu; inside the list it asks whether to quit.
      m.Key(27);
    }
    RunUntilKeysEnd(m, MenuBook(5).Build());
    EXPECT_EQ(Cols(m, 12, 40, 42), "E01") << f10;
    EXPECT_EQ(RowAttr(m, 12, 40, 42), 0xF0) << f10;
  }
}

TEST(SectionMenu, MarkedBlockFollowsTheJump) {
  pc::SimulatedMachine m;
  m.Key('C');
  m.Key('B');
  m.Key('M');
  m.ExtendedKey(screen::scan::kEnd);
  m.Key(13);
  Reader& r = RunUntilKeysEnd(m, MenuBook(5).Build());
  EXPECT_EQ(r.nav.topLine, 13);
  EXPECT_TRUE(r.block.markingActive);
  // Marked from the last line in view (23) to the last line in view after the jump.
  EXPECT_EQ(r.block.blockStart, 23);
  EXPECT_EQ(r.block.blockEnd, 35);
  EXPECT_EQ(RowAttr(m, 11, 1, 80), r.colours.textColour);
  EXPECT_EQ(RowAttr(m, 12, 1, 80), r.colours.blockColour);
}

}  // namespace
}  // namespace quire::testing
