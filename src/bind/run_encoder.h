#pragma once
// Stored form of a drawing row: a run-length line with or without attributes.
#include <cstdint>
#include <span>
#include <vector>

namespace quire::bind {

struct Cell {
  uint8_t attribute = 0x07;
  uint8_t character = ' ';
  bool operator==(const Cell&) const = default;
};

// The stored bytes (without the final 13) of a row of cells: the kind byte
// (27 with attributes, 0 without, where every attribute is ignored), then one
// element per run of equal cells, at most 255 cells each. Values the plain
// form cannot carry (9, 10, 13, 26, 27) use the escape 0, 0, d; a 0 is one
// byte unless the next value also begins with a 0 byte, when it takes the
// escape 0, 0, "0" so that the reader cannot take the pair for an escape.
std::vector<uint8_t> EncodeRunLine(std::span<const Cell> cells, bool withAttributes);

}  // namespace quire::bind
