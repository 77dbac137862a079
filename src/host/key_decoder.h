#pragma once
// Terminal input turned into PC keystrokes. The terminal layer hands over what
// ncurses read (a character or a key code) and how long after the previous one
// it came; the decoder answers with BIOS keystrokes (scan code in the high
// byte, character code in the low byte, 0 for an extended key) or a break.
// It reads no clock and no terminal, so tests feed it directly.
#include <cstdint>
#include <optional>
#include <vector>

namespace quire::host {

// The key codes our start-up key definitions give the xterm-style modified
// sequences: modifier is xterm's parameter (2 Shift, 3 Alt, 4 Shift-Alt,
// 5 Ctrl, 6 Shift-Ctrl, 7 Alt-Ctrl, 8 all three); key is 1-12 for F1-F12,
// else the final byte or the number of the sequence ('A' Up, 'B' Down,
// 'C' Right, 'D' Left, 'H' Home, 'F' End, '2' Ins, '3' Del, '5' PgUp, '6' PgDn).
inline constexpr int OwnKeyCode(int modifier, int key) {
  return 0x1000 + modifier * 0x100 + key;
}

// What one wget_wch call gave: a character, or a key code (KEY_CODE_YES).
struct TermInput {
  bool keyCode = false;
  uint32_t value = 0;
};

struct PcKey {
  uint16_t keystroke = 0;
  bool ctrlBreak = false;  // Ctrl-C: the reader's Ctrl-Break
  bool operator==(const PcKey&) const = default;
};

// An Esc followed this fast by another input was one Alt combination (the
// terminal sends Alt-x as ESC x in one write; ncurses has already waited its
// escape delay for a lone Esc before handing back the 27).
inline constexpr uint32_t kAltWindowMs = 10;

// One input with or without Alt, as a keystroke; nothing for input that no PC key gives.
std::optional<PcKey> DecodeInput(TermInput input, bool alt);

class KeyDecoder {
 public:
  // One input, `elapsedMs` after the previous one; appends the keys it completes.
  void Feed(TermInput input, uint32_t elapsedMs, std::vector<PcKey>& out);
  // No further input is waiting: a held Esc is a lone Esc.
  void Flush(std::vector<PcKey>& out);
  // An Esc waits to see whether a key follows it at once.
  bool Holding() const { return holdingEsc_; }

 private:
  bool holdingEsc_ = false;
};

}  // namespace quire::host
