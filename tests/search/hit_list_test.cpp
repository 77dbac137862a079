#include "search/hit_list.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "screen/keyboard.h"
#include "support/fixture_builder.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

namespace scan = screen::scan;
constexpr uint8_t kEnter = 13, kEsc = 27;
constexpr uint8_t kNormal = 0x07, kHighlight = 0x30;  // menu style 2

// `count` lines "text 1", "text 2", ..., with the given lines replaced.
FixtureBuilder Book(int count, const std::map<int, std::string>& lines = {}) {
  FixtureBuilder b;
  b.Title("Book").MenuStyle(2);
  for (int i = 1; i <= count; ++i) {
    auto it = lines.find(i);
    b.Line(it != lines.end() ? it->second : "text " + std::to_string(i));
  }
  return b;
}

// `count` lines of which those in `hits` hold "needle".
FixtureBuilder Needles(int count, const std::vector<int>& hits) {
  std::map<int, std::string> lines;
  for (int h : hits) lines[h] = "line " + std::to_string(h) + " has a needle in it";
  return Book(count, lines);
}

std::vector<int> Range(int from, int to, int step = 1) {
  std::vector<int> v;
  for (int i = from; i <= to; i += step) v.push_back(i);
  return v;
}

// An entry as the list shows it: the number in five columns, two blanks, the text, blanks to 72.
std::string Entry(int line, std::string_view text) {
  // The number may have at most five digits and the text at most 65 characters (72 less the seven
  // in front); beyond that the unsigned subtractions wrap and the string constructor throws.
  std::string number = std::to_string(line);
  std::string e = std::string(5 - number.size(), ' ') + number + "  " + std::string(text);
  return e + std::string(72 - e.size(), ' ');
}
// `text` centred in the 78 columns inside the frame.
std::string Centred78(std::string_view text) {
  // An odd blank goes to the right: a 23-character caption gets 27 blanks before it and 28 after.
  std::string row(78, ' ');
  row.replace((78 - text.size()) / 2, text.size(), text);
  return row;
}
std::string NeedleEntry(int line) {
  return Entry(line, "line " + std::to_string(line) + " has a needle in it");
}

class HitList : public ::testing::Test {
 protected:
  Reader& Start(const FixtureBuilder& book, const pc::VideoConfig& video = {}) {
    machine = std::make_unique<pc::SimulatedMachine>(video);
    image_ = book.Build();
    return StartReader(*machine, image_);
  }
  // Keys through the main loop, until the script has run out.
  void Loop(Reader& r, const std::vector<uint16_t>& keys) {
    for (uint16_t k : keys) {
      if (k > 0xFF) {
        machine->ExtendedKey(static_cast<uint8_t>(k >> 8));
      } else {
        machine->Key(static_cast<uint8_t>(k));
      }
    }
    EXPECT_THROW(app::MainLoop(r), pc::SimulatedMachine::OutOfKeys);
  }
  static uint16_t Ext(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }
  // F, the text, Enter, the scope.
  void Find(Reader& r, std::string_view text, uint8_t scope = 'G') {
    std::vector<uint16_t> keys = {'F'};
    for (char c : text) keys.push_back(static_cast<uint8_t>(c));
    keys.push_back(kEnter);
    keys.push_back(scope);
    Loop(r, keys);
  }
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row)
      rows.push_back(machine->RowText(row) + machine->RowAttrs(row));
    return rows;
  }
  // Columns 5 to 76 of a row: where the entries stand.
  std::string EntryAt(int row) const { return Cols(*machine, row, 5, 76); }

  std::unique_ptr<pc::SimulatedMachine> machine;
  std::vector<uint8_t> image_;
};

TEST_F(HitList, OneHitStandsWhereTheMenusSingleEntryWouldAndIsHighlighted) {
  Reader& r = Start(Needles(100, {40}));
  Find(r, "needle");
  Loop(r, {'l'});
  // One entry: the one-column layout's row 14, the caption a row above the blank before it.
  EXPECT_EQ(EntryAt(14), NeedleEntry(40));
  EXPECT_EQ(RowAttr(*machine, 14, 5, 76), kHighlight);
  EXPECT_EQ(Cols(*machine, 13, 2, 79), Blanks(78));
  EXPECT_EQ(Cols(*machine, 12, 2, 79), Centred78(" 1 line holds \"needle\" "));
  EXPECT_EQ(machine->CharAt(1, 1), 0xDA);  // the frame
  EXPECT_EQ(machine->CharAt(80, 25), 0xD9);
  EXPECT_EQ(Cols(*machine, 25, 4, 77),
            " Select with arrow keys, Enter to accept, <C>ancel, Escape or \"Q\" to quit ");
  EXPECT_EQ(RowAttr(*machine, 25, 1, 80), kNormal);
}

