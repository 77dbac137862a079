/*
 * Checks the cursor, cell-copy and saved-region calls on a simulated PC, through what they leave
 * in video memory, the BIOS cursor state, the heap and the port log. A test builds its own Screen,
 * which starts the screen layer, and often lays down Pattern so that a misplaced store shows.
 * Saved regions behave as a stack: the tests record screen, cursor and heap top ahead of a save
 * and expect the matching restore to bring them back, last saved first.
 */
#include "screen/regions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/program_end.h"
#include "screen_fixture.h"
#include "support/screen_assertions.h"

namespace quire::screen {
namespace {

using pc::Adapter;
using testing::Screen;
using testing::Video;

struct CursorLook {
  uint8_t x, y, top, bottom;
  bool operator==(const CursorLook&) const = default;
};

// Lets a failed EXPECT_EQ print a readable cursor. Without the int casts the uint8_t members would
// be streamed as characters, and column 10 would come out as a line feed.
std::ostream& operator<<(std::ostream& out, const CursorLook& c) {
  return out << "(" << int(c.x) << "," << int(c.y) << ") lines " << int(c.top) << "-"
             << int(c.bottom);
}

CursorLook Cursor(Reader& r) {
  CursorLook c{};
  GetCursor(r, c.x, c.y, c.top, c.bottom);
  return c;
}

// --- Cursor ------------------------------------------------------------------------

TEST(InitRegions, ChoosesTheCursorTopLineBySegment) {
  EXPECT_EQ(Screen(Video(Adapter::Vga, true, 3)).r.screen.cursorTopLine, 6);
  EXPECT_EQ(Screen(Video(Adapter::Cga, true, 3)).r.screen.cursorTopLine, 6);
  EXPECT_EQ(Screen(Video(Adapter::Mda, false, 7)).r.screen.cursorTopLine, 12);
  EXPECT_EQ(Screen(Video(Adapter::Vga, false, 7)).r.screen.cursorTopLine, 12);
}

TEST(Cursor, PositionsAreOneBased) {
  Screen s;
  // Callers count from 1 and the BIOS state from 0, so 1,1 is stored as 0,0 and 80,25 as 79,24.
  // GetCursor has to add the one back.
  SetCursorPos(s.r, 1, 1);
  EXPECT_EQ(s.machine.Pc().Video().State().cursorColumn, 0);
  EXPECT_EQ(s.machine.Pc().Video().State().cursorRow, 0);
  EXPECT_EQ(Cursor(s.r), (CursorLook{1, 1, 6, 7}));
  SetCursorPos(s.r, 80, 25);
  EXPECT_EQ(s.machine.Pc().Video().State().cursorColumn, 79);
  EXPECT_EQ(s.machine.Pc().Video().State().cursorRow, 24);
  EXPECT_EQ(Cursor(s.r), (CursorLook{80, 25, 6, 7}));
}

TEST(Cursor, ShapesShowAndHide) {
  struct Case {
    const char* name;
    pc::VideoConfig config;
    uint8_t shownTop, shownBottom;
  } cases[] = {
      {"colour", Video(Adapter::Vga, true, 3), 6, 7},
      {"CGA", Video(Adapter::Cga, true, 3), 6, 7},
      {"monochrome", Video(Adapter::Mda, false, 7), 12, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(c.config);
    const pc::VideoState& bios = s.machine.Pc().Video().State();
    SetCursorShape(s.r, 0, 0);
    EXPECT_EQ(bios.cursorStart, 0x20);
    EXPECT_EQ(bios.cursorEnd, 0);
    EXPECT_TRUE(s.machine.Pc().Video().CursorHidden());
    EXPECT_EQ(Cursor(s.r).top, 0);
    EXPECT_EQ(Cursor(s.r).bottom, 0);
    ShowCursor(s.r);
    EXPECT_FALSE(s.machine.Pc().Video().CursorHidden());
    EXPECT_EQ(bios.cursorStart, c.shownTop);
    EXPECT_EQ(bios.cursorEnd, c.shownBottom);
    HideCursor(s.r);
    EXPECT_TRUE(s.machine.Pc().Video().CursorHidden());
    SetCursorShape(s.r, 0, 7);  // only both zero hides
    EXPECT_EQ(bios.cursorStart, 0);
    EXPECT_EQ(bios.cursorEnd, 7);
  }
}

TEST(Cursor, PlaceCursorGoesThroughTheConsole) {
  Screen s;
  PlaceCursor(s.r, 10, 5);
  EXPECT_EQ(CursorColumn(s.r), 10);
  EXPECT_EQ(CursorRow(s.r), 5);
  EXPECT_EQ(Cursor(s.r).x, 10);
  EXPECT_EQ(Cursor(s.r).y, 5);
  // Both calls have one coordinate in range, so ignoring only the bad one would show up as row 6
  // or column 3.
  PlaceCursor(s.r, 81, 6);  // outside the window: ignored
  PlaceCursor(s.r, 3, 26);
  EXPECT_EQ(CursorColumn(s.r), 10);
  EXPECT_EQ(CursorRow(s.r), 5);
}

// --- Cells ---------------------------------------------------------------------------

TEST(FillArea, FillsTheRectangleWithOneCharacterAndColour) {
  Screen s;
  s.Pattern();
  FillArea(s.r, 1, 1, 80, 25, 7, 0, ' ');
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.machine.RowText(row), std::string(80, ' ')) << "row " << row;
    std::string attrs;
    for (int i = 0; i < 80; ++i) attrs += "07";
    EXPECT_EQ(s.machine.RowAttrs(row), attrs) << "row " << row;
  }

