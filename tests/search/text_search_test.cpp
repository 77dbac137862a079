#include "search/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "support/fixture_builder.h"
#include "viewer/page_rendering.h"
#include "viewer/reader_harness.h"
#include "viewer/status_line.h"

namespace quire::testing {
namespace {

constexpr uint8_t kEnter = 13, kEsc = 27;

// The bottom row each time the screen is shown (key waits and polls, pauses),
// with the clock at that moment: what a user sees of a command in progress.
class RecordingMachine : public pc::SimulatedMachine {
 public:
  using SimulatedMachine::SimulatedMachine;
  struct Frame {
    std::string bottom;
    std::string attrs;
    uint64_t ms;
  };
  std::vector<Frame> frames;
  int rows = 25;

 protected:
  void Present(pc::Machine& pc) override {
    SimulatedMachine::Present(pc);
    frames.push_back({RowText(rows), RowAttrs(rows), Milliseconds()});
  }
};

// `count` lines "text 1", "text 2", ..., with the given lines replaced.
FixtureBuilder Book(int count, const std::map<int, std::string>& lines = {}) {
  FixtureBuilder b;
  b.Title("Book");
  for (int i = 1; i <= count; ++i) {
    auto it = lines.find(i);
    b.Line(it != lines.end() ? it->second : "text " + std::to_string(i));
  }
  return b;
}

class TextSearch : public ::testing::Test {
 protected:
  Reader& Start(const FixtureBuilder& book, const pc::VideoConfig& video = {}) {
    machine = std::make_unique<RecordingMachine>(video);
    machine->rows = video.rows;
    image_ = book.Build();
    Reader& r = StartReader(*machine, image_);
    machine->frames.clear();
    return r;
  }
  // Moves the view as a key would, frame rows included.
  void View(Reader& r, uint16_t top) {
    r.nav.topLine = top;
    viewer::DrawPage(r);
    viewer::DrawStatusLine(r);
  }
  // "F", the text, Enter and the scope key, then the command itself.
  void Find(Reader& r, std::string_view text, uint8_t scope = 'G') {
    machine->Keys(text);
    machine->Key(kEnter);
    machine->Key(scope);
    search::TextSearch(r);
  }
  // Keys for the main loop, which runs until the script has run out.
  void Loop(Reader& r, const std::vector<uint8_t>& keys) {
    for (uint8_t k : keys) machine->Key(k);
    EXPECT_THROW(app::MainLoop(r), pc::SimulatedMachine::OutOfKeys);
  }
  // Columns of `row` shown in the highlight attribute.
  std::vector<int> Marked(const Reader& r, int row) const {
    std::vector<int> columns;
    for (int c = 1; c <= 80; ++c)
      if (machine->AttrAt(c, row) == r.search.highlightAttr) columns.push_back(c);
    return columns;
  }
  int MarkedOnScreen(const Reader& r) const {
    int n = 0;
    for (int row = 1; row <= machine->rows; ++row) n += static_cast<int>(Marked(r, row).size());
    return n;
  }
  // The frames shown during a pause of the failure message's length.
  std::vector<std::string> PausedBottoms() const {
    std::vector<std::string> shown;
    const auto& f = machine->frames;
    for (std::size_t i = 0; i < f.size(); ++i) {
      uint64_t next = i + 1 < f.size() ? f[i + 1].ms : machine->Milliseconds();
      if (next - f[i].ms == 1500) shown.push_back(f[i].bottom);
    }
    return shown;
  }

