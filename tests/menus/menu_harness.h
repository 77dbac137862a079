#pragma once
// Publications with a section menu, and the whole screen as one value, for
// the menu tests.
#include <cstdint>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/program_start.h"
#include "pc/simulated_machine.h"
#include "support/fixture_builder.h"
#include "viewer/reader_harness.h"

namespace quire::testing {

// "E01", "E02", ...: the caption of entry i, `width` characters wide.
inline std::string Caption(int i, int width = 3) {
  std::string c = "E" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  c.resize(static_cast<std::size_t>(width), '.');
  return c;
}

// 200 lines, entry i leading to the section that starts at line 1 + 3 (i - 1).
inline FixtureBuilder MenuBook(int entries, int width = 3) {
  FixtureBuilder b;
  b.Title("Book").NumberedLines(200);
  for (int i = 1; i <= entries; ++i)
    b.Section(static_cast<uint16_t>(1 + 3 * (i - 1))).MenuEntry(Caption(i, width));
  return b;
}

// Runs the program until the key script is used up; the reader of the run.
inline Reader& RunUntilKeysEnd(pc::SimulatedMachine& m, const std::vector<uint8_t>& image) {
  Outcome out = RunScript(m, image);
  EXPECT_FALSE(out.ended) << "the program ended with exit code " << out.exitCode;
  return app::ReaderOf(m);
}

// Goes on with the key loop of a reader that waited there for a key.
inline void ContinueLoop(Reader& r) {
  try {
    app::MainLoop(r);
    ADD_FAILURE() << "the key loop ended";
  } catch (const pc::SimulatedMachine::OutOfKeys&) {
  }
}

// Every cell of the screen's rows and the cursor.
struct Screen {
  std::vector<std::string> text, attrs;
  pc::VideoState video;
  bool operator==(const Screen& o) const {
    return text == o.text && attrs == o.attrs && video.cursorColumn == o.video.cursorColumn &&
           video.cursorRow == o.video.cursorRow && video.cursorStart == o.video.cursorStart &&
           video.cursorEnd == o.video.cursorEnd;
  }
};

inline Screen Snapshot(const pc::SimulatedMachine& m, int rows) {
  Screen s;
  for (int row = 1; row <= rows; ++row) {
    s.text.push_back(m.RowText(row));
    s.attrs.push_back(m.RowAttrs(row));
  }
  s.video = m.Pc().Video().State();
  return s;
}

}  // namespace quire::testing
