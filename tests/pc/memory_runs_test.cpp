#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/simulated_machine.h"

namespace quire::pc {
namespace {

// The run writers leave memory and the dirty rows exactly as the same bytes
// poked one at a time: inside the displayed page, across its edges, and
// across the end of the address space, where the address wraps.
TEST(MemoryRuns, WriteAsPokesWould) {
  struct Case {
    const char* name;
    uint32_t linear;
    uint32_t count;
  };
  const uint32_t page = Linear(0xB800, 0);
  const Case cases[] = {
      {"one row of the page", page + 160 * 3, 80},
      {"from before the page into it", page - 7, 20},
      {"across the end of the page", page + 80 * 50 * 2 - 5, 10},
      {"the whole page and beyond", page - 1, 4200},
      {"outside the page", 0x20000, 300},
      {"across the end of memory", kMemorySize - 5, 6},
      {"from an odd address", page + 1, 3},
      {"nothing", page, 0},
  };
  std::vector<uint8_t> values(5000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i * 7 + 1);
  for (int kind = 0; kind < 4; ++kind) {
    for (const Case& c : cases) {
      SimulatedMachine runs, pokes;
      runs.Pc().ClearDirtyRows();
      pokes.Pc().ClearDirtyRows();
      for (uint32_t i = 0; i < c.count; ++i) {
        uint32_t at = c.linear + 2 * i;
        if (kind == 0) pokes.Pc().Poke16(at, 0x1F41);
        if (kind == 1) pokes.Pc().Poke(at, values[i]);
        if (kind == 2) pokes.Pc().Poke(at, 0x4E);
        if (kind == 3) pokes.Pc().Poke16(at, static_cast<uint16_t>(0x4F00 | values[i]));
      }
      if (kind == 0) runs.Pc().FillCells(c.linear, 0x1F41, c.count);
      if (kind == 1) runs.Pc().PokeEveryOther(c.linear, values.data(), c.count);
      if (kind == 2) runs.Pc().FillEveryOther(c.linear, c.count, 0x4E);
      if (kind == 3) runs.Pc().PokeCells(c.linear, 0x4F, values.data(), c.count);
      const std::string name = std::string(c.name) + ", kind " + std::to_string(kind);
      EXPECT_EQ(std::memcmp(runs.Pc().MemoryAt(0), pokes.Pc().MemoryAt(0), kMemorySize), 0) << name;
      EXPECT_EQ(runs.Pc().DirtyRows(), pokes.Pc().DirtyRows()) << name;
    }
  }
}

}  // namespace
}  // namespace quire::pc