TEST_F(HitList, ManyHitsPageThroughTheScreenWithTheListsKeys) {
  // 45 hits on a 25-row screen without header lines: pages of 20 in rows 4 to 23.
  const std::vector<int> lines = Range(3, 135, 3);
  ASSERT_EQ(lines.size(), 45u);
  Reader& r = Start(Needles(150, lines));
  Find(r, "needle");
  Loop(r, {'L'});
  EXPECT_EQ(Cols(*machine, 2, 2, 79), Centred78(" 45 lines hold \"needle\" "));
  EXPECT_EQ(EntryAt(4), NeedleEntry(3));
  EXPECT_EQ(EntryAt(23), NeedleEntry(60));
  EXPECT_EQ(RowAttr(*machine, 4, 5, 76), kHighlight) << "the hit the search showed";
  EXPECT_EQ(RowAttr(*machine, 5, 5, 76), kNormal);

  struct Step {
    const char* keys;
    std::vector<uint16_t> codes;
    int row;   // of the highlight
    int line;  // shown there
    int top;   // the line in the page's first row
  };
  const std::vector<Step> steps = {
      {"Up wraps to the last", {Ext(scan::kUp)}, 8, 135, 123},
      {"Up, Down wraps to the first", {Ext(scan::kUp), Ext(scan::kDown)}, 4, 3, 3},
      {"Down", {Ext(scan::kDown)}, 5, 6, 3},
      {"Down, PgDn: a page on", {Ext(scan::kDown), Ext(scan::kPgDn)}, 5, 66, 63},
      {"Down, PgDn, PgDn: onto the last page",
       {Ext(scan::kDown), Ext(scan::kPgDn), Ext(scan::kPgDn)},
       5,
       126,
       123},
      {"End, PgDn: at most the last", {Ext(scan::kEnd), Ext(scan::kPgDn)}, 8, 135, 123},
      {"End, PgUp", {Ext(scan::kEnd), Ext(scan::kPgUp)}, 8, 75, 63},
      {"PgUp on the first page: the first", {Ext(scan::kDown), Ext(scan::kPgUp)}, 4, 3, 3},
      {"End, Home", {Ext(scan::kEnd), Ext(scan::kHome)}, 4, 3, 3},
      {"End, Left, Right, a plain key: one column, nothing moves",
       {Ext(scan::kEnd), Ext(scan::kLeft), Ext(scan::kRight), 'x'},
       8,
       135,
       123},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    // A fresh reader for each step makes the list open on the first hit again, so no step depends
    // on the one before.
    Reader& again = Start(Needles(150, lines));
    Find(again, "needle");
    std::vector<uint16_t> codes = {'L'};
    codes.insert(codes.end(), s.codes.begin(), s.codes.end());
    Loop(again, codes);
    EXPECT_EQ(EntryAt(s.row), NeedleEntry(s.line));
    EXPECT_EQ(RowAttr(*machine, s.row, 5, 76), kHighlight);
    EXPECT_EQ(EntryAt(4), NeedleEntry(s.top));
    int highlighted = 0;
    for (int row = 4; row <= 23; ++row) highlighted += RowAttr(*machine, row, 5, 76) == kHighlight;
    EXPECT_EQ(highlighted, 1);
    if (s.top == 123) {  // the last page holds five: the rows below them are blank
      for (int row = 9; row <= 23; ++row) EXPECT_EQ(EntryAt(row), Blanks(72)) << row;
    }
  }
}
TEST_F(HitList, WithoutSearchTextLDoesNothing) {
  Reader& r = Start(Needles(100, {40}));
  const auto before = Screen();
  Loop(r, {'L', 'l'});
  EXPECT_EQ(Screen(), before);
  // The clock has not moved either, so the key caused no message pause.
  EXPECT_EQ(machine->Milliseconds(), 0u);
}

TEST_F(HitList, NoHitInTheRangeShowsTheSearchsMessageAndLeavesThePage) {
  Reader& r = Start(Needles(100, {40}));
  Find(r, "thread");  // a miss: the text is kept, the range set
  const auto before = Screen();
  const uint64_t clock = machine->Milliseconds();
  machine->Key('L');
  machine->Key('x');  // seen after the pause
  EXPECT_THROW(app::MainLoop(r), pc::SimulatedMachine::OutOfKeys);
  EXPECT_EQ(machine->Milliseconds() - clock, 1500u);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(r.nav.topLine, 1);
}

TEST_F(HitList, TheJumpShowsAndMarksTheHitAsTheSearchDoes) {
  const std::vector<int> lines = {20, 200, 380};
  // The screen the search itself gives for the hit in line 200.
  Reader& searched = Start(Needles(400, lines));
  Find(searched, "NEEDLE");
  Loop(searched, {'R'});
  // The page starts ten lines above the hit, and lastFound is the hit's line plus one: 200 gives
  // 190 and 201.
  ASSERT_EQ(searched.nav.topLine, 190);
  const auto wanted = Screen();

  Reader& r = Start(Needles(400, lines));
  Find(r, "NEEDLE");
  Loop(r, {'L', Ext(scan::kDown), kEnter});
  EXPECT_EQ(r.nav.topLine, 190);
  EXPECT_EQ(r.search.lastFound, 201);
  EXPECT_EQ(Screen(), wanted);
  EXPECT_EQ(r.core.lastPromptKey, 0);
}

