#pragma once
// Assertions on the cells of the simulated machine's screen.
#include <gtest/gtest.h>

#include <string>

#include "pc/simulated_machine.h"

namespace quire::testing {

// The row's characters from `column` on, as many as `expected` has.
inline std::string RowSlice(const pc::SimulatedMachine& m, int row, int column, std::size_t length) {
  return m.RowText(row).substr(static_cast<std::size_t>(column - 1), length);
}

}  // namespace quire::testing

#define EXPECT_ROW(machine, row, expected) \
  EXPECT_EQ((machine).RowText(row).substr(0, std::string(expected).size()), std::string(expected)) \
      << "row " << (row)
