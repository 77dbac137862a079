/*
 * Checks the simulated video BIOS by sending INT 10h requests to a SimulatedMachine and comparing
 * the returned registers, the video state and the text memory with expected values. Requests pass
 * through Call, which loads the registers, runs the interrupt and hands the registers back. A
 * machine keeps its state between requests, so the cursor, blink and mode-set tests depend on the
 * order of their calls. The table-driven adapter tests build a new machine for each configuration,
 * so no row sees the effects of another.
 */
#include "pc/video_bios.h"

#include <gtest/gtest.h>

#include <optional>

#include "pc/simulated_machine.h"

namespace quire::pc {
namespace {

// The returned copy holds whatever the BIOS left in the registers. A function that is not answered
// shows up as the caller's own values coming back, so callers load markers that a real answer
// would overwrite.
Registers Call(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  m.Int10(r);
  return r;
}

// How each adapter's BIOS answers the probes the reader makes at start.
struct Probe {
  const char* name;
  VideoConfig video;
  std::optional<uint8_t> displayCode;  // 1A00h answered with this code in BL
  bool answers1200;                    // 1200h BL=32h gives AL = 12h
  std::optional<uint8_t> egaInfoBh;    // 12h BL=10h changes CX and gives this BH
  bool answers1C00;                    // 1C00h gives AL = 1Ch
  uint8_t equipmentVideo;              // INT 11h bits 4-5
};

TEST(VideoBios, AnswersTheProbesAsEachAdapter) {
  // The equipment bits follow the mode, not the colour flag: the MDA forced to colour still
  // expects 3, because it runs mode 7.
  Probe probes[] = {
      {"MDA", {Adapter::Mda, false, 7, 25}, std::nullopt, false, std::nullopt, false, 3},
      {"MDA forced to colour",
       {Adapter::Mda, true, 7, 25},
       std::nullopt,
       false,
       std::nullopt,
       false,
       3},
      {"CGA", {Adapter::Cga, true, 3, 25}, std::nullopt, false, std::nullopt, false, 2},
      {"EGA colour", {Adapter::Ega, true, 3, 25}, std::nullopt, false, 0, false, 2},
      {"EGA mono", {Adapter::Ega, false, 7, 25}, std::nullopt, false, 1, false, 3},
      {"MCGA colour", {Adapter::Mcga, true, 3, 25}, 0x0C, true, std::nullopt, false, 2},
      {"MCGA mono", {Adapter::Mcga, false, 7, 25}, 0x0B, true, std::nullopt, false, 3},
      {"VGA colour", {Adapter::Vga, true, 3, 25}, 0x08, true, 0, true, 2},
      {"VGA mono", {Adapter::Vga, false, 7, 25}, 0x07, true, 1, true, 3},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    SimulatedMachine m(p.video);

    // BX starts as FFFFh, so a display code found in BL must have been written by the BIOS.
    Registers dcc = Call(m, 0x1A00, 0xFFFF);
    if (p.displayCode) {
      EXPECT_EQ(dcc.al(), 0x1A);
      EXPECT_EQ(dcc.bl(), *p.displayCode);
    } else {
      EXPECT_NE(dcc.al(), 0x1A);
    }

    EXPECT_EQ(Call(m, 0x1200, 0x0032).al() == 0x12, p.answers1200);

    // CX starts as FFFFh as the mark of an unanswered call.
    Registers ega = Call(m, 0x1200, 0x0010, 0xFFFF);
    bool isMcga = p.video.adapter == Adapter::Mcga;  // not asked of an MCGA by the reader
    if (p.egaInfoBh) {
      EXPECT_NE(ega.cx, 0xFFFF);
      EXPECT_EQ(ega.bh(), *p.egaInfoBh);
      // Where BH is expected to be 0, as on the colour EGA, this holds only if BL has changed from
      // 10h.
      EXPECT_NE(ega.bx, 0x0010);
    } else if (!isMcga) {
      EXPECT_EQ(ega.cx, 0xFFFF);
      EXPECT_EQ(ega.bx, 0x0010);
    }

    EXPECT_EQ(Call(m, 0x1C00, 0, 7).al() == 0x1C, p.answers1C00);
    EXPECT_EQ((m.Pc().Int11() >> 4) & 3, p.equipmentVideo);
  }
}

TEST(VideoBios, ReplacedDisplayCombinationCode) {
  VideoConfig video{Adapter::Vga, true, 3, 25};
  video.displayCombinationCode = 0x0A;
  SimulatedMachine m(video);
  EXPECT_EQ(Call(m, 0x1A00).bl(), 0x0A);
}

TEST(VideoBios, ReportsTheModeAndColumns) {
  for (uint8_t mode : {uint8_t{2}, uint8_t{3}, uint8_t{7}}) {
    SimulatedMachine m(VideoConfig{Adapter::Vga, mode != 7, mode, 25});
    // BH goes in as 7, so the page number 0 below must come from the BIOS.
    Registers r = Call(m, 0x0F00, 0x0700);
    EXPECT_EQ(r.al(), mode);
    EXPECT_EQ(r.ah(), 80);
    EXPECT_EQ(r.bh(), 0);
  }
}

TEST(VideoBios, CursorShapeAndPosition) {
  SimulatedMachine m;
  EXPECT_EQ(m.Pc().Video().State().cursorStart, 6);  // colour text starts with lines 6 to 7
  EXPECT_EQ(m.Pc().Video().State().cursorEnd, 7);
  Call(m, 0x0100, 0, 0x0B0C);
  Call(m, 0x0200, 0x0000, 0, 0x1734);  // row 23, column 52 (0-based)
  Call(m, 0x0200, 0x0100, 0, 0x0101);  // page 1: not the displayed page, ignored
  // Function 03h gives back the position in DX and the shape in CX, so one call checks both
  // requests.
  Registers r = Call(m, 0x0300);
  EXPECT_EQ(r.dh(), 0x17);
  EXPECT_EQ(r.dl(), 0x34);
  EXPECT_EQ(r.ch(), 0x0B);
  EXPECT_EQ(r.cl(), 0x0C);
  EXPECT_FALSE(m.Pc().Video().CursorHidden());

  // A cursor is hidden by bit 5 of the start byte (2607h is 0607h with that bit), by a start line
  // after the end line (0706h), and by 0000h. Equal lines such as 0D0Dh still show one line.
  struct Shape {
    uint16_t cx;
    bool hidden;
  } shapes[] = {{0x2000, true}, {0x0000, true}, {0x0607, false},
                {0x2607, true}, {0x0706, true}, {0x0D0D, false}};
  for (const Shape& s : shapes) {
    Call(m, 0x0100, 0, s.cx);
    EXPECT_EQ(m.Pc().Video().CursorHidden(), s.hidden) << std::hex << s.cx;
  }

  SimulatedMachine mono(VideoConfig{Adapter::Mda, false, 7, 25});
  EXPECT_EQ(mono.Pc().Video().State().cursorStart, 11);
  EXPECT_EQ(mono.Pc().Video().State().cursorEnd, 12);
}

TEST(VideoBios, BlinkSwitchOnEgaAndBetter) {
  for (Adapter a : {Adapter::Ega, Adapter::Vga}) {
    SimulatedMachine m(VideoConfig{a, true, 3, 25});
    EXPECT_TRUE(m.Pc().Video().State().blink);
    Call(m, 0x1003, 0x0000);
    EXPECT_FALSE(m.Pc().Video().State().blink);
    Call(m, 0x1003, 0x0001);
    EXPECT_TRUE(m.Pc().Video().State().blink);
  }
  SimulatedMachine cga(VideoConfig{Adapter::Cga, true, 3, 25});
  Call(cga, 0x1003, 0x0000);
  EXPECT_TRUE(cga.Pc().Video().State().blink);  // a CGA BIOS has no such function
  // 09h and 29h differ in bit 5, the blink bit of the CGA mode register.
  cga.Pc().Out(0x3D8, 0x09);
  EXPECT_FALSE(cga.Pc().Video().State().blink);
  cga.Pc().Out(0x3D8, 0x29);
  EXPECT_TRUE(cga.Pc().Video().State().blink);
  SimulatedMachine vga;
  vga.Pc().Out(0x3D8, 0x09);  // the CGA register means nothing on a VGA
  EXPECT_TRUE(vga.Pc().Video().State().blink);
}

TEST(VideoBios, ModeSetClearsThePageAndHomesTheCursor) {
  SimulatedMachine m;
  m.Pc().Poke16(Linear(0xB800, 160 * 30), 0x1E41);  // row 31: beyond 25 rows, still cleared
  // The cursor and the blink switch are moved off their defaults first, so that the mode set has
  // something to restore.
  Call(m, 0x0200, 0, 0, 0x0505);
  Call(m, 0x1003, 0);
  Call(m, 0x0003);
  EXPECT_EQ(m.Pc().Peek16(Linear(0xB800, 160 * 30)), 0x0720);
  EXPECT_EQ(m.Pc().Video().State().cursorRow, 0);
  EXPECT_EQ(m.Pc().Video().State().cursorColumn, 0);
  EXPECT_TRUE(m.Pc().Video().State().blink);
  m.Pc().Poke16(Linear(0xB800, 0), 0x1E41);
  Call(m, 0x0083);  // bit 7: keep video memory
  EXPECT_EQ(m.Pc().Peek16(Linear(0xB800, 0)), 0x1E41);
  // The mode is kept without the request's bit 7: 83h reads back as 3.
  EXPECT_EQ(m.Pc().Video().State().mode, 3);
}

TEST(VideoBios, EightByEightFontRows) {
  struct Case {
    Adapter adapter;
    uint8_t rows;
  } cases[] = {{Adapter::Ega, 43}, {Adapter::Vga, 50}, {Adapter::Cga, 25}, {Adapter::Mda, 25}};
  // Eight-line characters give 350 / 8 = 43 whole rows on an EGA and 400 / 8 = 50 on a VGA. CGA
  // and MDA stay at 25 after both font calls.
  for (const Case& c : cases) {
    SimulatedMachine m(VideoConfig{c.adapter, c.adapter != Adapter::Mda,
                                   static_cast<uint8_t>(c.adapter == Adapter::Mda ? 7 : 3), 25});
    Call(m, 0x1112, 0);
    EXPECT_EQ(m.Pc().Video().State().rows, c.rows) << static_cast<int>(c.adapter);
    Call(m, 0x1114, 0);
    EXPECT_EQ(m.Pc().Video().State().rows, 25);
  }
}

}  // namespace
}  // namespace quire::pc
