/*
 * Finds out what display is present and draws text, attributes, boxes and windows into 80-column
 * text memory. DetectVideo chooses the segment, resets the target and decides whether stores must
 * wait for a retrace; the row writers then turn column and row into an offset from that target.
 * Where StoredAtOnce allows, a run goes to the machine in one call, otherwise piece by piece
 * through StoreWord or StoreByte. Boxes and windows are built from the row writers and so follow
 * the same rules.
 */
#include "screen/video.h"

#include <algorithm>
#include <iterator>

#include "core/reader.h"

namespace quire::screen {

namespace {

constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kCgaModePort = 0x3D8;
constexpr uint16_t kCgaStatusPort = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint8_t kDisplayBlanked = 0x01;
constexpr uint8_t kBlank = 0x20;

// Indexed by style 0..4: top left, top right, bottom left, bottom right, horizontal, vertical.
constexpr BoxChars kBoxStyles[] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // 0 blank frame
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},  // 1 single line
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},  // 2 double line
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},  // 3 single horizontal, double vertical
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},  // 4 double horizontal, single vertical
};

// Display combination code (BL of function 1Ah) to display type; codes not
// listed count as a CGA.
struct DccEntry {
  uint8_t code, type;
};
constexpr DccEntry kDisplayTypes[] = {
    {0, 0}, {1, 1}, {4, 6}, {5, 5}, {7, 7}, {8, 8}, {10, 4}, {11, 3}, {12, 4},
};
constexpr uint8_t kCgaDisplay = 2;

uint8_t Low(int value) {
  return static_cast<uint8_t>(value);
}

// Byte offset of the cell (column, row) on the page; 16-bit, as the segment wraps.
uint16_t CellOffset(uint8_t column, uint8_t row) {
  return static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2);
}

// The sum is cut to 16 bits before the segment is applied, so an offset past FFFFh wraps to the
// start of the same segment.
uint32_t TargetAddress(const Reader& r, uint16_t byteOffset) {
  return pc::Linear(r.screen.targetSegment,
                    static_cast<uint16_t>(r.screen.targetOffset + byteOffset));
}

pc::Registers CallVideo(Reader& r, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
  pc::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  r.m().Int10(regs);
  return regs;
}

}  // namespace

BoxChars BoxStyle(uint16_t style) {
  if (style < std::size(kBoxStyles)) return kBoxStyles[style];
  uint8_t c = Low(style);
  return {c, c, c, c, c, c};
}

void ScreenInit(Reader& r) {
  DetectVideo(r);
  r.screen.windowMargin = 1;
}

// Mode 7 is monochrome text at B000h and gets no wait. In other modes the wait is on only when
// neither EGA nor VGA answers. An earlier change of the target is undone here.
void DetectVideo(Reader& r) {
  ScreenState& s = r.screen;
  if (CurrentVideoMode(r) == 7) {
    s.videoSegment = kMonoSegment;
    s.snowCheck = 0;
  } else {
    s.videoSegment = kColourSegment;
    s.snowCheck = HasEgaOrVga(r) ? 0 : 1;
  }
  s.targetSegment = s.videoSegment;
  s.targetOffset = 0;
}

uint8_t CurrentVideoMode(Reader& r) {
  return CallVideo(r, 0x0F00).al();
}

// Asks for the newest interface first: function 1Ah where it exists, then the EGA query, then the
// equipment flags. IsColour relies on the results 1, 3, 5 and 7 standing for monochrome displays.
uint8_t DisplayType(Reader& r) {
  pc::Registers dcc = CallVideo(r, 0x1A00);
  if (dcc.al() == 0x1A) {
    for (const DccEntry& entry : kDisplayTypes)
      if (entry.code == dcc.bl()) return entry.type;
    return kCgaDisplay;
  }
  pc::Registers ega = CallVideo(r, 0x1200, 0x0010);
  // An EGA BIOS replaces BX in its answer; 10h still in BX means there was no reply.
  if (ega.bx == 0x0010) {
    // No EGA: bits 4-5 of the equipment flags give the initial video mode, 3 = monochrome.
    return ((r.m().Int11() >> 4) & 3) == 3 ? 1 : kCgaDisplay;
  }
  return ega.bh() == 0 ? 6 : 5;
}

bool HasEgaOrVga(Reader& r) {
  if (CallVideo(r, 0x1C00, 0, 7).al() == 0x1C) return true;
  if (CallVideo(r, 0x1200, 0x0032).al() == 0x12) return true;
  // CX goes in as FFFFh because an EGA overwrites it with its switch settings.
  return CallVideo(r, 0x1200, 0x0010, 0xFFFF).cx != 0xFFFF;
}

