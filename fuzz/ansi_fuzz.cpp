// Fuzz target: ANSI art import. Any bytes give rows of at most 80 cells.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bind/ansi_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  auto rows = quire::bind::ImportAnsi(std::span<const uint8_t>(data, size));
  for (const auto& row : rows) {
    if (row.size() > quire::bind::kAnsiColumns) __builtin_trap();
  }
  return 0;
}
