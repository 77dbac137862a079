#pragma once
// Key input from the terminal: the modes that make every PC key arrive as
// bytes, the key sequences of the terminal's description and our own
// definitions that make every PC key one fixed code under any TERM, and the
// reading that hands what arrived to the KeyDecoder. Keys are read here, not
// by a curses library: its key handling costs a system call per byte.
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_decoder.h"
#include "host/key_reader.h"
#include "host/key_sequences.h"
#include "host/terminal_description.h"

namespace quire::host {

// The line modes the reader reads keys in, made from those the terminal was
// found in: raw (Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z arrive as keys, not as
// signals or flow control), Enter as 13 and Ctrl-J as 10, no echo, every byte
// at once, and output without newline translation (the renderer moves the
// cursor itself). The rest (speed, character size, parity) stays as found.
termios ReaderModes(const termios& found);

// Our definitions, in the order they are made after the description's own
// keys (later ones replacing earlier): the modified keys the terminal's
// description names, then the fixed xterm-style forms, then the
// terminal's own conventions (rxvt's and the VT220's numbering of the
// function keys, rxvt's modified cursor keys, st's wheel).
void ForEachKeyDefinition(const TerminalDescription& description,
                          const std::function<void(std::string_view, int)>& define);

// The key sequences of the terminal: its description's keys as a curses
// reader in keypad mode knows them, then ForEachKeyDefinition.
KeySequences TerminalKeySequences(const TerminalDescription& description);

// How the user's locale makes characters of the terminal's bytes: UTF-8 (also
// for the C locale), or the locale's own encoding.
CharacterDecoder LocaleCharacters();

// How long the rest of a sequence or of a character may take to come: a lone
// Esc without a visible lag.
inline constexpr int kEscapeDelayMs = 25;

// The terminal's keys: what arrives on `fd`, read as it comes and handed
// to the KeyReader with its time, waiting for the rest of a key no longer
// than the escape delay.
class TerminalKeys {
 public:
  // Reads `fd` with the sequences of the terminal `description` describes;
  // the rest of a sequence or of a character may take `escapeDelayMs` to come.
  TerminalKeys(int fd, TerminalDescription description, int escapeDelayMs = kEscapeDelayMs);
  TerminalKeys(const TerminalKeys&) = delete;  // its reader makes the sequences of its description
  TerminalKeys& operator=(const TerminalKeys&) = delete;
  // Reads everything that has arrived, without waiting beyond the escape delay
  // for the rest of a sequence or a character; appends the keys.
  // `ready`: a wait has just seen input there, so the first read needs no look first.
  void ReadAvailable(std::vector<PcKey>& out, bool ready = false);
  // The input has ended (the terminal hung up, or a read failed for good):
  // nothing more will come.
  bool Ended() const { return ended_; }
  // Bytes read by another before the first read, to be read first.
  void Unread(const std::string& bytes) { early_.insert(early_.end(), bytes.begin(), bytes.end()); }
  // Bytes read and not yet decoded.
  bool Holding() const { return !early_.empty() || reader_.Holding(); }

 private:
  // Reads what has arrived (known to be there) and hands it over; its count,
  // 0 at an error or the end.
  std::size_t Read(std::vector<PcKey>& out);
  static uint64_t Now();

  int fd_;
  TerminalDescription description_;
  KeyReader reader_;
  std::string early_;
  bool ended_ = false;
};

}  // namespace quire::host