  std::unique_ptr<RecordingMachine> machine;
  std::vector<uint8_t> image_;
};

std::string Centred(std::string_view message) {
  std::string row(80, ' ');
  row.replace((80 - message.size()) / 2, message.size(), message);
  return row;
}

// The hit line stands in the window's 11th row when the text above allows,
// whatever the screen's height, with the match marked and nothing else.
TEST_F(TextSearch, PlacesTheHitOnTheEleventhRowOfTheWindow) {
  struct Case {
    int line;
    uint8_t rows;
    uint16_t top;
    int row;
  } cases[] = {{5, 25, 1, 6},      {11, 25, 1, 12},    {12, 25, 2, 12},   {200, 25, 190, 12},
               {300, 25, 290, 12}, {200, 50, 190, 12}, {300, 43, 290, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + ", rows " + std::to_string(c.rows));
    Reader& r =
        Start(Book(300, {{c.line, "a needle here"}}), Video(pc::Adapter::Vga, true, 3, c.rows));
    Find(r, "needle");
    EXPECT_EQ(r.nav.topLine, c.top);
    EXPECT_EQ(r.search.lastFound, c.line + 1);
    EXPECT_EQ(Cols(*machine, c.row, 1, 13), "a needle here");
    EXPECT_EQ(Marked(r, c.row), (std::vector<int>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(MarkedOnScreen(r), 6);
    if (c.line == 300) {  // the rows below the last line are blank
      for (int row = c.row + 1; row < c.rows; ++row) EXPECT_EQ(machine->RowText(row), Blanks(80));
    }
    EXPECT_EQ(machine->RowText(c.rows), [&] {
      RecordingMachine fresh(Video(pc::Adapter::Vga, true, 3, c.rows));
      Reader& other = StartReader(fresh, image_);
      other.nav.topLine = c.top;
      viewer::DrawStatusLine(other);
      return fresh.RowText(c.rows);
    }()) << "the status row is drawn again for the new position";
  }
}

// The marked cells are those of the match as the window shows it: after the
// margin, without hidden prefixes, shifted by LeftColumn, cut at the row's end.
TEST_F(TextSearch, MarksTheMatchWhereTheWindowShowsIt) {
  struct Case {
    const char* what;
    uint8_t margin;
    uint8_t leftColumn;
    std::string line;
    std::string text;
    std::vector<int> columns;
    std::string shown;  // the characters of the marked cells
  } cases[] = {
      {"margin 1", 1, 0, "abcdfoo rest", "foo", {6, 7, 8}, "foo"},
      {"screen-only line", 1, 0, "-C-abcdfoo rest", "foo", {6, 7, 8}, "foo"},
      {"program line", 1, 0, "[Xprog]abcdfoo rest", "foo", {6, 7, 8}, "foo"},
      {"shifted view", 1, 2, "abcdfoo rest", "foo", {4, 5, 6}, "foo"},
      {"shifted past the match's start", 0, 5, "abcdefoo rest", "efoo", {1, 2, 3}, "\xAEoo"},
      {"across a formatting byte",
       0,
       0,
       "ab\x06"
       "cd\x05"
       "ef",
       "bcde",
       {2, 3, 4, 5},
       "bcde"},
      {"tab before the match", 0, 0, "a\tfoo", "foo", {10, 11, 12}, "foo"},
      {"beyond column 80", 0, 0, std::string(78, 'x') + "foo and more", "foo", {79, 80}, "f\xAF"},
      {"inside the hidden prefix", 0, 0, "[Xprog]text", "prog", {}, ""},
      {"drawing: no margin",
       2,
       0,
       Bytes({27, 0x1E, 'A', 1, 0x1E, 'B', 1, 0x1E, 'C', 1}),
       "bc",
       {2, 3},
       "BC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureBuilder book = Book(30, {{20, c.line}});
    book.LeftMargin(c.margin);
    Reader& r = Start(book);
    r.nav.leftColumn = c.leftColumn;
    Find(r, c.text);
    ASSERT_EQ(r.search.lastFound, 21);
    EXPECT_EQ(Marked(r, 12), c.columns);
    EXPECT_EQ(MarkedOnScreen(r), static_cast<int>(c.columns.size()));
    std::string shown;
    for (int column : c.columns) shown.push_back(static_cast<char>(machine->CharAt(column, 12)));
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(TextSearch, HighlightIsBlackOnLightGreyOnAMonochromeScreen) {
  Reader& r = Start(Book(30, {{3, "needle"}}), Mono());
  Find(r, "needle");
  EXPECT_EQ(machine->AttrAt(1, 4), 0x70);
  EXPECT_EQ(Marked(r, 4).size(), 6u);
}

// Only a-z are folded: code page 437 letters above 127 and the neighbours of
// the letters in ASCII are compared as they are.
TEST(FindFolded, FoldsOnlyTheLettersAToZ) {
  struct Case {
    std::string line, key;
    uint16_t position;
  } cases[] = {
      {"Hello World", "HELLO", 1},
      {"say hElLo", "HELLO", 5},
      {"\x8E"
       "rger",
       "\x8E"
       "RGER",
       1},  // the capital umlaut finds itself
      {"\x84"
       "rger",
       "\x8E"
       "RGER",
       0},  // but not its small form
      {"\x8E"
       "rger",
       "\x84"
       "RGER",
       0},                 // nor the other way round
      {"{x}", "[X]", 0},   // 7Bh is not 5Bh
      {"`a", "@A", 0},     // 60h is not 40h
      {"aaab", "AAB", 2},  // a partial match before the hit
      {"ab", "ABC", 0},    // longer than the line
      {"abc", "", 0},      // an empty key matches nothing
      {"", "A", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search::FindFolded(String255(c.line), String80(c.key)), c.position)
        << "line \"" << c.line << "\", key \"" << c.key << "\"";
  }
}

TEST_F(TextSearch, LowerCaseTextFindsCapitalsAndMixedCase) {
  for (const char* line : {"The NEEDLE", "The Needle", "The nEeDlE"}) {
    Reader& r = Start(Book(30, {{7, line}}));
    Find(r, "needle");
    EXPECT_EQ(r.search.lastFound, 8) << line;
    EXPECT_EQ(Marked(r, 8), (std::vector<int>{5, 6, 7, 8, 9, 10})) << line;
  }
}

TEST_F(TextSearch, PromptScopeQuestionAndNotice) {
  Reader& r = Start(Book(30, {{20, "needle"}}));
  const std::string status = machine->RowText(25);
  machine->Keys("needle");
  machine->Key(kEnter);
  machine->ExtendedKey(0x22);  // Alt-G, an extended key: ignored
  machine->Keys("xg");         // "x" is not offered; "g" is taken as "G"
  search::TextSearch(r);
  std::vector<std::string> bottoms;
  for (const auto& f : machine->frames) bottoms.push_back(f.bottom);
  // The prompt with its empty field, the scope question over the status line.
  EXPECT_EQ(bottoms.front().substr(0, 15), " Text to find: ");
  std::string question = " <G>lobal or <L>ocal search? G ";
  auto asked = std::find_if(bottoms.begin(), bottoms.end(),
                            [&](const std::string& b) { return b.starts_with(question); });
  ASSERT_NE(asked, bottoms.end());
  EXPECT_EQ(asked->substr(31), status.substr(31));
  const auto& attrs = machine->frames[static_cast<std::size_t>(asked - bottoms.begin())].attrs;
  for (int c = 0; c < 31; ++c)
    EXPECT_EQ(std::stoi(attrs.substr(static_cast<std::size_t>(2 * c), 2), nullptr, 16),
              r.colours.promptAttr);
  EXPECT_TRUE(r.search.globalSearch);
  EXPECT_EQ(r.search.searchText, std::string_view("needle"));
  EXPECT_EQ(r.search.searchKey, std::string_view("NEEDLE"));
  // The status line again, for the new position (lines 10 to 30).
  EXPECT_EQ(machine->RowText(25).substr(0, 14), " L:   30 100% ");
  EXPECT_EQ(machine->RowText(25).substr(14), status.substr(14));
  EXPECT_TRUE(machine->Pc().Video().CursorHidden());
  EXPECT_EQ(machine->Pc().Con().Attr(), r.colours.textColour);
  EXPECT_FALSE(r.pub.kind.isRunLine);

  // The next prompt offers the last text; "L" is then the scope's default.
  machine->frames.clear();
  machine->Key(kEnter);
  machine->Key('l');
  search::TextSearch(r);
  EXPECT_FALSE(r.search.globalSearch);
  EXPECT_EQ(machine->frames.front().bottom.substr(0, 21), " Text to find: needle");
  machine->frames.clear();
  machine->Key(kEnter);
  EXPECT_THROW(search::TextSearch(r), pc::SimulatedMachine::OutOfKeys);
  EXPECT_EQ(Cols(*machine, 25, 1, 31), " <G>lobal or <L>ocal search? L ");
  EXPECT_EQ(machine->Pc().Video().State().cursorColumn, 29);  // 0-based: column 30
  EXPECT_FALSE(machine->Pc().Video().CursorHidden());
}

TEST_F(TextSearch, EscAtThePromptKeepsEverything) {
  Reader& r = Start(Book(300, {{200, "needle"}}));
  Find(r, "needle");
  const uint16_t top = r.nav.topLine;
  machine->Keys("other");
  machine->Key(kEsc);
  search::TextSearch(r);
  EXPECT_EQ(r.search.searchText, std::string_view("needle"));
  EXPECT_EQ(r.search.searchKey, std::string_view("NEEDLE"));
  EXPECT_EQ(r.nav.topLine, top);
  EXPECT_EQ(r.core.lastPromptKey, kEsc);
  EXPECT_EQ(machine->KeysLeft(), 0u);
}

// Esc at the scope question: no search, but the new text and the range stand,
// so that a repeat search then starts with line 1 and keeps to that range.
TEST_F(TextSearch, EscAtTheScopeQuestionSetsTheTextAndTheRange) {
  FixtureBuilder book = Book(300, {{40, "needle"}, {150, "needle"}, {250, "needle"}});
  book.Section(1).Section(100).Section(200);
  Reader& r = Start(book);
  r.nav.topLine = 120;
  r.search.globalSearch = false;
  machine->Keys("needle");
  machine->Key(kEnter);
  machine->Key(kEsc);
  search::TextSearch(r);
  EXPECT_EQ(r.search.searchText, std::string_view("needle"));
  EXPECT_FALSE(r.search.globalSearch);
  EXPECT_EQ(r.search.searchFirst, 100);
  EXPECT_EQ(r.search.searchLast, 199);
  EXPECT_EQ(r.nav.topLine, 120);
  for (const auto& f : machine->frames) EXPECT_FALSE(f.bottom.starts_with(" Searching"));

  // "R" in the main loop: from the range's start, the hit at 150 (not 40).
  Loop(r, {'R'});
  EXPECT_EQ(r.search.lastFound, 151);
  EXPECT_EQ(r.nav.topLine, 140);
  // Again: nothing more in the section; the hit at 250 lies outside it.
  Loop(r, {'R'});
  EXPECT_EQ(r.nav.topLine, 140);
  EXPECT_EQ(PausedBottoms(),
            std::vector<std::string>{Centred("- Repeat (local) search unsuccessful -")});
}

// The four messages, centred in yellow on black on an otherwise blank row,
// shown for 1,500 ms; then the status row comes back and the view stays.
TEST_F(TextSearch, FailureMessagesByRepeatAndScope) {
  struct Case {
    bool repeat;
    uint8_t scope;
    const char* message;
  } cases[] = {
      {false, 'G', "- Global search unsuccessful -"},
      {false, 'L', "- Local search unsuccessful -"},
      {true, 'G', "- Repeat (global) search unsuccessful -"},
      {true, 'L', "- Repeat (local) search unsuccessful -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Reader& r = Start(Book(100, {{60, "needle"}}));
    View(r, 30);
    const std::string status = machine->RowText(25);
    if (c.repeat) {
      Find(r, "needle", c.scope);  // the hit in line 60 is the last one
      View(r, 30);
      machine->frames.clear();
      Loop(r, {'R'});
    } else {
      Find(r, "thread", c.scope);
    }
    ASSERT_EQ(PausedBottoms(), std::vector<std::string>{Centred(c.message)});
    auto paused = std::find_if(machine->frames.begin(), machine->frames.end(),
                               [&](const auto& f) { return f.bottom == Centred(c.message); });
    std::size_t first = (80 - std::string_view(c.message).size()) / 2;
    for (std::size_t col = 0; col < 80; ++col) {
      int attr = std::stoi(paused->attrs.substr(2 * col, 2), nullptr, 16);
      bool inMessage = col >= first && col < first + std::string_view(c.message).size();
      EXPECT_EQ(attr, inMessage ? 0x0E : r.colours.textColour) << "column " << col + 1;
    }
    EXPECT_EQ(r.nav.topLine, 30);
    EXPECT_EQ(machine->RowText(25), status);
    EXPECT_EQ(machine->Bells(), 0);
  }
}

TEST_F(TextSearch, RepeatKeysGoOnFromTheLineAfterTheLastHit) {
  Reader& r =
      Start(Book(300, {{40, "needle"}, {41, "needle"}, {200, "two needles"}, {300, "needle"}}));
  // R, Enter and Ctrl-L all repeat.
  Loop(r, {'F', 'n', 'e', 'e', 'd', 'l', 'e', kEnter, 'G'});
  EXPECT_EQ(r.search.lastFound, 41);
  Loop(r, {'r'});
  EXPECT_EQ(r.search.lastFound, 42);
  Loop(r, {kEnter});
  EXPECT_EQ(r.search.lastFound, 201);
  EXPECT_EQ(Marked(r, 12), (std::vector<int>{5, 6, 7, 8, 9, 10}));
  Loop(r, {0x0C});
  EXPECT_EQ(r.search.lastFound, 301);
  EXPECT_EQ(r.nav.topLine, 290);
  EXPECT_TRUE(PausedBottoms().empty());
  EXPECT_FALSE(r.search.repeatSearch);
  // After the hit in the last line nothing is left: no wrap to the start.
  Loop(r, {'R'});
  EXPECT_EQ(r.nav.topLine, 290);
  EXPECT_EQ(r.search.lastFound, 301);
  EXPECT_EQ(PausedBottoms(),
            std::vector<std::string>{Centred("- Repeat (global) search unsuccessful -")});
}

// A repeat keeps to the range of the last find even when an earlier hit lies
// before it.
TEST_F(TextSearch, RepeatNeverBeginsBeforeTheRange) {
  FixtureBuilder book = Book(300, {{40, "needle"}, {60, "needle"}});
  book.Section(1).Section(100).Section(200);
  Reader& r = Start(book);
  Find(r, "needle");  // global: the hit in 40
  View(r, 150);
  Find(r, "needle", 'L');  // lines 100 to 199: nothing
  EXPECT_EQ(r.search.lastFound, 41);
  machine->frames.clear();
  Loop(r, {'R'});
  EXPECT_EQ(r.nav.topLine, 150);
  EXPECT_EQ(PausedBottoms(),
            std::vector<std::string>{Centred("- Repeat (local) search unsuccessful -")});
}

TEST_F(TextSearch, LocalScopeIsTheSectionAroundTheTopLine) {
  struct Case {
    const char* what;
    std::vector<uint16_t> sections;
    uint16_t top;
    uint16_t first, last;
  } cases[] = {
      {"before the first section", {3, 29, 51}, 2, 3, 28},
      {"in the middle one", {3, 29, 51}, 40, 29, 50},
      {"in the last one", {3, 29, 51}, 60, 51, 100},
      {"without sections", {}, 50, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The text in every line: the hit is the range's first line.
    FixtureBuilder book = Book(100);
    for (uint16_t s : c.sections) book.Section(s);
    Reader& r = Start(book);
    r.nav.topLine = c.top;
    Find(r, "text", 'L');
    EXPECT_EQ(r.search.searchFirst, c.first);
    EXPECT_EQ(r.search.searchLast, c.last);
    EXPECT_EQ(r.search.lastFound, c.first + 1);
  }
  // The lines before the first section are not searched.
  FixtureBuilder book = Book(100, {{1, "needle"}});
  book.Section(3).Section(29);
  Reader& r = Start(book);
  r.nav.topLine = 2;
  Find(r, "needle", 'L');
  EXPECT_EQ(r.search.lastFound, 0);
  EXPECT_EQ(PausedBottoms(), std::vector<std::string>{Centred("- Local search unsuccessful -")});
  // Without sections the last line is in range.
  Reader& r2 = Start(Book(100, {{100, "needle"}}));
  Find(r2, "needle", 'L');
  EXPECT_EQ(r2.search.lastFound, 101);
}

// Progress at every 80th line of the publication, as a share of the range.
TEST_F(TextSearch, ProgressFiguresAtEveryEightiethLine) {
  Reader& r = Start(Book(1000));
  Find(r, "needle");
  std::vector<std::string> figures;
  for (const auto& f : machine->frames)
    if (f.bottom.starts_with(" Searching (")) figures.push_back(f.bottom.substr(0, 18));
  ASSERT_EQ(figures.size(), 12u);  // lines 80, 160, ... 960
  EXPECT_EQ(figures[0], " Searching (  8%) ");
  EXPECT_EQ(figures[1], " Searching ( 16%) ");
  EXPECT_EQ(figures[11], " Searching ( 96%) ");
  auto shown = std::find_if(machine->frames.begin(), machine->frames.end(),
                            [](const auto& f) { return f.bottom.starts_with(" Searching ("); });
  for (std::size_t col = 0; col < 18; ++col)
    EXPECT_EQ(std::stoi(shown->attrs.substr(2 * col, 2), nullptr, 16), r.colours.promptAttr);

  // A range without a multiple of 80 shows no figure; nothing is shown until the message.
  FixtureBuilder book = Book(1000);
  book.Section(1).Section(100).Section(150);
  Reader& local = Start(book);
  local.nav.topLine = 120;
  Find(local, "needle", 'L');
  for (const auto& f : machine->frames) EXPECT_FALSE(f.bottom.starts_with(" Searching"));
  EXPECT_EQ(PausedBottoms(), std::vector<std::string>{Centred("- Local search unsuccessful -")});
}

TEST(ProgressPercent, RoundsHalvesAwayFromZero) {
  struct Case {
    uint32_t line;
    uint16_t first, last, percent;
  } cases[] = {
      {80, 1, 1000, 8},    // 7.9
      {160, 1, 1000, 16},  // 15.9
      {2, 1, 200, 1},      // 0.5 exactly
      {80, 1, 80, 99},     // 98.75
      {80, 80, 80, 0},    {160, 100, 199, 60},
      {24, 1, 40, 58},  // 57.5, a hair below it in floating point
  };
  for (const Case& c : cases)
    EXPECT_EQ(search::ProgressPercent(c.line, c.first, c.last), c.percent)
        << c.line << " in " << c.first << ".." << c.last;
}

TEST_F(TextSearch, EscDuringTheSearchEndsItQuietly) {
  Reader& r = Start(Book(1000, {{500, "needle"}}));
  View(r, 30);
  const std::string status = machine->RowText(25);
  const std::string row2 = machine->RowText(2);
  machine->Keys("needle");
  machine->Key(kEnter);
  machine->Key('G');
  machine->Key(kEsc);  // waits in the keyboard buffer until line 80
  uint64_t before = machine->Milliseconds();
  search::TextSearch(r);
  EXPECT_EQ(r.nav.topLine, 30);
  EXPECT_EQ(r.search.lastFound, 0);
  EXPECT_EQ(machine->Milliseconds(), before);
  EXPECT_EQ(machine->RowText(25), status);
  EXPECT_EQ(machine->RowText(2), row2);
  EXPECT_TRUE(PausedBottoms().empty());

  // Any other key is read and dropped, and the search goes on.
  machine->Key(kEnter);
  machine->Key(kEnter);
  machine->Key('x');
  machine->ExtendedKey(kEsc);  // Alt-[: an extended key whose scan code is Esc's code
  search::TextSearch(r);
  EXPECT_EQ(r.search.lastFound, 501);
  EXPECT_EQ(machine->KeysLeft(), 0u);
}

// An empty text is accepted, searched for in vain, and leaves "R" without effect.
TEST_F(TextSearch, EmptyTextFailsAndRepeatThenDoesNothing) {
  Reader& r = Start(Book(100));
  Loop(r, {'F', kEnter, 'G'});
  EXPECT_EQ(PausedBottoms(), std::vector<std::string>{Centred("- Global search unsuccessful -")});
  machine->frames.clear();
  uint64_t before = machine->Milliseconds();
  Loop(r, {'R', kEnter, 0x0C});
  EXPECT_EQ(machine->Milliseconds(), before);
  for (const auto& f : machine->frames) EXPECT_FALSE(f.bottom.starts_with(" Searching"));
}

// The marked block follows the view to the hit.
TEST_F(TextSearch, MarkedBlockFollowsTheHit) {
  Reader& r = Start(Book(300, {{200, "needle"}}));
  Loop(r, {'B'});
  EXPECT_EQ(r.block.blockEnd, 23);
  Find(r, "needle");
  EXPECT_EQ(r.block.blockStart, 23);
  EXPECT_EQ(r.block.blockEnd, 212);
  // The marks stand over the block colour.
  EXPECT_EQ(Marked(r, 12), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(machine->AttrAt(7, 12), r.colours.blockColour);
}

}  // namespace
}  // namespace quire::testing
