/*
 * Answers the BIOS video calls from two records: the configuration, fixed after construction, and
 * the state, which the calls change. Call dispatches on AH and passes results back in the caller's
 * registers; apart from clearing the screen on a mode change it touches no display memory.
 */
#include "pc/video_bios.h"

#include "pc/machine.h"

namespace quire::pc {

namespace {
// Display combination codes that function 1Ah reports for the active display.
constexpr uint8_t kDccMda = 0x01, kDccCga = 0x02, kDccEgaColour = 0x04, kDccEgaMono = 0x05,
                  kDccVgaMono = 0x07, kDccVgaColour = 0x08, kDccMcgaMono = 0x0B,
                  kDccMcgaColour = 0x0C;
}  // namespace

VideoBios::VideoBios(const VideoConfig& config) : config_(config) {
  // An MDA counts as monochrome even if the setting says colour, so the later tests need only this
  // flag.
  config_.colourDisplay = config.ShowsColours();
  state_.mode = config_.mode;
  state_.rows = config_.rows;
  state_.font8x8 = config_.rows > 25;
  bool mono = state_.mode == 7;
  state_.cursorStart = mono ? 11 : 6;
  state_.cursorEnd = mono ? 12 : 7;
}

uint8_t VideoBios::DisplayCombinationCode() const {
  if (config_.displayCombinationCode) return *config_.displayCombinationCode;
  switch (config_.adapter) {
    case Adapter::Mda:
      return kDccMda;
    case Adapter::Cga:
      return kDccCga;
    case Adapter::Ega:
      return config_.colourDisplay ? kDccEgaColour : kDccEgaMono;
    case Adapter::Mcga:
      return config_.colourDisplay ? kDccMcgaColour : kDccMcgaMono;
    case Adapter::Vga:
      return config_.colourDisplay ? kDccVgaColour : kDccVgaMono;
  }
  return kDccCga;
}

uint16_t VideoBios::EquipmentFlags() const {
  // Bits 4-5: initial video mode, 3 = 80 x 25 monochrome, 2 = 80 x 25 colour.
  uint16_t video = config_.colourDisplay ? 2 : 3;
  // Gives 0x0021 for colour and 0x0031 for monochrome; bit 5 belongs to both codes.
  return static_cast<uint16_t>(0x0021 | video << 4);
}

void VideoBios::SetMode(Machine& machine, uint8_t mode) {
  // Bit 7 only asks to keep the screen: 83h sets mode 3 without the clearing below.
  state_.mode = mode & 0x7F;
  state_.rows = 25;
  state_.font8x8 = false;
  state_.cursorColumn = state_.cursorRow = 0;
  bool mono = state_.mode == 7;
  state_.cursorStart = mono ? 11 : 6;
  state_.cursorEnd = mono ? 12 : 7;
  state_.blink = true;
  if ((mode & 0x80) == 0) {
    // Must follow the mode change, which selects the segment. All 50 rows are blanked, not just
    // the 25 now in effect, with spaces of attribute 7.
    machine.FillCells(Linear(DisplaySegment(), 0), 0x0720, 80 * 50);
  }
}

// A function not answered for the adapter leaves the registers alone, which is how a caller tells:
// AX 1A00h comes back with AL 1Ah on a VGA but 00h on an EGA.
void VideoBios::Call(Machine& machine, Registers& r) {
  switch (r.ah()) {
    case 0x00:
      SetMode(machine, r.al());
      break;
    case 0x01:
      state_.cursorStart = r.ch();
      state_.cursorEnd = r.cl();
      break;
    case 0x02:
      // Only page 0 has a cursor here; calls for other pages change nothing.
      if (r.bh() == 0) {
        state_.cursorRow = r.dh();
        state_.cursorColumn = r.dl();
      }
      break;
    case 0x03:
      r.set_dh(state_.cursorRow);
      r.set_dl(state_.cursorColumn);
      r.set_ch(state_.cursorStart);
      r.set_cl(state_.cursorEnd);
      break;
    case 0x0F:
      r.set_al(state_.mode);
      r.set_ah(80);
      r.set_bh(0);
      break;
    case 0x10:
      // 1003h: the blink/intensity switch, EGA and better only.
      if (r.al() == 0x03 && IsEgaOrBetter()) state_.blink = r.bl() != 0;
      break;
    case 0x11:
      // Character generator: 12h loads the 8 x 8 font, 14h the 8 x 16 (or 8 x 14) one.
      if (IsEgaOrBetter() && (r.al() == 0x12 || r.al() == 0x02)) {
        state_.font8x8 = true;
        // Scan lines divided by 8: 350 / 8 gives 43, 400 / 8 gives 50.
        state_.rows = config_.adapter == Adapter::Ega ? 43 : 50;
      } else if (IsEgaOrBetter() &&
                 (r.al() == 0x14 || r.al() == 0x11 || r.al() == 0x04 || r.al() == 0x01)) {
        state_.font8x8 = false;
        state_.rows = 25;
      }
      break;
    case 0x12:
      if (r.bl() == 0x10 && IsEgaOrBetter()) {
        // EGA information: BH 0 colour / 1 mono, BL memory (3 = 256 KB), CX switches.
        r.set_bh(config_.colourDisplay ? 0 : 1);
        r.set_bl(3);
        r.cx = 0x0009;
      } else if (r.bl() == 0x32 && IsVgaClass()) {
        r.set_al(0x12);
      }
      break;
    case 0x1A:
      if (r.al() == 0x00 && IsVgaClass()) {
        r.set_al(0x1A);
        r.set_bl(DisplayCombinationCode());
        r.set_bh(0);
      }
      break;
    case 0x1C:
      if (config_.adapter == Adapter::Vga) r.set_al(0x1C);
      break;
    default:
      break;
  }
}

}  // namespace quire::pc
