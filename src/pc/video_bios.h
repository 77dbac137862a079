#pragma once
// The BIOS video service (INT 10h) and equipment flags (INT 11h) of the
// emulated PC, answering as the chosen adapter's BIOS does.
#include <array>
#include <cstdint>
#include <optional>

namespace quire::pc {

// The 16 colours of the CGA as its displays show them, 0xRRGGBB in CGA order
// (bit 0 blue, bit 1 green, bit 2 red, bit 3 bright; brown's green halved).
inline constexpr std::array<uint32_t, 16> kCgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

class Machine;

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | v << 8); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | v << 8); }
  void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | v << 8); }
  void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | v << 8); }
};

enum class Adapter : uint8_t { Mda, Cga, Ega, Mcga, Vga };

struct VideoConfig {
  // A constructor rather than aggregate initialisation, so that tests can name
  // the first few settings and leave the rest.
  VideoConfig(Adapter adapter_ = Adapter::Vga, bool colourDisplay_ = true, uint8_t mode_ = 3,
              uint8_t rows_ = 25, std::optional<uint8_t> dcc = std::nullopt)
      : adapter(adapter_),
        colourDisplay(colourDisplay_),
        mode(mode_),
        rows(rows_),
        displayCombinationCode(dcc) {}

  Adapter adapter = Adapter::Vga;
  // The display attached: colour or monochrome (an MDA always drives a monochrome one).
  bool colourDisplay = true;
  // The BIOS mode in effect when the reader starts (7, 3, 2, or a graphics mode above 7).
  uint8_t mode = 3;
  // Text rows in effect at start: 25, or 43 (EGA) / 50 (VGA) with the 8 x 8 font.
  uint8_t rows = 25;
  // Replaces the display combination code that function 1Ah reports (tests of its mapping).
  std::optional<uint8_t> displayCombinationCode;

  // The display shows colours: a colour one, on an adapter that drives one.
  bool ShowsColours() const { return colourDisplay && adapter != Adapter::Mda; }
};

// What the adapter's BIOS keeps in its data area.
struct VideoState {
  uint8_t mode = 3;
  uint8_t rows = 25;
  bool font8x8 = false;
  uint8_t cursorColumn = 0;  // 0-based, page 0
  uint8_t cursorRow = 0;
  uint8_t cursorStart = 6;  // CH of function 01h, 20h = hidden
  uint8_t cursorEnd = 7;
  bool blink = true;  // attribute bit 7 blinks (else: bright background)
};

class VideoBios {
 public:
  explicit VideoBios(const VideoConfig& config);

  void Call(Machine& machine, Registers& r);
  uint16_t EquipmentFlags() const;

  const VideoConfig& Config() const { return config_; }
  const VideoState& State() const { return state_; }
  // Segment of the page the display shows: B000h in mode 7, else B800h.
  uint16_t DisplaySegment() const { return state_.mode == 7 ? 0xB000 : 0xB800; }
  // Hidden: the off bit (2000h), a start below the end, or the shape (0, 0).
  bool CursorHidden() const {
    return (state_.cursorStart & 0x20) != 0 || state_.cursorStart > state_.cursorEnd ||
           (state_.cursorStart == 0 && state_.cursorEnd == 0);
  }
  // The host's terminal height changed: the text rows of the current mode follow.
  void SetRows(uint8_t rows) { state_.rows = rows; }
  // CGA mode control register 3D8h bit 5: blink enabled.
  void SetCgaBlink(bool blink) { state_.blink = blink; }

 private:
  bool IsEgaOrBetter() const { return config_.adapter == Adapter::Ega || IsVgaClass(); }
  bool IsVgaClass() const {
    return config_.adapter == Adapter::Vga || config_.adapter == Adapter::Mcga;
  }
  uint8_t DisplayCombinationCode() const;
  void SetMode(Machine& machine, uint8_t mode);

  VideoConfig config_;
  VideoState state_;
};

}  // namespace quire::pc
