#pragma once
// A reader on a fresh simulated machine with the screen layer started, and
// helpers that look at whole screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/reader.h"
#include "pc/simulated_machine.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "support/fixture_builder.h"

namespace quire::screen::testing {

inline const std::vector<uint8_t>& EmptyPublication() {
  static const std::vector<uint8_t> image = quire::testing::FixtureBuilder().Build();
  return image;
}

inline pc::VideoConfig Video(pc::Adapter adapter, bool colourDisplay, uint8_t mode,
                             uint8_t rows = 25) {
  return pc::VideoConfig(adapter, colourDisplay, mode, rows);
}

struct Screen {
  explicit Screen(const pc::VideoConfig& config = {})
      : machine(config), r(CreateReader(machine, EmptyPublication())) {
    ScreenInit(r);
    InitRegions(r);
    InitKeyboard(r);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Every cell of the page as characters and attributes, rows 1 to 50.
  std::string Snapshot() const {
    std::string all;
    for (int row = 1; row <= 50; ++row) all += machine.RowText(row) + machine.RowAttrs(row) + "\n";
    return all;
  }

  // Fills the page with a pattern that differs from cell to cell, so that a
  // misplaced or missing store shows.
  void Pattern() {
    for (uint8_t row = 1; row <= 25; ++row)
      for (uint8_t column = 1; column <= 80; ++column) {
        String255 one;
        one.Append(static_cast<uint8_t>('!' + (row * 7 + column) % 90));
        WriteAt(r, column, row, static_cast<uint8_t>(row * 3 + column), one);
      }
  }

  pc::SimulatedMachine machine;
  Reader& r;
};

// A string of n characters "ABC...ZABC...".
inline String255 Letters(int n) {
  String255 s;
  for (int i = 0; i < n; ++i) s.Append(static_cast<uint8_t>('A' + i % 26));
  return s;
}

}  // namespace quire::screen::testing
