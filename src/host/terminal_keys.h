#pragma once
// Key input from the current ncurses screen: the terminal modes and key
// definitions that make every PC key arrive as one fixed code under any TERM,
// and the reading that hands what arrived to the KeyDecoder.
#include <chrono>
#include <vector>

#include "host/key_decoder.h"

namespace quire::host {

// Raw mode (Ctrl-C, Ctrl-S, Ctrl-Q arrive as keys), Enter as 13, no echo,
// keypad decoding, 8-bit input, a short escape delay, and our definitions of
// the xterm-style modified sequences and the Home/End variants.
void ConfigureKeyInput();

// How the user's locale makes characters of the terminal's bytes: UTF-8 (also
// for the C locale), or the locale's own encoding.
CharacterDecoder LocaleCharacters();

class TerminalKeys {
 public:
  TerminalKeys();
  // Reads everything that has arrived, without waiting beyond the escape delay
  // of a lone Esc; appends the keys. True when the terminal reported a resize.
  // `ready`: a wait has just seen input there, so the first read needs no look first.
  bool ReadAvailable(std::vector<PcKey>& out, bool ready = false);

 private:
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace quire::host
