#pragma once
// Where the reader finds its publication on the host: the file that
// QUIRE_PUBLICATION names, else the image bound into its own executable.
#include <cstdint>
#include <string>
#include <vector>

namespace quire::host {

struct FoundPublication {
  std::vector<uint8_t> image;  // the checked 101,472-byte image
  std::string error;           // empty on success; else one line for stderr, no newline
};

// Looks for the publication before the terminal is touched; `argv0` stands in
// for the own executable where /proc/self/exe cannot be read.
FoundPublication FindPublication(const char* argv0);

}  // namespace quire::host
