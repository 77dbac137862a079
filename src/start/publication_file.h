#pragma once
// Where the reader finds its publication on the host: the file that
// QUIRE_PUBLICATION names, else the image bound into its own executable; or
// the book that the plain reader's command line names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace quire::start {

// A publication image where the reader will find it: at kPublicationAt in a
// block that becomes the emulated PC's memory, so that the start reads the
// file's bytes once, checks them there and copies none of them.
class PublicationImage {
 public:
  using value_type = uint8_t;
  using const_iterator = const uint8_t*;
  using iterator = const_iterator;

  PublicationImage() = default;
  // A fresh block whose image bytes are still zero, for the caller to fill.
  static PublicationImage Allocate();
  // `bytes` (at most an image's length) copied to their place in a fresh block.
  static PublicationImage Copy(std::span<const uint8_t> bytes);

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const uint8_t* data() const;
  uint8_t* data();
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  std::span<const uint8_t> Bytes() const { return {data(), size_}; }
  bool operator==(std::span<const uint8_t> other) const;

  // Hands the block to `machine` as its memory, before anything has run on it;
  // the image as it now stands in the machine's memory. This object is empty after.
  std::span<const uint8_t> MoveInto(pc::Machine& machine);

 private:
  pc::MemorySpace memory_;
  std::size_t size_ = 0;
};

struct FoundPublication {
  PublicationImage image;  // the checked 101,472-byte image: the only volume, or the first
  std::string error;       // empty on success; else one line for stderr, no newline
  // A book of several volumes: every checked image in order, the first
  // included, for the machine to keep (Machine::SetVolumes); else empty.
  std::vector<std::vector<uint8_t>> volumes{};
};

// Looks for the publication before the terminal is touched: the one the
// QUIRE_PUBLICATION setting names (`named`), else the one bound into the own
// executable, for which `argv0` stands in where /proc/self/exe cannot be read.
FoundPublication FindPublication(const char* argv0, const std::optional<std::string>& named);

// A file named on the command line, read and reported as QUIRE_PUBLICATION's is.
FoundPublication LoadNamedPublication(const std::string& path);

// Whether the own executable is a bound book (its image damaged or not), so
// that its command line is the colour scheme alone.
bool CarriesPublication(const char* argv0);

}  // namespace quire::start