bool IsColour(Reader& r) {
  uint8_t display = DisplayType(r);
  if (display == 1 || display == 3 || display == 5 || display == 7) return false;
  // Mode 2 is 80-column text in greys, so even a colour display counts as not colour there.
  return CurrentVideoMode(r) != 2;
}

// Background in the high four bits, foreground in the low: 15 on 1 gives 1Fh. fg must stay within
// 0 to 15, or its upper bits mix into the background.
uint8_t MakeAttr(uint8_t fg, uint8_t bg) {
  return Low(bg * 16 | fg);
}

String255 CharString(uint8_t ch, uint8_t n) {
  String255 s;
  s.Fill(ch, n);
  return s;
}

// DrawBox with x2 = x1 asks for -1, which arrives as 255 and gives one character; 0 gives an empty
// string.
String255 CharRun(uint8_t n, uint8_t ch) {
  if (n > 80) n = 1;  // a negative column difference arrives here as a large 8-bit value
  return CharString(ch, n);
}

// Returns at once during vertical retrace, otherwise at the start of a fresh horizontal blanking,
// so that the access falls in blanked time. It loops until the status port changes, which is why
// callers here enter it only with snowCheck at 1.
void RetraceWait(Reader& r) {
  for (;;) {
    uint8_t status = r.m().In(kCgaStatusPort);
    if (status & kVerticalRetrace) return;
    if ((status & kDisplayBlanked) == 0) break;
    // A horizontal retrace already under way may end before the store: let it pass.
  }
  while ((r.m().In(kCgaStatusPort) & kDisplayBlanked) == 0) {
  }
}

void StoreWord(Reader& r, uint16_t cellOffset, uint16_t word) {
  if (r.screen.snowCheck == 1) RetraceWait(r);
  r.m().Poke16(TargetAddress(r, cellOffset), word);
}

void StoreByte(Reader& r, uint16_t byteOffset, uint8_t value) {
  if (r.screen.snowCheck == 1) RetraceWait(r);
  r.m().Poke(TargetAddress(r, byteOffset), value);
}

// Reads wait too, since a CPU access to CGA memory during display causes snow.
uint16_t LoadWord(Reader& r, uint16_t cellOffset) {
  if (r.screen.snowCheck == 1) RetraceWait(r);
  return r.m().Peek16(TargetAddress(r, cellOffset));
}

// A run of cells that can be stored in one go: no retrace to wait for before
// each store, and no wrap at the end of the target's segment.
bool StoredAtOnce(const Reader& r, uint16_t cellOffset, std::size_t count) {
  // The sum is wider than 16 bits, so it can exceed 10000h instead of wrapping: one cell at FFFEh
  // ends exactly there and passes, two do not.
  return r.screen.snowCheck != 1 && r.screen.targetOffset + cellOffset + 2 * count <= 0x10000;
}

void WriteAt(Reader& r, uint8_t column, uint8_t row, uint8_t attr, const String255& s) {
  uint16_t offset = CellOffset(column, row);
  if (StoredAtOnce(r, offset, s.size())) {
    r.m().PokeCells(TargetAddress(r, offset), attr, s.data(), s.size());
    return;
  }
  for (std::size_t i = 0; i < s.size(); ++i, offset += 2)
    StoreWord(r, offset, static_cast<uint16_t>(attr << 8 | s[i]));
}

void FillAt(Reader& r, uint8_t column, uint8_t row, uint8_t attr, uint8_t ch, uint8_t count) {
  uint16_t offset = CellOffset(column, row);
  const auto cell = static_cast<uint16_t>(attr << 8 | ch);
  if (StoredAtOnce(r, offset, count)) {
    r.m().FillCells(TargetAddress(r, offset), cell, count);
    return;
  }
  for (int i = 0; i < count; ++i, offset += 2) StoreWord(r, offset, cell);
}

void WriteAt(Reader& r, uint8_t column, uint8_t row, uint8_t attr, std::string_view s) {
  WriteAt(r, column, row, attr, String255(s));
}

void WriteCharsAt(Reader& r, uint8_t column, uint8_t row, const String255& s) {
  uint16_t offset = CellOffset(column, row);
  if (StoredAtOnce(r, offset, s.size())) {
    r.m().PokeEveryOther(TargetAddress(r, offset), s.data(), static_cast<uint32_t>(s.size()));
    return;
  }
  for (std::size_t i = 0; i < s.size(); ++i, offset += 2) StoreByte(r, offset, s[i]);
}

