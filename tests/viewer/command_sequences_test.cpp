// Random sequences of whole commands through the key loop: whatever came
// before, the reader waits for the next key with the frame rows and the text
// window as a fresh DrawStatusLine and DrawPage would draw them, and the
// cursor hidden. After a search the marks of its hit may stand out until the
// next redraw, so the text window is compared only in runs without one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fixture_builder.h"
#include "viewer/page_rendering.h"
#include "viewer/reader_harness.h"
#include "viewer/status_line.h"

namespace quire::testing {
namespace {

// Keys that arrive a moment later, so that a search's look at the keyboard
// does not take the next command's keys.
class LaterKeys : public pc::SimulatedMachine {
 public:
  using SimulatedMachine::SimulatedMachine;
  void Plain(uint8_t c) { Script({static_cast<uint16_t>(c), false, 1}); }
  void Extended(uint8_t scan) { Script({static_cast<uint16_t>(scan << 8), false, 1}); }
  void Text(std::string_view s) {
    for (char c : s) Plain(static_cast<uint8_t>(c));
  }
};

std::vector<uint8_t> Book(bool menu) {
  FixtureBuilder b;
  b.Title(menu ? "Sections" : "Plain").LeftMargin(2).InfoLine("About");
  for (int i = 1; i <= 300; ++i) {
    b.Line(i % 7 == 0 ? "\x06the bold\x05 then\ta tab and a line that runs on past the right edge"
                        " of the screen"
                      : "line the " + std::to_string(i));
  }
  b.Section(5).Section(100).Section(200);
  if (menu) b.MenuEntry("First").MenuEntry("Second").MenuEntry("Third");
  return b.Build();
}

// Appends one whole command (with the keys its questions and pop-ups take);
// returns its name.
std::string AddCommand(LaterKeys& m, std::mt19937& rng, bool menu) {
  static constexpr uint8_t kMoves[] = {0x48, 0x50, 0x4B, 0x4D, 0x74, 0x0F, 0x51,
                                       0x49, 0x47, 0x4F, 0x84, 0x76, 0x53, 0x68};
  switch (rng() % 16) {
    case 0:
    case 1:
    case 2: {
      uint8_t scan = kMoves[rng() % std::size(kMoves)];
      m.Extended(scan);
      return "ext " + std::to_string(scan);
    }
    case 3:
      m.Extended(0x2E);
      return "Alt-C";
    case 4:
      m.Extended(0x3B);
      m.Plain('x');
      return "F1";
    case 5:
      m.Plain('i');
      m.Plain('x');
      return "I";
    case 6:
      m.Plain('f');
      m.Text(rng() % 2 ? "THE" : "nowhere");
      m.Plain(13);
      m.Plain(rng() % 2 ? 'g' : 'l');
      return "F";
    case 7:
      m.Plain(rng() % 2 ? 'r' : 13);
      return "repeat";
    case 8:
      m.Plain('f');
      if (rng() % 2) {
        m.Plain(27);  // at the text prompt
        return "F, Esc";
      }
      m.Text("a");
      m.Plain(13);
      m.Plain(27);  // at the scope question
      return "F, Esc at the scope";
    case 9:
      m.Plain('b');
      return "B";
    case 10:
      m.Plain(rng() % 2 ? '+' : '-');
      return "section key";
    case 11:
      m.Plain(rng() % 2 ? ' ' : 9);
      return "space or tab";
    case 12:
      m.Plain(rng() % 2 ? 's' : 0x13);
      return "bookmark";
    case 13:
      m.Plain(27);
      if (menu) {
        m.Extended(0x50);
        m.Plain(rng() % 2 ? 13 : 'c');
        return "menu";
      }
      m.Plain(rng() % 2 ? 'n' : 27);
      return "quit question, no";
    case 14:
      m.Extended(0x44);
      if (menu) m.Plain(rng() % 2 ? 13 : 'c');
      return "F10";
    default:
      m.Plain('z');
      return "z";
  }
}

TEST(CommandSequences, TheLoopWaitsWithTheFrameRowsAndThePageWhole) {
  const std::vector<uint8_t> books[] = {Book(true), Book(false)};
  const pc::VideoConfig videos[] = {pc::VideoConfig{}, Mono(), Rows50(), Cga()};
  std::mt19937 rng(7);
  for (int run = 0; run < 240; ++run) {
    const bool menu = run % 2 == 0;
    const pc::VideoConfig& video = videos[run / 2 % 4];
    LaterKeys m(video);
    m.AddFile("C:\\HELP.DOC", "F1: help\r\n");
    if (menu) m.Plain('c');  // leaves the menu that opens at start
    std::string commands;
    bool marks = false;
    for (int n = 1 + static_cast<int>(rng() % 12); n > 0; --n) {
      std::string name = AddCommand(m, rng, menu);
      commands += name + ", ";
      marks = marks || name == "F" || name == "repeat";
    }
    ASSERT_FALSE(RunScript(m, books[menu ? 0 : 1]).ended) << commands;
    Reader& r = app::ReaderOf(m);
    const int rows = video.rows;
    std::vector<std::string> text, attrs;
    for (int y = 1; y <= rows; ++y) {
      text.push_back(m.RowText(y));
      attrs.push_back(m.RowAttrs(y));
    }
    EXPECT_TRUE(m.Pc().Video().CursorHidden()) << commands;
    viewer::DrawStatusLine(r);
    if (!marks) viewer::DrawPage(r);
    for (int y = 1; y <= rows; ++y) {
      if (marks && y > 1 && y < rows) continue;
      EXPECT_EQ(text[y - 1], m.RowText(y)) << "row " << y << " after " << commands;
      EXPECT_EQ(attrs[y - 1], m.RowAttrs(y)) << "row " << y << " after " << commands;
    }
  }
}

}  // namespace
}  // namespace quire::testing