  s.Pattern();
  std::string before = s.Snapshot();
  FillArea(s.r, 3, 5, 10, 4, 14, 1, '#');  // no rows
  EXPECT_EQ(s.Snapshot(), before);

  FillArea(s.r, 3, 5, 6, 6, 14, 1, '#');
  for (int row = 4; row <= 7; ++row)
    for (int column = 1; column <= 8; ++column) {
      bool inside = column >= 3 && column <= 6 && row >= 5 && row <= 6;
      // A Snapshot row is 80 characters, 160 attribute digits and a newline, 241 in all, so cell
      // 3,5 is at 4 * 241 + 2 = 966.
      std::size_t at = static_cast<std::size_t>((row - 1) * 241 + column - 1);
      EXPECT_EQ(s.machine.CharAt(column, row), inside ? '#' : static_cast<uint8_t>(before[at]))
          << column << "," << row;
      EXPECT_EQ(s.machine.AttrAt(column, row),
                inside ? 0x1E : static_cast<uint8_t>(row * 3 + column))
          << column << "," << row;
    }
}

TEST(ReadCellAt, GivesTheCellWhateverItsAttribute) {
  Screen s;
  WriteAt(s.r, 80, 25, 0xCE, String255("\xDB"));
  WriteAt(s.r, 1, 1, 0x00, String255("q"));
  uint8_t attr = 0, ch = 0;
  ReadCellAt(s.r, 80, 25, attr, ch);
  EXPECT_EQ(ch, 0xDB);
  EXPECT_EQ(attr, 0xCE);
  EXPECT_EQ(ReadCharAt(s.r, 1, 1), 'q');
  EXPECT_EQ(ReadCharAt(s.r, 80, 25), 0xDB);
}

TEST(Copies, MoveRowsOfCellsCharacterFirst) {
  Screen s;
  s.Pattern();
  // Three columns by two rows, two bytes a cell. EEh occurs nowhere in Pattern, whose characters
  // end at 7Ah and attributes at 9Bh, so a byte left unwritten fails the comparison.
  std::vector<uint8_t> cells(3 * 2 * 2, 0xEE);
  CopyFromScreen(s.r, 78, 4, 80, 5, cells.data());
  for (int row = 4; row <= 5; ++row)
    for (int column = 78; column <= 80; ++column) {
      // Cells follow row by row without gaps. The character of 79,5 is at (1 * 3 + 1) * 2 = 8 and
      // its attribute at 9.
      std::size_t index = static_cast<std::size_t>(((row - 4) * 3 + column - 78) * 2);
      EXPECT_EQ(cells[index], s.machine.CharAt(column, row));
      EXPECT_EQ(cells[index + 1], s.machine.AttrAt(column, row));
    }
  std::string before = s.Snapshot();
  CopyToScreen(s.r, 1, 10, 3, 11, cells.data());
  EXPECT_EQ(quire::testing::RowSlice(s.machine, 10, 1, 3), s.machine.RowText(4).substr(77, 3));
  EXPECT_EQ(quire::testing::RowSlice(s.machine, 11, 1, 3), s.machine.RowText(5).substr(77, 3));
  // Attributes take two digits a cell, so column 78 starts at 77 * 2 = 154 and three cells take
  // six digits.
  EXPECT_EQ(s.machine.RowAttrs(10).substr(0, 6), s.machine.RowAttrs(4).substr(154, 6));
  EXPECT_EQ(s.machine.CharAt(4, 10), static_cast<uint8_t>(before[9 * 241 + 3]));
}

TEST(Copies, EveryWordWaitsForTheRetraceOnACga) {
  Screen s(Video(Adapter::Cga, true, 3));
  std::vector<uint8_t> cells(4 * 2 * 2);
  // Status 08h ends a wait after one read, so port reads count words. Each copy moves 4 * 2 cells
  // and takes eight values, and ReadCharAt takes the seventeenth.
  s.machine.ScriptPort(0x3DA, std::vector<uint8_t>(17, 0x08));
  s.machine.ClearPortLog();
  CopyFromScreen(s.r, 1, 1, 4, 2, cells.data());
  EXPECT_EQ(s.machine.PortLog().size(), 8u);
  s.machine.ClearPortLog();
  CopyToScreen(s.r, 1, 1, 4, 2, cells.data());
  EXPECT_EQ(s.machine.PortLog().size(), 8u);
  s.machine.ClearPortLog();
  ReadCharAt(s.r, 5, 5);
  EXPECT_EQ(s.machine.PortLog().size(), 1u);
}

// --- Saved regions -----------------------------------------------------------------------

TEST(SaveRegion, DrawsTheWindowAndRestoreGivesEverythingBack) {
  struct Case {
    const char* name;
    bool hideCursor;
  } cases[] = {{"visible cursor", false}, {"hidden cursor", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.Pattern();
    SetCursorPos(s.r, 3, 4);
    SetCursorShape(s.r, 5, 7);
    if (c.hideCursor) HideCursor(s.r);
    CursorLook cursor = Cursor(s.r);
    std::string before = s.Snapshot();
    uint32_t heapTop = s.r.heap.top;
    uint8_t consoleAttr = s.machine.Pc().Con().Attr();

    SaveRegion(s.r, 8, 6, 72, 20, 15, 1, 2);
    EXPECT_EQ(s.r.screen.regionDepth, 1);
    EXPECT_EQ(s.machine.CharAt(9, 6), 0xC9);
    EXPECT_EQ(s.machine.CharAt(8, 10), ' ');
    EXPECT_EQ(s.machine.AttrAt(72, 20), 0x1F);
    EXPECT_EQ(Cursor(s.r), cursor) << "saving leaves the cursor alone";
    // Changes the cursor after the save, so that the restore has a position and, in the visible
    // case, a shape to bring back.
    HideCursor(s.r);
    SetCursorPos(s.r, 40, 12);

    RestoreRegion(s.r);
    EXPECT_EQ(s.Snapshot(), before);
    EXPECT_EQ(Cursor(s.r), cursor);
    EXPECT_EQ(s.machine.Pc().Video().CursorHidden(), c.hideCursor);
    EXPECT_EQ(s.r.screen.regionDepth, 0);
    EXPECT_EQ(s.r.heap.top, heapTop) << "both blocks freed with their sizes";
    EXPECT_EQ(s.machine.Pc().Con().Attr(), consoleAttr);
  }
}

TEST(SaveRegion, NestedRegionsRestoreInReverseOrder) {
  Screen s;
  s.Pattern();
  SetCursorPos(s.r, 1, 1);
  std::string original = s.Snapshot();
  CursorLook cursor = Cursor(s.r);

  SaveRegion(s.r, 5, 5, 40, 15, 7, 1, 1);
  WriteAt(s.r, 7, 7, 0x1E, String255("first window"));
  SetCursorPos(s.r, 10, 10);
  std::string first = s.Snapshot();
  CursorLook firstCursor = Cursor(s.r);

  // Columns 30-40 of rows 10-15 belong to both windows. The second save therefore holds a piece of
  // the first window, and its restore must bring back that piece, not the original screen.
  SaveRegion(s.r, 30, 10, 70, 22, 0, 7, 4);  // overlaps the first
  WriteAt(s.r, 32, 12, 0x70, String255("second window"));
  EXPECT_EQ(s.r.screen.regionDepth, 2);

  RestoreRegion(s.r);
  EXPECT_EQ(s.Snapshot(), first);
  EXPECT_EQ(Cursor(s.r), firstCursor);
  RestoreRegion(s.r);
  EXPECT_EQ(s.Snapshot(), original);
  EXPECT_EQ(Cursor(s.r), cursor);
}

TEST(RestoreRegion, WithNothingSavedChangesNothing) {
  Screen s;
  s.Pattern();
  SetCursorPos(s.r, 7, 8);
  std::string before = s.Snapshot();
  CursorLook cursor = Cursor(s.r);
  uint32_t heapTop = s.r.heap.top;
  RestoreRegion(s.r);
  EXPECT_EQ(s.Snapshot(), before);
  EXPECT_EQ(Cursor(s.r), cursor);
  EXPECT_EQ(s.r.screen.regionDepth, 0);
  EXPECT_EQ(s.r.heap.top, heapTop);
}

// Beyond ten levels a save draws its window but keeps nothing, and its
// restore only drops the level: the levels below stay paired with theirs.
TEST(SaveRegion, BeyondTenLevelsKeepsNothingAndStaysPaired) {
  Screen s;
  s.Pattern();
  const ScreenState stateBefore = s.r.screen;
  const uint32_t heapTop = s.r.heap.top;
  std::vector<std::string> screens;
  struct Rect {
    int16_t x1, y1, x2, y2;
  };
  // Levels 11 and 12 lie inside level 10, so that restoring level 10 wipes their windows.
  auto rect = [](int level) {
    if (level > 10) return Rect{22, 11, 38, 16};
    return Rect{static_cast<int16_t>(level * 2), static_cast<int16_t>(level),
                static_cast<int16_t>(level * 2 + 20), static_cast<int16_t>(level + 8)};
  };
  for (int level = 1; level <= 12; ++level) {
    // screens[level - 1] is the screen just before that level was saved; the restores further down
    // are compared with it.
    screens.push_back(s.Snapshot());
    Rect w = rect(level);
    SaveRegion(s.r, w.x1, w.y1, w.x2, w.y2, 7, static_cast<uint8_t>(level % 8), 1);
    EXPECT_EQ(s.machine.CharAt(w.x1 + 1, w.y1), 0xDA) << "window of level " << level;
    WriteAt(s.r, static_cast<uint8_t>(w.x1 + 2), static_cast<uint8_t>(w.y1 + 1), 0x1E,
            String255("level " + std::to_string(level)));
  }
  EXPECT_EQ(s.r.screen.regionDepth, 12);
  // The level itself is the index, so slot 0 stays empty. Levels 11 and 12 are counted in
  // regionDepth but have no slot.
  EXPECT_EQ(s.r.screen.regionStack[0], 0u);
  for (int i = 1; i <= kRegionStackSize; ++i) EXPECT_NE(s.r.screen.regionStack[i], 0u) << i;
  EXPECT_EQ(s.r.screen.cursorTopLine, stateBefore.cursorTopLine);

  std::string withAll = s.Snapshot();
  RestoreRegion(s.r);  // level 12
  RestoreRegion(s.r);  // level 11
  // Nothing was kept for levels 12 and 11, so their windows stay on the screen until level 10 puts
  // back the cells beneath them.
  EXPECT_EQ(s.Snapshot(), withAll);
  EXPECT_EQ(s.r.screen.regionDepth, 10);
  for (int level = 10; level >= 1; --level) {
    RestoreRegion(s.r);
    EXPECT_EQ(s.Snapshot(), screens[static_cast<std::size_t>(level - 1)]) << "level " << level;
  }
  EXPECT_EQ(s.r.screen.regionDepth, 0);
  EXPECT_EQ(s.r.heap.top, heapTop);
  RestoreRegion(s.r);
  EXPECT_EQ(s.Snapshot(), screens[0]);
}

TEST(SaveRegion, EndsTheProgramWhenTheHeapIsExhausted) {
  Screen s;
  // The cells take 10 * 5 * 2 = 100 bytes, far more than the 16 left.
  s.r.heap.end = s.r.heap.top + 16;  // room for the record, not for the cells
  // The heap error leaves SaveRegion as a thrown ProgramEnd. FAIL catches a normal return, which
  // would otherwise skip the exit code check unnoticed.
  try {
    SaveRegion(s.r, 1, 1, 10, 5, 7, 0, 1);
    FAIL() << "no heap overflow";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, kHeapOverflowExitCode);
  }
  EXPECT_NE(s.machine.ConsoleTranscript().find("Runtime error 203: heap overflow"),
            std::string::npos);
}

}  // namespace
}  // namespace quire::screen
