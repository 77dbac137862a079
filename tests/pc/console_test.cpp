/*
 * Checks the PC text console by running it on a simulated machine and reading back the result from
 * video memory, cursor state, port log and key script. Window and cursor coordinates are 1-based,
 * and cursor positions count from the window's corner, while CharAt, AttrAt and RowText take
 * screen positions. Most expected texts rest on FillRows, which gives neighbouring rows different
 * letters, so a row that moved, or wrongly stayed, shows by its letter. Machines are built afresh
 * inside the tests, so no cursor, window or attribute carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/program_end.h"
#include "pc/simulated_machine.h"
#include "support/screen_assertions.h"

namespace quire::pc {
namespace {

// Fills columns `left`..`right` of rows `top`..`bottom` with one letter per row
// ('A' on `top`), attribute 07h, straight into video memory.
void FillRows(SimulatedMachine& m, int left, int top, int right, int bottom) {
  // A cell is two bytes, character low and attribute high, so row 3, column 5 lies at ((3 - 1) *
  // 80 + 4) * 2 = 328. The segment is fixed at B800h, so this suits colour text modes only. The
  // console's own cursor and attribute play no part.
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      m.Pc().Poke16(Linear(0xB800, static_cast<uint16_t>(((y - 1) * 80 + (x - 1)) * 2)),
                    static_cast<uint16_t>(0x0700 | ('A' + y - top)));
}

// Both columns are 1-based and included: 9 to 15 becomes substr(8, 7). Asking for one column more
// on either side of a window shows that its neighbours were left alone.
std::string Cells(const SimulatedMachine& m, int row, int left, int right) {
  return m.RowText(row).substr(static_cast<std::size_t>(left - 1),
                               static_cast<std::size_t>(right - left + 1));
}

// Starting at column 79, "ab" fills the row and "c" wraps to column 1 of row 4, which leaves the
// cursor at column 2.
TEST(Console, WritesAtCursorInConsoleAttrAndWraps) {
  SimulatedMachine m;
  m.Pc().Con().SetAttr(0x1E);
  m.Pc().Con().GotoXY(79, 3);
  m.Pc().Con().Write("abc");
  EXPECT_EQ(m.CharAt(79, 3), 'a');
  EXPECT_EQ(m.CharAt(80, 3), 'b');
  EXPECT_EQ(m.CharAt(1, 4), 'c');
  EXPECT_EQ(m.AttrAt(1, 4), 0x1E);
  EXPECT_EQ(m.Pc().Con().WhereX(), 2);
  EXPECT_EQ(m.Pc().Con().WhereY(), 4);
}

// Filling the last cell scrolls at once, without waiting for another character. That is why the
// "x" is found on row 24, and why the fresh row 25 takes the attribute in force, 4Fh.
TEST(Console, ScrollsTheWholeScreenAtTheBottom) {
  SimulatedMachine m;
  FillRows(m, 1, 1, 80, 25);
  m.Pc().Con().SetAttr(0x4F);
  m.Pc().Con().GotoXY(80, 25);
  m.Pc().Con().Write("x");
  EXPECT_EQ(m.CharAt(1, 1), 'B');    // row 1 is gone
  EXPECT_EQ(m.CharAt(80, 24), 'x');  // the written row moved up with the rest
  EXPECT_EQ(m.RowText(25), std::string(80, ' '));
  EXPECT_EQ(m.AttrAt(1, 25), 0x4F);
  EXPECT_EQ(m.Pc().Con().WhereX(), 1);
  EXPECT_EQ(m.Pc().Con().WhereY(), 25);
}

// The window holds 15 characters. The "e" fills its last cell and scrolls "12345" away, leaving
// "67890", "abcde" and a blank row, on which "fg" puts the cursor at column 3. The outer letters
// E, F and G are the untouched columns 9 and 15.
TEST(Console, WrapsAndScrollsInsideTheWindowOnly) {
  SimulatedMachine m;
  FillRows(m, 1, 1, 80, 10);
  m.Pc().Con().SetWindow(10, 5, 14, 7);  // five columns, three rows
  EXPECT_EQ(m.Pc().Con().WhereX(), 1);
  EXPECT_EQ(m.Pc().Con().WhereY(), 1);
  m.Pc().Con().SetAttr(0x30);
  m.Pc().Con().Write("1234567890abcdefg");  // three full rows, then two more characters
  EXPECT_EQ(Cells(m, 5, 9, 15), "E67890E");
  EXPECT_EQ(Cells(m, 6, 9, 15), "FabcdeF");
  EXPECT_EQ(Cells(m, 7, 9, 15), "Gfg   G");
  EXPECT_EQ(m.AttrAt(14, 7), 0x30);  // the new bottom row in ConsoleAttr
  EXPECT_EQ(m.CharAt(10, 4), 'D');   // above the window nothing moved
  EXPECT_EQ(m.CharAt(10, 8), 'H');   // nor below it
  EXPECT_EQ(m.Pc().Con().WhereX(), 3);
  EXPECT_EQ(m.Pc().Con().WhereY(), 3);
}

TEST(Console, LineBreaksAndControlCharacters) {
  SimulatedMachine m;
  m.Pc().Con().SetWindow(5, 2, 40, 10);
  m.Pc().Con().GotoXY(3, 1);
  m.Pc().Con().Write("ab\r\ncd");
  EXPECT_EQ(Cells(m, 2, 7, 8), "ab");
  EXPECT_EQ(Cells(m, 3, 5, 6), "cd");  // CR LF: column 1 of the next window row
  m.Pc().Con().Write("\r");
  EXPECT_EQ(m.Pc().Con().WhereX(), 1);
  // "xy" overwrites "cd" and leaves the cursor at window column 3, so the "z" one row down lands
  // on screen column 5 + 3 - 1 = 7.
  m.Pc().Con().Write("xy\nz");  // LF alone keeps the column
  EXPECT_EQ(m.CharAt(7, 4), 'z');
  // After "z" the cursor is at window column 4. Two steps back make it 2, which is screen column
  // 6.
  m.Pc().Con().Write("\b\bQ");
  EXPECT_EQ(m.CharAt(6, 4), 'Q');
  m.Pc().Con().WriteLine("end");
  EXPECT_EQ(m.Pc().Con().WhereX(), 1);
  EXPECT_EQ(m.Pc().Con().WhereY(), 4);
  // The row the cursor now stands on is kept for comparison, to show that the bell character
  // prints no cell and moves nothing.
  std::string before = m.RowText(5);
  m.Pc().Con().Write("\a");
  EXPECT_EQ(m.Bells(), 1);
  EXPECT_EQ(m.RowText(5), before);
  EXPECT_EQ(m.Pc().Con().WhereX(), 1);
}

TEST(Console, CursorPlacesOutsideTheWindowAreIgnored) {
  SimulatedMachine m;
  m.Pc().Con().SetWindow(11, 3, 30, 12);
  m.Pc().Con().GotoXY(5, 4);
  EXPECT_EQ(m.Pc().Video().State().cursorColumn, 14);  // 0-based: column 15
  EXPECT_EQ(m.Pc().Video().State().cursorRow, 5);
  // The window is 20 columns by 10 rows, so 21 and 11 are the first values past the end, and 0 is
  // the last before the start. A bad place is dropped whole, not clamped: the cursor stays at (5,
  // 4).
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {21, 1}, {1, 11}}) {
    m.Pc().Con().GotoXY(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
    EXPECT_EQ(m.Pc().Con().WhereX(), 5) << x << "," << y;
    EXPECT_EQ(m.Pc().Con().WhereY(), 4) << x << "," << y;
  }
  // The far corner itself still counts as inside.
  m.Pc().Con().GotoXY(20, 10);
  EXPECT_EQ(m.Pc().Con().WhereX(), 20);
}

// Rows D to G move down one and H is lost, because the shift ends at the window's last row. The
// cursor stays where it was, on the new blank row.
TEST(Console, InsertRowMovesTheRowsBelowDownInsideTheWindow) {
  SimulatedMachine m;
  FillRows(m, 1, 1, 80, 12);
  m.Pc().Con().SetWindow(5, 3, 20, 8);  // rows C..H
  m.Pc().Con().SetAttr(0x5A);
  m.Pc().Con().GotoXY(4, 2);  // window row 2 = screen row 4
  m.Pc().Con().InsertRow();
  EXPECT_EQ(m.CharAt(5, 3), 'C');
  EXPECT_EQ(Cells(m, 4, 5, 20), std::string(16, ' '));
  EXPECT_EQ(m.AttrAt(5, 4), 0x5A);
  EXPECT_EQ(m.AttrAt(20, 4), 0x5A);
  EXPECT_EQ(m.CharAt(5, 5), 'D');
  EXPECT_EQ(m.CharAt(20, 8), 'G');  // H fell off the window's last row
  EXPECT_EQ(m.CharAt(4, 4), 'D');   // columns outside the window stay
  EXPECT_EQ(m.CharAt(21, 4), 'D');
  EXPECT_EQ(m.CharAt(5, 9), 'I');  // so does the row below the window
  EXPECT_EQ(m.Pc().Con().WhereX(), 4);
  EXPECT_EQ(m.Pc().Con().WhereY(), 2);
}

TEST(Console, DeleteRowMovesTheRowsBelowUpInsideTheWindow) {
  SimulatedMachine m;
  FillRows(m, 1, 1, 80, 12);
  m.Pc().Con().SetWindow(5, 3, 20, 8);
  m.Pc().Con().SetAttr(0x2B);
  m.Pc().Con().GotoXY(1, 2);
  m.Pc().Con().DeleteRow();
  EXPECT_EQ(m.CharAt(5, 3), 'C');
  EXPECT_EQ(m.CharAt(5, 4), 'E');
  EXPECT_EQ(m.CharAt(20, 7), 'H');
  EXPECT_EQ(Cells(m, 8, 5, 20), std::string(16, ' '));
  EXPECT_EQ(m.AttrAt(12, 8), 0x2B);
  EXPECT_EQ(m.CharAt(4, 4), 'D');
  EXPECT_EQ(m.CharAt(5, 9), 'I');
}

TEST(Console, InsertAndDeleteAtTheWindowEdges) {
  SimulatedMachine m;
  FillRows(m, 1, 1, 80, 25);
  m.Pc().Con().SetWindow(1, 1, 80, 25);
  m.Pc().Con().GotoXY(1, 1);
  // All 25 rows shift here: A goes to row 2, X from row 24 to row 25, and Y is lost.
  m.Pc().Con().InsertRow();  // the top row of the whole screen
  EXPECT_EQ(m.RowText(1), std::string(80, ' '));
  EXPECT_EQ(m.CharAt(1, 2), 'A');
  EXPECT_EQ(m.CharAt(1, 25), 'X');
  m.Pc().Con().GotoXY(1, 25);
  // No row lies below to be pulled up, so the X row is only blanked and W on row 24 must stay.
  m.Pc().Con().DeleteRow();  // the bottom row only
  EXPECT_EQ(m.RowText(25), std::string(80, ' '));
  EXPECT_EQ(m.CharAt(1, 24), 'W');
}

TEST(Console, ClearBlanksTheWindowInConsoleAttr) {
  SimulatedMachine m;
  FillRows(m, 1, 1, 80, 25);
  m.Pc().Con().SetWindow(3, 2, 6, 4);
  m.Pc().Con().GotoXY(2, 2);
  m.Pc().Con().SetAttr(0x1F);
  m.Pc().Con().Clear();
  for (int y = 2; y <= 4; ++y) {
    // Columns 2 and 7 lie just outside the window and must keep the row's letter; the four cells
    // between are blank.
    EXPECT_EQ(Cells(m, y, 2, 7), std::string(1, static_cast<char>('A' + y - 1)) + "    " +
                                     std::string(1, static_cast<char>('A' + y - 1)));
    EXPECT_EQ(m.AttrAt(3, y), 0x1F);
    EXPECT_EQ(m.AttrAt(7, y), 0x07);
  }
  EXPECT_EQ(m.CharAt(3, 5), 'E');
  EXPECT_EQ(m.Pc().Con().WhereX(), 1);
  EXPECT_EQ(m.Pc().Con().WhereY(), 1);
  // The home position is the window's corner, column 3 of row 2, which the 0-based video state
  // holds as 2 and 1.
  EXPECT_EQ(m.Pc().Video().State().cursorColumn, 2);
  EXPECT_EQ(m.Pc().Video().State().cursorRow, 1);
}

// The cases are, in order: left 0, top 0, right before left, bottom before top, right past 80 and
// bottom past 25. The earlier window must survive a refusal, which is why one is set first.
TEST(Console, RefusesAWindowThatDoesNotFit) {
  SimulatedMachine m;
  m.Pc().Con().SetWindow(2, 2, 10, 10);
  for (auto w : {std::array<int, 4>{0, 1, 80, 25},
                 {1, 0, 80, 25},
                 {5, 1, 4, 25},
                 {1, 5, 80, 4},
                 {1, 1, 81, 25},
                 {1, 1, 80, 26}}) {
    m.Pc().Con().SetWindow(static_cast<uint8_t>(w[0]), static_cast<uint8_t>(w[1]),
                           static_cast<uint8_t>(w[2]), static_cast<uint8_t>(w[3]));
    const ConsoleState& s = m.Pc().Con().State();
    EXPECT_EQ(s.windowLeft, 2);
    EXPECT_EQ(s.windowBottom, 10);
  }
}

// The result is (attribute & 70h) | 0Fh. The top bit goes too: 9Ch keeps only 10h and becomes 1Fh.
TEST(Console, SetForeground15KeepsTheBackgroundOnly) {
  struct Case {
    uint8_t before, after;
  } cases[] = {{0x1E, 0x1F}, {0x07, 0x0F}, {0x9C, 0x1F}, {0x70, 0x7F}, {0xF0, 0x7F}};
  for (const Case& c : cases) {
    SimulatedMachine m;
    m.Pc().Con().SetAttr(c.before);
    m.Pc().Con().SetForeground15();
    EXPECT_EQ(m.Pc().Con().Attr(), c.after) << std::hex << int{c.before};
  }
}

TEST(Console, StartsWithTheAttributeUnderTheCursor) {
  SimulatedMachine m;
  // Attributes sit at the odd addresses, so offset 1 belongs to the first cell.
  m.Pc().Poke(Linear(0xB800, 1), 0x4E);  // cell (1, 1), where the cursor stands at start
  m.Pc().Con().Start();
  EXPECT_EQ(m.Pc().Con().Attr(), 0x4E);
}

// The machine starts as `video` describes, then `mode` is requested; `rows` and `segment` are what
// must follow. Adding 256 to a mode asks for the 8x8 font.
struct ModeCase {
  const char* name;
  VideoConfig video;
  uint16_t mode;
  uint8_t rows;
  uint16_t segment;
};

TEST(Console, TextModeSetsRowsAndTheWholeScreenWindow) {
  ModeCase cases[] = {
      {"EGA 8x8", {Adapter::Ega, true, 3, 25}, 3 + 256, 43, 0xB800},
      {"VGA 8x8", {Adapter::Vga, true, 3, 25}, 3 + 256, 50, 0xB800},
      {"MCGA 8x8", {Adapter::Mcga, true, 3, 25}, 3 + 256, 50, 0xB800},
      {"CGA has no 8x8 rows", {Adapter::Cga, true, 3, 25}, 3 + 256, 25, 0xB800},
      {"VGA back to 25", {Adapter::Vga, true, 3, 50}, 3, 25, 0xB800},
      {"VGA mono mode 7", {Adapter::Vga, false, 7, 25}, 7, 25, 0xB000},
      {"EGA mono 8x8", {Adapter::Ega, false, 7, 25}, 7 + 256, 43, 0xB000},
      {"MDA", {Adapter::Mda, false, 7, 25}, 7, 25, 0xB000},
      {"colour mode 2", {Adapter::Vga, true, 3, 25}, 2, 25, 0xB800},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedMachine m(c.video);
    // A small window goes in first, so that the full-screen window found afterwards can only come
    // from the mode change.
    m.Pc().Con().SetWindow(10, 5, 20, 9);
    m.Pc().Con().SetTextMode(c.mode);
    EXPECT_EQ(m.Pc().Con().RowCount(), c.rows);
    // The mode is remembered as requested: on the CGA it keeps the 256 although the screen stays
    // at 25 rows.
    EXPECT_EQ(m.Pc().Con().LastMode(), c.mode);
    EXPECT_EQ(m.Pc().Video().DisplaySegment(), c.segment);
    const ConsoleState& s = m.Pc().Con().State();
    EXPECT_EQ(s.windowLeft, 1);
    EXPECT_EQ(s.windowTop, 1);
    EXPECT_EQ(s.windowRight, 80);
    EXPECT_EQ(s.windowBottom, c.rows);
    // The window reaches the last row: writing there scrolls only at that row.
    m.Pc().Con().GotoXY(1, c.rows);
    // GotoXY ignores rows outside the window, so arriving here proves that the last row belongs to
    // it.
    EXPECT_EQ(m.Pc().Con().WhereY(), c.rows);
    m.Pc().Con().Write("last");
    EXPECT_EQ(m.CharAt(1, c.rows), 'l');
  }
}

// No mode is set here, so the value comes from the screen as found: 43 or 50 rows are reported as
// the 8x8 font by adding 256.
TEST(Console, LastModeIsTheModeFoundAtStart) {
  struct Case {
    VideoConfig video;
    uint16_t mode;
  } cases[] = {{{Adapter::Vga, true, 3, 25}, 3},
               {{Adapter::Vga, true, 3, 50}, 3 + 256},
               {{Adapter::Ega, true, 3, 43}, 3 + 256},
               {{Adapter::Mda, false, 7, 25}, 7},
               {{Adapter::Cga, true, 2, 25}, 2}};
  for (const Case& c : cases) {
    SimulatedMachine m(c.video);
    EXPECT_EQ(m.Pc().Con().LastMode(), c.mode);
    EXPECT_EQ(m.Pc().Con().State().windowBottom, c.video.rows);
  }
}

// Three keys take four reads. The console has to hold the scan code 48h back between two calls,
// and KeyPressed must count it as waiting, or a caller that polls first would miss it.
TEST(Console, ReadsExtendedKeysAsZeroThenScanCode) {
  SimulatedMachine m;
  m.Key('a');
  m.ExtendedKey(0x48);
  m.Key(0x1B);
  EXPECT_TRUE(m.Pc().Con().KeyPressed());
  EXPECT_EQ(m.Pc().Con().ReadKey(), 'a');
  EXPECT_EQ(m.Pc().Con().ReadKey(), 0);
  EXPECT_TRUE(m.Pc().Con().KeyPressed());  // the scan code waits
  EXPECT_EQ(m.Pc().Con().ReadKey(), 0x48);
  EXPECT_EQ(m.Pc().Con().ReadKey(), 0x1B);
  EXPECT_FALSE(m.Pc().Con().KeyPressed());
  EXPECT_THROW(m.Pc().Con().ReadKey(), SimulatedMachine::OutOfKeys);
}

TEST(Console, CtrlBreakAtAKeyReadEndsTheProgram) {
  SimulatedMachine m;
  m.Key('a');
  m.CtrlBreak();
  m.Key('b');
  EXPECT_EQ(m.Pc().Con().ReadKey(), 'a');
  // A break counts as a waiting key, so a loop that polls before reading still reaches the read
  // that ends the program.
  EXPECT_TRUE(m.Pc().Con().KeyPressed());
  try {
    m.Pc().Con().ReadKey();
    ADD_FAILURE() << "no program end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 255);
  }
}

TEST(Console, RetraceOptionWaitsForARetraceBeforeEachCharacter) {
  SimulatedMachine m(VideoConfig{Adapter::Cga, true, 3, 25});
  m.Pc().Con().Write("ab");
  EXPECT_TRUE(m.PortLog().empty());  // off: no port is read
  m.Pc().Con().SetRetraceOption(true);
  // First character: a retrace under way is let pass (1), then two reads
  // without (0, 0) before the next one begins (1). Second: at once (0, 1).
  m.ScriptPort(0x3DA, {1, 0, 0, 1, 0, 1});
  m.ClearPortLog();
  m.Pc().Con().Write("xy");
  // The first character takes four reads and the second two. Another total would mean that a wait
  // stopped early or ran past its retrace.
  ASSERT_EQ(m.PortLog().size(), 6u);
  for (const auto& access : m.PortLog()) {
    EXPECT_FALSE(access.write);
    EXPECT_EQ(access.port, 0x3DA);
  }
  EXPECT_EQ(m.CharAt(3, 1), 'x');
  EXPECT_EQ(m.CharAt(4, 1), 'y');
}

// The clock is the simulated one, so the count can be compared exactly.
TEST(Console, DelayPausesOnTheMachineClock) {
  SimulatedMachine m;
  m.Pc().Con().Delay(1500);
  EXPECT_EQ(m.Milliseconds(), 1500u);
  EXPECT_GE(m.Presents(), 1);  // the screen is shown before the pause
}

}  // namespace
}  // namespace quire::pc
