#pragma once
// Where the reader finds its publication on the host: the file that
// QUIRE_PUBLICATION names, else the image bound into its own executable; or
// the book that the plain reader's command line names.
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

// A file named on the command line, read and reported as QUIRE_PUBLICATION's is.
FoundPublication LoadNamedPublication(const std::string& path);

// Whether the own executable is a bound book (its image damaged or not), so
// that its command line is the colour scheme alone.
bool CarriesPublication(const char* argv0);

}  // namespace quire::host
