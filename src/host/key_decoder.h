#pragma once
// Terminal input turned into PC keystrokes. The terminal layer hands over what
// it read (a byte or the code of a key sequence) and how long after the
// previous one it came; the decoder makes characters of the bytes and answers
// with BIOS keystrokes (scan code in the high byte, character code in the low
// byte, 0 for an extended key) or a break. It reads no clock and no terminal, so
// tests feed it directly.
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Our code for a character key of the numeric keypad in application mode
// (ESC O j for "*", ESC O k for "+", ...): the slot of modifier 0.
inline constexpr int KeypadCharacterCode(char c) {
  return OwnKeyCode(0, static_cast<unsigned char>(c));
}

// One input from the terminal: a byte, or the code of a key sequence read.
struct TermInput {
  bool keyCode = false;
  uint32_t value = 0;
};

// How the terminal's bytes make characters: the number of bytes at the start
// of `bytes` that make one character (stored in `character`), 0 when they are
// the start of one not yet complete, -1 when the first byte starts none.
using CharacterDecoder =
    std::function<int(const uint8_t* bytes, std::size_t count, char32_t& character)>;

// UTF-8 as the standard has it: no overlong forms, no surrogates, nothing above U+10FFFF.
int DecodeUtf8(const uint8_t* bytes, std::size_t count, char32_t& character);

struct PcKey {
  uint16_t keystroke = 0;
  bool ctrlBreak = false;  // Ctrl-C: the reader's Ctrl-Break
  // A typed character that no PC keystroke gives (one code page 437 lacks, or
  // whose glyph stands for a control code): the console bell, so that it is
  // not dropped without a word.
  bool bell = false;
  bool operator==(const PcKey&) const = default;
};

// An Esc followed this fast by another input was one Alt combination (the
// terminal sends Alt-x as ESC x in one write; the reader has already waited
// the escape delay for the rest of a sequence before handing over the 27).
inline constexpr uint32_t kAltWindowMs = 10;

// A byte that starts no character and that a terminal sending 8-bit meta
// sends for Alt with a printable key: Alt with the key of its low seven bits.
inline constexpr uint8_t kFirstMetaByte = 0xA0;

class KeyDecoder {
 public:
  KeyDecoder() = default;
  explicit KeyDecoder(CharacterDecoder characters) : characters_(std::move(characters)) {}

  // One input, `elapsedMs` after the previous one; appends the keys it completes.
  void Feed(TermInput input, uint32_t elapsedMs, std::vector<PcKey>& out);
  // No further input is waiting: a held Esc is a lone Esc, and the bytes of a
  // character that did not come complete are taken one by one.
  void Flush(std::vector<PcKey>& out);
  // An Esc waits to see whether a key follows it at once, or a character its remaining bytes.
  bool Holding() const { return holdingEsc_ || !pending_.empty(); }
  // The first bytes of a character have come, and more may follow.
  bool PartCharacter() const { return !pending_.empty(); }

 private:
  struct PendingByte {
    uint8_t byte;
    uint32_t elapsedMs;
  };
  // Makes characters of the bytes waiting; `final`: no more are coming for them.
  void DecodePending(bool final, std::vector<PcKey>& out);
  // One decoded input (a character, a key code, or a meta byte's key), after the Alt prefix.
  void Key(TermInput input, bool meta, uint32_t elapsedMs, std::vector<PcKey>& out);
  void FlushEsc(std::vector<PcKey>& out);

  CharacterDecoder characters_ = DecodeUtf8;
  std::vector<PendingByte> pending_;
  bool holdingEsc_ = false;
};

}  // namespace quire::host
