/*
 * Starts the reader on simulated machines and checks the state and the screen that the start-up
 * leaves behind. A test sets up the machine first (adapter, console colour, environment, files),
 * since the start reads these, then builds a small book and starts the reader on it. The checks
 * compare the reader's own fields with what stands on the simulated screen, whose rows and columns
 * count from 1. The menu test runs the start in two calls, because there it ends in a wait for a
 * key.
 */
#include <gtest/gtest.h>

#include "support/fixture_builder.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

std::vector<uint8_t> Book() {
  return FixtureBuilder().Title("Start").NumberedLines(100).Build();
}

struct VideoCase {
  const char* name;
  pc::VideoConfig video;
  uint8_t mode;  // after start-up
  uint8_t rows;
  uint8_t adapterClass;
};

// A machine found in a graphics mode (12h or 10h) must end in text mode 3, while 43 or 50 rows
// found in text mode are kept.
TEST(StartUp, VideoSetUp) {
  const VideoCase cases[] = {
      {"VGA 25 rows", Video(pc::Adapter::Vga, true, 3, 25), 3, 25, 3},
      {"VGA 50 rows stays", Video(pc::Adapter::Vga, true, 3, 50), 3, 50, 3},
      {"EGA 43 rows stays", Video(pc::Adapter::Ega, true, 3, 43), 3, 43, 3},
      {"VGA graphics 12h", Video(pc::Adapter::Vga, true, 0x12, 25), 3, 25, 3},
      {"EGA graphics 10h", Video(pc::Adapter::Ega, true, 0x10, 25), 3, 25, 3},
      {"CGA", Video(pc::Adapter::Cga, true, 3, 25), 3, 25, 2},
      {"MDA", Video(pc::Adapter::Mda, false, 7, 25), 7, 25, 1},
      {"VGA mono display", Video(pc::Adapter::Vga, false, 7, 25), 7, 25, 1},
  };
  for (const VideoCase& c : cases) {
    pc::SimulatedMachine m(c.video);
    Reader& r = StartReader(m, Book());
    EXPECT_EQ(m.Pc().Video().State().mode, c.mode) << c.name;
    EXPECT_EQ(r.core.screenRows, c.rows) << c.name;
    EXPECT_EQ(r.screen.adapterClass, c.adapterClass) << c.name;
    EXPECT_TRUE(m.Pc().Video().CursorHidden()) << c.name;
    if (c.adapterClass != 1) {
      EXPECT_FALSE(m.Pc().Video().State().blink) << c.name;
    }
    // The whole text window is used and the status row is the last row.
    EXPECT_EQ(Cols(m, c.rows - 1, 1, 8), "Line " + std::to_string(c.rows - 2) + " ") << c.name;
    EXPECT_EQ(Cols(m, c.rows, 1, 4), " L: ") << c.name;
    EXPECT_EQ(Cols(m, 1, 1, 5), "Start") << c.name;
  }
}

TEST(StartUp, FirstScreenState) {
  pc::SimulatedMachine m;
  // Set before the start, and different from the scheme's 1Fh, so that the saved attribute can be
  // told from the reader's own.
  m.Pc().Con().SetAttr(0x4A);
  Reader& r =
      StartReader(m, FixtureBuilder().DefaultScheme(12).LeftMargin(3).NumberedLines(5).Build());
  EXPECT_EQ(r.core.savedConsoleAttr, 0x4A);
  EXPECT_EQ(m.Pc().Con().Attr(), 0x1F);  // TextColour of scheme 12
  EXPECT_EQ(r.core.lineCount, 5);
  EXPECT_EQ(r.core.marginText.size(), 3u);
  EXPECT_EQ(r.nav.topLine, 1);
  EXPECT_EQ(r.nav.leftColumn, 0);
  EXPECT_EQ(r.nav.bookmark.line, 0);
  EXPECT_TRUE(r.search.globalSearch);
  EXPECT_EQ(r.search.highlightAttr, 0x30);
  EXPECT_EQ(Cols(m, 2, 1, 9), "   Line 1");
  EXPECT_EQ(RowAttr(m, 2, 1, 80), 0x1F);
  EXPECT_EQ(RowAttr(m, 10, 1, 80), 0x1F);  // rows after the last line
}

TEST(StartUp, HelpFileAlongThePath) {
  struct HelpCase {
    const char* name;
    const char* variable;
    std::string value;
    std::string file;
    bool found;
  };
  // 3 + 70 characters, and 9 more for the backslash and HELP.DOC, make 82: the file exists, but
  // its full name is past 80 and must not be reported.
  const std::string longDir = "C:\\" + std::string(70, 'D');
  const HelpCase cases[] = {
      {"current directory", nullptr, "", "C:\\BOOK\\HELP.DOC", true},
      {"lower-case name", "path", "C:\\DOS;C:\\TOOLS", "C:\\TOOLS\\help.doc", true},
      {"upper-case name", "PATH", "C:\\TOOLS", "C:\\TOOLS\\HELP.DOC", true},
      {"mixed-case name", "pAtH", "C:\\TOOLS", "C:\\TOOLS\\HELP.DOC", true},
      {"not on the path", "PATH", "C:\\DOS", "C:\\ELSE\\HELP.DOC", false},
      {"path longer than 80", "PATH", longDir, longDir + "\\HELP.DOC", false},
  };
  // A book with menus: its title row shows whether there is help, so the start looks.
  const auto menuBook =
      FixtureBuilder().Title("Start").Section(1).MenuEntry("Only").NumberedLines(100);
  for (const HelpCase& c : cases) {
    pc::SimulatedMachine m;
    m.SetCurrentDirectory("C:\\BOOK");
    if (c.variable) m.SetEnv(c.variable, c.value);
    m.AddFile(c.file, "help text");
    Reader& r = StartReader(m, menuBook.Build());
    EXPECT_EQ(r.help.helpAvailable, c.found) << c.name;
    // The comparison minds upper and lower case, so help.doc must be reported as it is stored; a
    // failed search must leave the name empty.
    EXPECT_EQ(std::string(r.help.helpFileName.view()), c.found ? c.file : "") << c.name;
  }
}

TEST(StartUp, TwoMenuEntriesOpenTheSectionMenuFirst) {
  pc::SimulatedMachine m;
  Reader& r = app::StartLayers(m, FixtureBuilder()
                                      .NumberedLines(50)
                                      .Section(1)
                                      .MenuEntry("A")
                                      .Section(20)
                                      .MenuEntry("B")
                                      .Build());
  // No key is supplied, so the wait in the menu throws OutOfKeys. The catch is the passing path;
  // FAIL is reached only if StartUp returns.
  try {
    app::StartUp(r);
    FAIL() << "the start-up did not wait in the menu";
  } catch (const pc::SimulatedMachine::OutOfKeys&) {
  }
  EXPECT_EQ(Cols(m, 25, 4, 10), " Select");
  EXPECT_NE(Cols(m, 2, 1, 7), "Line 1 ");
}

}  // namespace
}  // namespace quire::testing