void SetAttrAt(Reader& r, uint8_t column, uint8_t row, uint8_t attr, uint16_t count) {
  // Plus 1 selects the attribute byte of the cell; characters stay as they are.
  uint16_t offset = static_cast<uint16_t>(CellOffset(column, row) + 1);
  if (StoredAtOnce(r, offset, count)) {
    r.m().FillEveryOther(TargetAddress(r, offset), count, attr);
    return;
  }
  for (uint16_t i = 0; i < count; ++i, offset += 2) StoreByte(r, offset, attr);
}

void WriteColoured(Reader& r, uint8_t column, uint8_t row, uint8_t fg, uint8_t bg,
                   const String255& s) {
  String255 copy = s;
  copy.Resize(std::min<std::size_t>(s.size(), 80));
  WriteAt(r, column, row, MakeAttr(fg, bg), copy);
}

void ShowMessage(Reader& r, uint8_t x1, uint8_t x2, uint8_t row, uint8_t fg, uint8_t bg,
                 const String255& s) {
  int n = static_cast<int>(std::min<std::size_t>(s.size(), 80));
  int width = x2 - x1 + 1;
  // Centres the text, an odd spare cell going to the right: 7 characters in 10 cells start 1 cell
  // after x1. Text that fills or exceeds the span starts at x1.
  int column = n >= width ? x1 : x1 + (width - n) / 2;
  WriteColoured(r, Low(column), row, fg, bg, s);
}

void SetAreaAttr(Reader& r, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fg,
                 uint8_t bg) {
  uint8_t count = Low(x2 - x1 + 1);
  uint8_t attr = MakeAttr(fg, bg);
  for (int row = y1; row <= y2; ++row) SetAttrAt(r, x1, Low(row), attr, count);
}

void ClearArea(Reader& r, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg) {
  if (x2 > 80) x2 = 80;
  String255 blanks = CharRun(Low(x2 - x1 + 1), kBlank);
  uint8_t attr = MakeAttr(fg, bg);
  for (int row = y1; row <= y2; ++row) WriteAt(r, Low(x1), Low(row), attr, blanks);
}

void DrawBox(Reader& r, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
             uint16_t style) {
  BoxChars box = BoxStyle(style);
  uint8_t a = MakeAttr(fg, bg);
  // Only the cells between the corners: x1 = 2 and x2 = 79 leave 76.
  String255 horizontal = CharRun(Low(x2 - x1 - 1), box.horizontal);
  auto put = [&](int column, int row, uint8_t c) {
    String255 one;
    one.Append(c);
    WriteAt(r, Low(column), Low(row), a, one);
  };
  put(x1, y1, box.topLeft);
  WriteAt(r, Low(x1 + 1), Low(y1), a, horizontal);
  put(x2, y1, box.topRight);
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    put(x1, row, box.vertical);
    put(x2, row, box.vertical);
  }
  put(x1, y2, box.bottomLeft);
  WriteAt(r, Low(x1 + 1), Low(y2), a, horizontal);
  put(x2, y2, box.bottomRight);
}

void DrawWindow(Reader& r, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
                uint16_t style) {
  auto i16 = [](int v) { return static_cast<int16_t>(v); };
  // With a margin the cleared area is one column wider than the frame on each side: a window from
  // 1 to 80 has its frame at 2 and 79. Without one the frame sits on the edge, and only the inside
  // is cleared.
  if (r.screen.windowMargin != 0) {
    ClearArea(r, x1, y1, x2, y2, fg, bg);
    DrawBox(r, i16(x1 + 1), y1, i16(x2 - 1), y2, fg, bg, style);
  } else {
    ClearArea(r, i16(x1 + 1), i16(y1 + 1), i16(x2 - 1), i16(y2 - 1), fg, bg);
    DrawBox(r, x1, y1, x2, y2, fg, bg, style);
  }
}

namespace {
// Mode control values: 80 x 25 colour text with video on, blink disabled or enabled.
constexpr uint8_t kCgaBlinkOff = 0x09, kCgaBlinkOn = 0x29;

// Attribute bit 7 means blinking text when on and a bright background when off. Kind 2 writes the
// CGA mode register, kind 3 asks the BIOS; other kinds do nothing.
void SetBlink(Reader& r, uint8_t kind, bool blink) {
  if (kind == 2) {
    r.m().Out(kCgaModePort, blink ? kCgaBlinkOn : kCgaBlinkOff);
  } else if (kind == 3) {
    CallVideo(r, 0x1003, blink ? 1 : 0);
  }
}
}  // namespace

void BlinkOff(Reader& r, uint8_t kind) {
  SetBlink(r, kind, false);
}

void BlinkOn(Reader& r, uint8_t kind) {
  SetBlink(r, kind, true);
}

}  // namespace quire::screen