TEST_F(HitList, TheRepeatSearchGoesOnFromTheChosenHit) {
  Reader& r = Start(Needles(400, {20, 200, 380}));
  Find(r, "needle");
  // End goes to 380 and Up back to 200, so R must then find 380 rather than continue from the
  // first hit at 20.
  Loop(r, {'L', Ext(scan::kEnd), Ext(scan::kUp), kEnter});
  EXPECT_EQ(r.nav.topLine, 190);
  Loop(r, {'R'});
  EXPECT_EQ(r.nav.topLine, 370);
  EXPECT_EQ(r.search.lastFound, 381);
  Loop(r, {'L'});
  EXPECT_EQ(RowAttr(*machine, 15, 5, 76), kHighlight) << "the list opens on the hit last shown";
  EXPECT_EQ(EntryAt(15), NeedleEntry(380));
}

TEST_F(HitList, CancelGivesThePageBackAndTheQuitKeysAreTheLists) {
  Reader& r = Start(Needles(100, {40, 60}));
  Find(r, "needle");
  std::vector<std::string> before;
  // Text only, because the redraw after cancelling drops the colour marks of the hit.
  for (int row = 1; row <= 25; ++row) before.push_back(machine->RowText(row));
  Loop(r, {'L', Ext(scan::kDown), 'c'});
  // The page drawn again where it was (the marks of the last hit gone with the redraw).
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(machine->RowText(row), before[row - 1]) << row;
  EXPECT_EQ(RowAttr(*machine, 12, 1, 80), 0x07);
  EXPECT_EQ(r.search.lastFound, 41);
  EXPECT_EQ(r.core.lastPromptKey, 27);

  // Esc asks; N draws the list again with the same entry highlighted.
  Loop(r, {'L', Ext(scan::kDown), kEsc});
  EXPECT_NE(machine->RowText(13).find("Quit ? (Y/N)"), std::string::npos);
  Reader& again = Start(Needles(100, {40, 60}));
  Find(again, "needle");
  Loop(again, {'L', Ext(scan::kDown), kEsc, 'N'});
  EXPECT_EQ(machine->RowText(13).find("Quit ? (Y/N)"), std::string::npos);
  EXPECT_EQ(RowAttr(*machine, 14, 5, 76), kHighlight);
  EXPECT_EQ(EntryAt(14), NeedleEntry(60));
}

TEST(HitListEnd, QAtTheListEndsTheProgram) {
  pc::SimulatedMachine m;
  m.Keys("Fneedle\rG");
  // Q ends the program without a question, unlike Esc: the script holds no answer after it.
  m.Keys("LQ");
  Outcome out = RunScript(m, Needles(100, {40}).Build());
  EXPECT_TRUE(out.ended);
  EXPECT_EQ(out.exitCode, 0);
}

TEST_F(HitList, ALocalSearchListsItsSectionOnly) {
  FixtureBuilder book = Needles(100, Range(10, 100, 10));
  book.Section(1).Section(35).Section(70);
  Reader& r = Start(book);
  r.nav.topLine = 40;
  Find(r, "needle", 'L');
  ASSERT_EQ(r.search.searchFirst, 35);
  Loop(r, {'L'});
  EXPECT_EQ(Cols(*machine, 11, 2, 79), Centred78(" 3 lines hold \"needle\" "));
  EXPECT_EQ(EntryAt(13), NeedleEntry(40));
  EXPECT_EQ(EntryAt(15), NeedleEntry(60));
}

TEST_F(HitList, EntriesShowTheLineAsTheWindowDoesAroundTheMatch) {
  const std::string tail = std::string(90, 'x') + "needle" + std::string(100, 'y');
  Reader& r = Start(Book(30, {{5, "-C-a needle on the screen only"},
                              {6, "[Xprog]run the needle"},
                              {7, tail},
                              {8, std::string(60, 'z') + "needle end"}}));
  Find(r, "needle");
  // The second number is the match's column in the stored line, counted from 1. The leading -C-
  // and [Xprog] are not shown but do count, so the needle is at column 6 here and 16 in the next
  // line.
  EXPECT_EQ(search::HitEntry(r, {5, 6}), Entry(5, "a needle on the screen only"));
  EXPECT_EQ(search::HitEntry(r, {6, 16}), Entry(6, "run the needle"));
  // Beyond the entry's width: from twenty characters before the match.
  EXPECT_EQ(search::HitEntry(r, {7, 91}), Entry(7, tail.substr(70, 65)));
  // Near the end of the line: its last 65 characters.
  EXPECT_EQ(search::HitEntry(r, {8, 61}),
            Entry(8, (std::string(60, 'z') + "needle end").substr(5)));
  EXPECT_EQ(search::FindAllHits(r).size(), 4u);
}

TEST_F(HitList, TheMenuStyleIsLeftAsItWas) {
  FixtureBuilder book = Needles(100, {40});
  // Replaces the style 2 that Book sets, so a list that left its own style behind would show up in
  // the record.
  book.MenuStyle(57);
  Reader& r = Start(book);
  Find(r, "needle");
  Loop(r, {'L', 'C'});
  EXPECT_EQ(r.record().MenuStyle(), 57);
}

}  // namespace
}  // namespace quire::testing
