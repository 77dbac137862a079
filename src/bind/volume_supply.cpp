#include "bind/volume_supply.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quire::bind {

TextInput::Got DescriptorInput::Read(std::vector<uint8_t>& into, std::size_t room, int waitMs) {
  if (fd_ < 0) return Got::kEnd;
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, waitMs);
  // A signal that ends the wait is acted on by the caller, between two reads.
  if (ready == 0 || (ready < 0 && errno == EINTR)) return Got::kNothingYet;
  if (ready < 0) return Got::kEnd;
  // A pipe holds 64 KiB at most: what one read can give.
  uint8_t piece[1 << 16];
  ssize_t n = read(fd_, piece, std::min(room, sizeof piece));
  if (n > 0) {
    into.insert(into.end(), piece, piece + n);
    return Got::kBytes;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Got::kNothingYet;
  // The end, or a read error, which ends the text there as well.
  return Got::kEnd;
}

void DescriptorInput::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool ReadAll(TextInput& input, std::size_t limit, std::vector<uint8_t>& bytes) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (;;) {
    if (bytes.size() > limit) {
      bytes.resize(limit);
      input.Close();
      return true;
    }
    const std::size_t room = std::min(kPiece, limit + 1 - bytes.size());
    if (input.Read(bytes, room, -1) == TextInput::Got::kEnd) return false;
  }
}

void BindingSupply::BindFirst() {
  while (!binding_->Done() && binding_->Volumes().empty()) binding_->Step(-1);
}

void BindingSupply::Deliver(std::vector<std::vector<uint8_t>>& volumes) {
  std::vector<std::vector<uint8_t>>& bound = binding_->Volumes();
  for (std::size_t i = binding_->ChangedFrom(); i < bound.size(); ++i) {
    if (i < volumes.size()) {
      volumes[i] = std::move(bound[i]);
    } else {
      volumes.push_back(std::move(bound[i]));
    }
  }
  binding_->TakeChanges();
}

bool BindingSupply::BindStep(std::vector<std::vector<uint8_t>>& volumes, int waitMs) {
  const bool progress = binding_->Step(waitMs);
  Deliver(volumes);
  return progress;
}

}  // namespace quire::bind
