/*
 * Checks the list of section captions: where the entries stand, how keys move and accept the
 * highlight, the quit dialog, and the frame and header around it. Up to 16 entries make one
 * column, up to 32 make two, and the larger counts tested make three; numbering runs down a column
 * and goes on at the top of the next. Keys go in as a script, and the results are read from the
 * screen, from the selection kept in the reader, and from lastPromptKey, which is 0 after Enter
 * and 27 after a cancel.
 */
#include "menus/selection_list.h"

#include <gtest/gtest.h>

#include <functional>

#include "menus/menu_harness.h"
#include "screen/keyboard.h"

namespace quire::testing {
namespace {

constexpr uint8_t kNormal = 0x9F, kHighlight = 0xF0;  // menu style 0
const std::string kMessage =
    " Select with arrow keys, Enter to accept, <C>ancel, Escape or \"Q\" to quit ";

struct LayoutCase {
  int entries;
  int firstRow;         // row of the first entry of every column
  int perColumn[3];     // entries in columns 1, 2, 3
  uint8_t columnAt[3];  // start columns
};

// The counts lie around the limits of the column rule, such as 16 and 17. When the entries do not
// divide evenly, the earlier columns take the extra ones: 34 gives 12, 11 and 11.
TEST(SelectionList, LayoutByNumberOfEntries) {
  const LayoutCase cases[] = {
      {5, 12, {5, 0, 0}, {40, 0, 0}},      {6, 11, {6, 0, 0}, {40, 0, 0}},
      {7, 12, {7, 0, 0}, {40, 0, 0}},      {16, 8, {16, 0, 0}, {40, 0, 0}},
      {17, 11, {9, 8, 0}, {20, 60, 0}},    {32, 8, {16, 16, 0}, {20, 60, 0}},
      {34, 9, {12, 11, 11}, {16, 40, 64}}, {56, 6, {19, 19, 18}, {16, 40, 64}},
  };
  for (const LayoutCase& c : cases) {
    pc::SimulatedMachine m;
    RunUntilKeysEnd(m, MenuBook(c.entries).Build());
    int i = 1;
    for (int column = 0; column < 3; ++column) {
      for (int k = 0; k < c.perColumn[column]; ++k, ++i) {
        const int x = c.columnAt[column], y = c.firstRow + k;
        EXPECT_EQ(Cols(m, y, x, x + 2), Caption(i)) << c.entries << " entries, entry " << i;
        EXPECT_EQ(RowAttr(m, y, x, x + 2), i == 1 ? kHighlight : kNormal)
            << c.entries << " entries, entry " << i;
      }
    }
    // Nothing above the first entry or below the last of column 1 (inside the frame).
    EXPECT_EQ(Cols(m, c.firstRow - 1, 2, 79), Blanks(78)) << c.entries;
    // With 56 entries this is 6 + 19 = 25, the row of the message, so there is no blank row to
    // check.
    const int below = c.firstRow + c.perColumn[0];
    if (below < 25) {
      EXPECT_EQ(Cols(m, below, 2, c.columnAt[0] + 2), Blanks(c.columnAt[0] + 1)) << c.entries;
    }
  }
}

// One extended key, given by its scan code, pressed with the highlight on entry `from`, and the
// entry it must reach.
struct MoveCase {
  const char* name;
  int entries;
  uint8_t from;
  uint8_t scan;
  uint8_t to;
};

// Left and Right keep the place within the column and wrap at the outer columns; a target past the
// last entry becomes the last. With 34 entries the columns start at 1, 13 and 24, so Right from
// 15, the third in column 2, gives 26, the third in column 3. Entry 12 has no neighbour among the
// 11 entries of column 2: Right gives 12 + 12 = 24, and Left gives 23 + 12 = 35, held to 34.
TEST(SelectionList, MovesOfTheHighlight) {
  using namespace screen::scan;
  const MoveCase cases[] = {
      {"Up wraps from the first to the last", 5, 1, kUp, 5},
      {"Down wraps from the last to the first", 5, 5, kDown, 1},
      {"Up", 34, 20, kUp, 19},
      {"Down crosses into the next column", 34, 12, kDown, 13},
      {"Home", 34, 20, kHome, 1},
      {"End", 17, 3, kEnd, 17},
      {"one column: Left stays", 16, 4, kLeft, 4},
      {"one column: Right stays", 16, 4, kRight, 4},
      {"two columns: Right from 9 to 17", 17, 9, kRight, 17},
      {"two columns: Left from 9 to 17", 17, 9, kLeft, 17},
      {"two columns: Right from 3 to 12", 17, 3, kRight, 12},
      {"two columns: Left from 12 to 3", 17, 12, kLeft, 3},
      {"three columns: Right from 12 to the top of column 3", 34, 12, kRight, 24},
      {"three columns: Right from column 1", 34, 1, kRight, 13},
      {"three columns: Right from column 2", 34, 15, kRight, 26},
      {"three columns: Right from column 2, bounded", 35, 24, kRight, 35},
      {"three columns: Right from column 3 to column 1", 34, 30, kRight, 7},
      {"three columns: Left from 1 to 24", 34, 1, kLeft, 24},
      {"three columns: Left from column 1, bounded", 34, 12, kLeft, 34},
      {"three columns: Left from column 2", 34, 15, kLeft, 3},
      {"three columns: Left from column 3", 34, 30, kLeft, 19},
      {"another extended key", 34, 7, kPgDn, 7},
  };
  for (const MoveCase& c : cases) {
    pc::SimulatedMachine m;
    // The highlight starts on entry 1 and Down adds one, across columns too, so from - 1 presses
    // reach `from`.
    for (int k = 1; k < c.from; ++k) m.ExtendedKey(kDown);
    m.ExtendedKey(c.scan);
    Reader& r = RunUntilKeysEnd(m, MenuBook(c.entries).Build());
    EXPECT_EQ(r.menu.menuSelection, c.to) << c.name;
    menus::MenuLayout layout = menus::LayOutMenu(r);
    // The same move is asked of the function directly, so the key loop and the rule for moves must
    // agree.
    EXPECT_EQ(menus::MoveSelection(layout, c.from, static_cast<uint8_t>(c.entries), c.scan), c.to)
        << c.name;
    // Only the new entry is highlighted.
    for (uint8_t i = 1; i <= c.entries; ++i) {
      uint8_t x = 0, y = 0;
      menus::EntryPosition(layout, i, x, y);
      EXPECT_EQ(m.AttrAt(x, y), i == c.to ? kHighlight : kNormal) << c.name << ", entry " << int(i);
    }
  }
}

TEST(SelectionList, EnterAcceptsAndCKeepsTheHighlightForTheNextCall) {
  pc::SimulatedMachine m;
  m.ExtendedKey(screen::scan::kDown);
  m.ExtendedKey(screen::scan::kDown);
  m.Key('c');
  Reader& r = RunUntilKeysEnd(m, MenuBook(5).Build());
  // C is recorded as 27, the code of Esc. The selection stays on entry 3 although no jump was
  // made.
  EXPECT_EQ(r.core.lastPromptKey, 27);
  EXPECT_EQ(r.menu.menuSelection, 3);
  EXPECT_EQ(r.nav.topLine, 1);
  EXPECT_TRUE(m.Pc().Video().CursorHidden());

  // The menu comes up again on entry 3; Enter accepts it.
  for (bool accept : {false, true}) {
    // Each round repeats the script on a fresh machine: without Enter it stops with the menu open
    // again, with Enter it goes on to the jump.
    pc::SimulatedMachine again;
    again.ExtendedKey(screen::scan::kDown);
    again.ExtendedKey(screen::scan::kDown);
    again.Key('C');
    again.Key('M');
    if (accept) again.Key(13);
    Reader& r2 = RunUntilKeysEnd(again, MenuBook(5).Build());
    if (!accept) {
      EXPECT_EQ(RowAttr(again, 14, 40, 42), kHighlight);
      EXPECT_EQ(RowAttr(again, 12, 40, 42), kNormal);
      continue;
    }
    EXPECT_EQ(r2.core.lastPromptKey, 0);
    EXPECT_EQ(r2.menu.menuSelection, 3);
    EXPECT_EQ(r2.nav.topLine, 7);
  }
}

TEST(SelectionList, PlainKeysOtherThanTheFourAreIgnored) {
  pc::SimulatedMachine m;
  m.Keys("xm 1");
  m.ExtendedKey(screen::scan::kDown);
  Reader& r = RunUntilKeysEnd(m, MenuBook(5).Build());
  // Down took the highlight from 1 to 2, so the keys before it neither moved it nor closed the
  // list.
  EXPECT_EQ(r.menu.menuSelection, 2);
  EXPECT_EQ(Cols(m, 25, 4, 77), kMessage);  // still in the list
}

TEST(SelectionList, QEndsTheProgramAtOnce) {
  for (uint8_t q : {uint8_t{'Q'}, uint8_t{'q'}}) {
    pc::SimulatedMachine m;
    m.Key(q);
    Outcome out = RunScript(m, MenuBook(5).Build());
    ASSERT_TRUE(out.ended);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(m.RowText(12), Blanks(80));
    // The open menu had blinking off; the program must leave with it on and with the cursor
    // visible.
    EXPECT_TRUE(m.Pc().Video().State().blink);
    EXPECT_FALSE(m.Pc().Video().CursorHidden());
  }
}

// `keys` adds the answer to the script after the Down and Esc that open the dialog; `ends` tells
// whether the program must then end.
struct DialogAnswer {
  const char* name;
  std::function<void(pc::SimulatedMachine&)> keys;
  bool ends;
};

// The dialog takes an extended key's scan code as if it were a letter: PgDn is 51h, the code of Q,
// and 4Eh is the code of N, while Down is 50h, the code of P, and is ignored.
TEST(SelectionList, QuitDialog) {
  const DialogAnswer cases[] = {
      {"Y", [](auto& m) { m.Key('Y'); }, true},
      {"y", [](auto& m) { m.Key('y'); }, true},
      {"Q", [](auto& m) { m.Key('q'); }, true},
      {"PgDn counts as Q", [](auto& m) { m.ExtendedKey(screen::scan::kPgDn); }, true},
      {"other keys ignored, then Y",
       [](auto& m) {
         // C and Enter are answers in the list but not in the dialog.
         m.Keys("xC\r");
         m.ExtendedKey(screen::scan::kDown);
         m.Key('Y');
       },
       true},
      {"N", [](auto& m) { m.Key('n'); }, false},
      {"Esc", [](auto& m) { m.Key(27); }, false},
      {"scan 4Eh counts as N", [](auto& m) { m.ExtendedKey(0x4E); }, false},
  };
  for (const DialogAnswer& c : cases) {
    pc::SimulatedMachine m;
    m.ExtendedKey(screen::scan::kDown);
    m.Key(27);
    c.keys(m);
    Outcome out = RunScript(m, MenuBook(5).Build());
    EXPECT_EQ(out.ended, c.ends) << c.name;
    if (c.ends) {
      EXPECT_EQ(out.exitCode, 0) << c.name;
      // Row 13 held the question, so it shows that the screen was cleared on leaving.
      EXPECT_EQ(m.RowText(13), Blanks(80)) << c.name;
      continue;
    }
    // Back in the whole list, with the same entry highlighted.
    Reader& r = app::ReaderOf(m);
    EXPECT_EQ(r.menu.menuSelection, 2) << c.name;
    EXPECT_EQ(RowAttr(m, 13, 40, 42), kHighlight) << c.name;
    // The dialog covered this row from column 21 to 61; 19 blanks put E01 back at column 40.
    EXPECT_EQ(Cols(m, 12, 21, 61), Blanks(19) + "E01" + Blanks(19)) << c.name;
    EXPECT_EQ(Cols(m, 25, 4, 77), kMessage) << c.name;
  }
}

TEST(SelectionList, QuitDialogPlace) {
  // Fewer than three header lines: rows 10 to 16; three: rows 11 to 17; 50 rows: 23 to 29.
  struct PlaceCase {
    int headers;
    pc::VideoConfig video;
    int top;
  };
  const PlaceCase cases[] = {
      {0, {}, 10}, {2, {}, 10}, {3, {}, 11}, {3, Rows50(), 24}, {1, Rows50(), 23}};
  for (const PlaceCase& c : cases) {
    pc::SimulatedMachine m(c.video);
    m.Key(27);
    FixtureBuilder b = MenuBook(5);
    for (int i = 0; i < c.headers; ++i) b.HeaderLine("Head");
    RunUntilKeysEnd(m, b.Build());
    // The box has seven rows with the question in the fourth. Its 12 characters leave 27 of the 39
    // columns inside, 13 before and 14 after.
    const int t = c.top, b2 = c.top + 6;
    EXPECT_EQ(Cols(m, t, 21, 61), "\xC9" + std::string(39, '\xCD') + "\xBB") << c.headers;
    EXPECT_EQ(Cols(m, b2, 21, 61), "\xC8" + std::string(39, '\xCD') + "\xBC") << c.headers;
    for (int row = t + 1; row < b2; ++row) {
      std::string inside = row == t + 3 ? Blanks(13) + "Quit ? (Y/N)" + Blanks(14) : Blanks(39);
      EXPECT_EQ(Cols(m, row, 21, 61), "\xBA" + inside + "\xBA") << c.headers << ", row " << row;
      EXPECT_EQ(RowAttr(m, row, 21, 61), kNormal);
    }
  }
}

TEST(SelectionList, FrameHeaderAndMessage) {
  pc::SimulatedMachine m;
  RunUntilKeysEnd(m, MenuBook(5).HeaderLine("The Title").HeaderLine("").Build());
  // The left band has 20 columns and the right one 19, which leaves 41 for the header: 20 + 41 +
  // 19 = 80.
  const std::string left =
      std::string(11, '\xB0') + std::string(5, '\xB1') + std::string(3, '\xB2') + "\xDB";
  const std::string right =
      "\xDB" + std::string(3, '\xB2') + std::string(5, '\xB1') + std::string(10, '\xB0');
  // The two header lines take rows 2 and 3, between an upper edge in row 1 and a lower one in row
  // 4. The empty line still takes its row.
  EXPECT_EQ(m.RowText(1), left + std::string(41, '\xDF') + right);
  EXPECT_EQ(m.RowText(2), left + Blanks(15) + "The Title" + Blanks(17) + right);
  EXPECT_EQ(m.RowText(3), left + Blanks(41) + right);
  EXPECT_EQ(m.RowText(4), left + std::string(41, '\xDC') + right);
  EXPECT_EQ(RowAttr(m, 1, 1, 80), kNormal);
  EXPECT_EQ(RowAttr(m, 2, 36, 44), 0x9E);  // yellow on the menu's background
  EXPECT_EQ(RowAttr(m, 2, 1, 35), kNormal);
  EXPECT_EQ(Cols(m, 5, 1, 80), "\xB3" + Blanks(78) + "\xB3");
  EXPECT_EQ(m.RowText(25), "\xC0\xC4\xC4" + kMessage + "\xC4\xC4\xD9");
  EXPECT_EQ(RowAttr(m, 25, 1, 80), kNormal);
  EXPECT_EQ(m.Pc().Con().Attr(), kNormal);

  // Without header lines there are no bands, and row 1 is the plain top of the frame.
  pc::SimulatedMachine bare;
  RunUntilKeysEnd(bare, MenuBook(5).Build());
  EXPECT_EQ(bare.RowText(1), "\xDA" + std::string(78, '\xC4') + "\xBF");
}

TEST(SelectionList, EdgeBandsByMenuStyle) {
  // From style 11 on, each group of ten fills the whole band with one character; the pairs are the
  // first and last style of each group.
  const std::pair<uint8_t, uint8_t> solid[] = {{11, 0xB0}, {20, 0xB0}, {21, 0xB1}, {30, 0xB1},
                                               {31, 0xB2}, {40, 0xB2}, {41, 0xDB}, {50, 0xDB}};
  for (auto [style, ch] : solid) {
    pc::SimulatedMachine m;
    Reader& r = RunUntilKeysEnd(m, MenuBook(5).MenuStyle(style).HeaderLine("H").Build());
    EXPECT_EQ(menus::EdgeBand(r, 1), String255(std::string(20, static_cast<char>(ch))))
        << int(style);
    EXPECT_EQ(menus::EdgeBand(r, 2), String255(std::string(19, static_cast<char>(ch))))
        << int(style);
    EXPECT_EQ(Cols(m, 2, 1, 20), std::string(20, static_cast<char>(ch))) << int(style);
  }
  pc::SimulatedMachine m;
  Reader& r = RunUntilKeysEnd(m, MenuBook(5).MenuStyle(10).Build());
  EXPECT_EQ(menus::EdgeBand(r, 1).size(), 20u);
  EXPECT_EQ(menus::EdgeBand(r, 2).size(), 19u);
  // The solid block stands at the end that touches the middle: index 19, the last of the left
  // band, and index 0 of the right one.
  EXPECT_EQ(menus::EdgeBand(r, 1)[19], 0xDB);
  EXPECT_EQ(menus::EdgeBand(r, 2)[0], 0xDB);
}

TEST(SelectionList, ThreeColumnsCutWideCaptionsTo22) {
  pc::SimulatedMachine m;
  m.Key('C');
  // 33 entries are one too many for two columns. The cut is made in the record itself, so it still
  // holds after C has closed the menu.
  Reader& r = RunUntilKeysEnd(m, MenuBook(33, 30).Build());
  EXPECT_EQ(r.menu.captionWidth, 22);
  EXPECT_EQ(r.record().MenuEntry(1).size(), 22u);
  EXPECT_EQ(r.record().MenuEntry(33).view(), Caption(33, 22));
  // The list as it stood before C: columns at 6, 30 and 54, rows 10 to 20.
  pc::SimulatedMachine list;
  RunUntilKeysEnd(list, MenuBook(33, 30).Build());
  // The columns start 24 apart, so 22 characters leave two blanks between them. With 11 entries in
  // each, entry 12 opens column 2 and entry 33 ends column 3.
  EXPECT_EQ(Cols(list, 10, 6, 28), Caption(1, 22) + " ");
  EXPECT_EQ(Cols(list, 10, 30, 52), Caption(12, 22) + " ");
  EXPECT_EQ(Cols(list, 20, 54, 76), Caption(33, 22) + " ");
  // The status line's section names are cut too.
  EXPECT_NE(m.RowText(1).find("\x15-" + Caption(1, 22) + " "), std::string::npos);
}

TEST(SelectionList, PublishersMenuScreen) {
  FixtureBuilder b = MenuBook(5).MenuScreenFlag(1);
  for (int i = 1; i <= 30; ++i) b.MenuScreenLine("Screen line " + std::to_string(i));
  pc::SimulatedMachine m;
  // C leaves the menu so that Tab can shift the page; M then opens the menu over the shifted page.
  m.Key('C');
  m.Key(9);  // shifted right by 8
  m.Key('M');
  Reader& r = RunUntilKeysEnd(m, b.Build());
  // Lines 1 to 25 of the menu screen from column 1, unshifted; no frame, no message.
  EXPECT_EQ(Cols(m, 1, 1, 14), "Screen line 1 ");
  EXPECT_EQ(Cols(m, 11, 1, 15), "Screen line 11 ");
  EXPECT_EQ(Cols(m, 24, 1, 15), "Screen line 24 ");
  EXPECT_EQ(Cols(m, 25, 1, 15), "Screen line 25 ");
  EXPECT_EQ(m.RowText(25).find("Select"), std::string::npos);
  EXPECT_EQ(m.RowText(26).find("Screen"), std::string::npos);  // past the screen's last row
  EXPECT_EQ(Cols(m, 12, 40, 42), "E01");
  EXPECT_EQ(RowAttr(m, 12, 40, 42), kHighlight);
  // The page keeps its shift although the menu screen was drawn from column 1.
  EXPECT_EQ(r.nav.leftColumn, 8);
  EXPECT_FALSE(r.menu.drawingMenuScreen);
  // The text window never shows the menu screen's lines.
  pc::SimulatedMachine after;
  after.Keys("C");
  after.ExtendedKey(0x4F);  // End
  RunUntilKeysEnd(after, b.Build());
  EXPECT_EQ(Cols(after, 24, 1, 8), "Line 200");
  EXPECT_EQ(after.RowText(25).find("Screen"), std::string::npos);
}

}  // namespace
}  // namespace quire::testing
