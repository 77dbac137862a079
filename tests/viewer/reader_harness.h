#pragma once
// Runs the reader on a simulated machine for the viewer and output tests.
#include <cstdint>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "app/start_up.h"
#include "core/reader.h"
#include "pc/simulated_machine.h"

namespace quire::testing {

inline pc::VideoConfig Video(pc::Adapter adapter, bool colour, uint8_t mode, uint8_t rows) {
  return pc::VideoConfig(adapter, colour, mode, rows);
}
inline pc::VideoConfig Rows50() {
  return Video(pc::Adapter::Vga, true, 3, 50);
}
inline pc::VideoConfig Mono() {
  return Video(pc::Adapter::Mda, false, 7, 25);
}
inline pc::VideoConfig Cga() {
  return Video(pc::Adapter::Cga, true, 3, 25);
}

struct Outcome {
  bool ended = false;  // false: the key script ran out while the reader waited
  int exitCode = -1;
};

// The whole program, until it ends or waits for a key the script does not have.
inline Outcome RunScript(pc::SimulatedMachine& m, const std::vector<uint8_t>& image) {
  try {
    return {true, app::RunProgram(m, image)};
  } catch (const pc::SimulatedMachine::OutOfKeys&) {
    return {false, -1};
  }
}

// The layers and the start-up only: the first screen, with the reader to drive by hand.
inline Reader& StartReader(pc::SimulatedMachine& m, const std::vector<uint8_t>& image) {
  Reader& r = app::StartLayers(m, image);
  app::StartUp(r);
  return r;
}

// Columns `from` to `to` of a row.
inline std::string Cols(const pc::SimulatedMachine& m, int row, int from, int to) {
  return m.RowText(row).substr(static_cast<std::size_t>(from - 1),
                               static_cast<std::size_t>(to - from + 1));
}

// The attribute every cell of columns `from` to `to` of a row has, or -1 when they differ.
inline int RowAttr(const pc::SimulatedMachine& m, int row, int from, int to) {
  int attr = m.AttrAt(from, row);
  for (int c = from + 1; c <= to; ++c) {
    if (m.AttrAt(c, row) != attr) return -1;
  }
  return attr;
}

inline std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

}  // namespace quire::testing
