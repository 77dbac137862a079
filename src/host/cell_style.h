#pragma once
// How one attribute byte of video memory looks on the terminal: a colour pair
// and the terminal's own attributes, for each kind of terminal. Pure data and
// arithmetic, so that every mapping is tested without a terminal.
#include <cstdint>

namespace quire::host {

enum class ColourModel : uint8_t {
  Direct,  // the terminal shows direct colour: the exact CGA colours
  Ansi16,  // 16 colours: the ANSI indices in CGA order
  Ansi8,   // 8 colours: bright foreground as bold, no bright background
  Mono,    // no colours, or a monochrome display: as a monochrome adapter shows it
};

// What the terminal reports about its colours, after start_color.
struct TerminalColours {
  bool hasColours = false;
  int colours = 0;
  int pairs = 0;
  bool rgb = false;  // terminfo's RGB flag: its colour strings take 0xRRGGBB
  // The terminal shows direct colour: RGB, or tmux's Tc flag, or COLORTERM
  // truecolor or 24bit (the convention of most emulators, whatever their TERM).
  bool direct = false;
};

// QUIRE_COLOURS: the exact CGA colours where the terminal shows direct colour
// (Auto), always (Cga), or never: the terminal's own palette (Terminal).
enum class ColoursSetting : uint8_t { Auto, Terminal, Cga };

// A monochrome display (MDA, VGA with a mono monitor) is shown in mono on any terminal.
ColourModel ChooseColourModel(const TerminalColours& terminal, bool colourDisplay,
                              ColoursSetting setting = ColoursSetting::Auto);

inline constexpr uint8_t kStyleBold = 1, kStyleBlink = 2, kStyleReverse = 4, kStyleUnderline = 8;

struct CellStyle {
  int pair = 0;        // colour pair number, 0 for the mono model
  uint8_t flags = 0;   // kStyle* bits
  bool blank = false;  // the character is not shown (a monochrome adapter's 00h)
};

// `blink`: attribute bit 7 blinks (else it is a bright background).
CellStyle StyleOf(uint8_t attr, ColourModel model, bool blink);

// The colours of each pair that StyleOf hands out: colour values to give
// init_extended_pair (0xRRGGBB for Direct, colour indices otherwise).
struct PairColours {
  int foreground = 0;
  int background = 0;
};
// Pairs to define: 1..PairCount (pair 0 is the terminal's white on black).
int PairCount(ColourModel model);
PairColours ColoursOfPair(int pair, ColourModel model);

}  // namespace quire::host
