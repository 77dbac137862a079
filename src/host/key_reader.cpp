#include "host/key_reader.h"

#include <algorithm>

namespace quire::host {

KeyReader::KeyReader(std::function<KeySequences()> sequences, CharacterDecoder characters,
                     uint32_t escapeDelayMs)
    : makeSequences_(std::move(sequences)),
      decoder_(std::move(characters)),
      escapeDelayMs_(escapeDelayMs) {}

void KeyReader::Arrive(const uint8_t* bytes, std::size_t count, uint64_t nowMs,
                       std::vector<PcKey>& out) {
  read_.insert(read_.end(), bytes, bytes + count);
  lastMs_ = nowMs_ = nowMs;
  Decode(out);
}

void KeyReader::Feed(TermInput input, std::vector<PcKey>& out) {
  // The first input follows nothing: as long a pause as there can be.
  const uint64_t elapsed = fed_ ? nowMs_ - fedMs_ : UINT32_MAX;
  fed_ = true;
  fedMs_ = nowMs_;
  decoder_.Feed(input, static_cast<uint32_t>(std::min<uint64_t>(elapsed, UINT32_MAX)), out);
}

void KeyReader::Decode(std::vector<PcKey>& out) {
  if (!sequences_) sequences_ = makeSequences_();
  std::size_t start = 0;
  while (start < read_.size()) {
    KeySequences::Match match = sequences_->Find(read_.data() + start, read_.size() - start);
    if (match.kind == KeySequences::Kind::Partial) break;
    if (match.kind == KeySequences::Kind::Key) {
      Feed({true, static_cast<uint32_t>(match.code)}, out);
      start += match.length;
    } else {
      Feed({false, read_[start]}, out);
      ++start;
    }
  }
  read_.erase(read_.begin(), read_.begin() + static_cast<std::ptrdiff_t>(start));
}

void KeyReader::Expire(uint64_t nowMs, std::vector<PcKey>& out) {
  nowMs_ = nowMs;
  if (read_.empty()) {
    // The rest of a character: its bytes as they came.
    decoder_.Flush(out);
    return;
  }
  Feed({false, read_.front()}, out);
  read_.erase(read_.begin());
  // What followed is matched again; the rest of a sequence it starts may still come.
  lastMs_ = nowMs;
  Decode(out);
}

}  // namespace quire::host
