#pragma once
// The terminal's bytes, with the times they came, made PC keys: the key
// sequences of the terminal matched, the characters decoded, a lone Esc told
// from an Alt key. It reads no clock and no terminal. Whoever reads the
// terminal hands over what arrived and when; when the start of a sequence or
// of a character waits for its rest, it asks how long that may take, waits
// for more input that long, and says when the time is up (Expire): what
// waits is then taken as it stands. So every case is a plain table of bytes
// and times.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host/key_decoder.h"
#include "host/key_sequences.h"

namespace quire::host {

class KeyReader {
 public:
  // `sequences` makes the terminal's key sequences when the first bytes come
  // (the first frame needs none of them); the rest of a sequence or of a
  // character may take `escapeDelayMs` after the bytes before it.
  KeyReader(std::function<KeySequences()> sequences, CharacterDecoder characters,
            uint32_t escapeDelayMs);

  // `count` bytes that came at `nowMs`; appends the keys they complete.
  void Arrive(const uint8_t* bytes, std::size_t count, uint64_t nowMs, std::vector<PcKey>& out);
  // The start of a sequence or of a character waits for its rest.
  bool Holding() const { return !read_.empty() || decoder_.PartCharacter(); }
  // When that rest is late: the escape delay after the last bytes came.
  uint64_t ExpiresAt() const { return lastMs_ + escapeDelayMs_; }
  // The rest did not come in time (or cannot come): what waits is taken as
  // it stands, a sequence's first byte alone and the bytes after it matched
  // again (their own rest may wait in turn), a character's bytes one by one.
  void Expire(uint64_t nowMs, std::vector<PcKey>& out);
  // Nothing more is waiting to be read now: a held Esc is a lone Esc.
  void Flush(std::vector<PcKey>& out) { decoder_.Flush(out); }

 private:
  // Hands the decoder every key and byte read, up to the start of a sequence not yet complete.
  void Decode(std::vector<PcKey>& out);
  void Feed(TermInput input, std::vector<PcKey>& out);

  std::function<KeySequences()> makeSequences_;
  std::optional<KeySequences> sequences_;
  KeyDecoder decoder_;
  uint32_t escapeDelayMs_;
  std::vector<uint8_t> read_;  // read, not yet decoded
  // When the last bytes came, and when the decoder was last fed: inputs of
  // one arrival come 0 ms apart.
  uint64_t lastMs_ = 0, nowMs_ = 0, fedMs_ = 0;
  bool fed_ = false;
};

}  // namespace quire::host
