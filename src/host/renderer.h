#pragma once
// Video memory on the terminal through ncursesw: only the cells that changed
// since the last render are handed to ncurses, so an unchanged screen costs
// next to nothing at the many idle points.
#include <array>
#include <cstdint>

#include "host/cell_style.h"

namespace quire::host {

// What the BIOS says about the picture besides the cells.
struct DisplayState {
  uint8_t rows = 25;
  bool blink = true;  // attribute bit 7 blinks, else bright background
  bool cursorHidden = true;
  uint8_t cursorColumn = 0, cursorRow = 0;  // 0-based
};

class Renderer {
 public:
  // Starts colours on the current screen unless `model` is Mono, and defines its pairs.
  explicit Renderer(ColourModel model, bool utf8 = true);

  // `page`: 80 x 50 cells, character then attribute. `dirtyRows`: bit r set
  // for every row r written since the last render.
  void Render(const uint8_t* page, uint64_t dirtyRows, const DisplayState& state);
  // The terminal lost what it showed (a resize): everything is drawn again.
  void Invalidate();
  // A child program wrote to the terminal: each row is written afresh, whole,
  // the next time it is drawn, and until then shows what the child left.
  void TerminalOverwritten();
  ColourModel Model() const { return model_; }

 private:
  static constexpr int kColumns = 80, kRows = 50;
  bool DrawRow(const uint8_t* page, int row);
  void ClearBelow(int rows);
  bool PlaceCursor(const DisplayState& state);

  ColourModel model_;
  bool utf8_;
  bool blink_ = true;
  int rows_ = 0;
  bool valid_ = false;
  int cursorVisible_ = -1;
  uint64_t overwritten_ = 0;  // bit r: terminal row r holds a child's output
  int cursorColumn_ = -1, cursorRow_ = -1;
  std::array<uint16_t, kColumns * kRows> shadow_{};
};

}  // namespace quire::host
