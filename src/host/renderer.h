#pragma once
// Video memory on the terminal through ncursesw: only the cells that changed
// since the last render are handed to ncurses, so an unchanged screen costs
// next to nothing at the many idle points. The picture sits centred in a
// larger terminal (or in its top left corner), loses its title row in a
// terminal one row short, and gives way to a one-line notice in a terminal
// too small for it.
#include <array>
#include <cstdint>
#include <string>

#include "host/cell_style.h"

namespace quire::host {

// What the BIOS says about the picture besides the cells.
struct DisplayState {
  uint8_t rows = 25;
  bool blink = true;  // attribute bit 7 blinks, else bright background
  bool cursorHidden = true;
  uint8_t cursorColumn = 0, cursorRow = 0;  // 0-based
};

inline constexpr int kPictureColumns = 80;
// The smallest terminal the picture is shown in (a 25-row picture without its title row).
inline constexpr int kShownColumns = 80, kShownRows = 24;

enum class Alignment { Centre, TopLeft };

// Where the picture's rows appear on a terminal.
struct Placement {
  bool fits = true;       // false: the terminal shows the notice instead
  int top = 0, left = 0;  // the terminal cell of the first shown picture cell
  int firstRow = 0;       // picture rows above it are not shown
  bool operator==(const Placement&) const = default;
};

// A picture of `pictureRows` rows on a terminal of `rows` x `columns`: centred
// (or in the corner), its first row dropped where one row is missing.
Placement PlacePicture(int pictureRows, int rows, int columns, Alignment alignment);

// The line shown while the terminal is too small for the picture.
std::string TooSmallNotice(int rows, int columns);

class Renderer {
 public:
  // Starts colours on the current screen unless `model` is Mono, and defines its pairs.
  explicit Renderer(ColourModel model, bool utf8 = true, Alignment alignment = Alignment::Centre);

  // `page`: 80 x 50 cells, character then attribute. `dirtyRows`: bit r set
  // for every row r written since the last render.
  void Render(const uint8_t* page, uint64_t dirtyRows, const DisplayState& state);
  // The terminal lost what it showed (a resize): everything is drawn again.
  void Invalidate();
  ColourModel Model() const { return model_; }
  // Where the last render put the picture.
  const Placement& Placed() const { return placement_; }

 private:
  static constexpr int kColumns = 80, kRows = 50;
  bool DrawRow(const uint8_t* page, int row);
  void ShowNotice();
  bool PlaceCursor(const DisplayState& state);

  ColourModel model_;
  bool utf8_;
  Alignment alignment_;
  Placement placement_;
  bool blink_ = true;
  int rows_ = 0;
  bool valid_ = false;
  int cursorVisible_ = -1;
  int cursorColumn_ = -1, cursorRow_ = -1;
  std::array<uint16_t, kColumns * kRows> shadow_{};
};

}  // namespace quire::host
