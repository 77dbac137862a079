#include "menus/info_screen.h"

#include <gtest/gtest.h>

#include <map>

#include "menus/menu_harness.h"
#include "screen/regions.h"

namespace quire::testing {
namespace {

// The frame is 63 columns wide, 9 to 71; a blank column on each side makes the 65 columns, 8 to
// 72, that ExpectWindow compares.
const std::string kTop = "\xDA" + std::string(61, '\xC4') + "\xBF";
const std::string kBottom = "\xC0" + std::string(61, '\xC4') + "\xD9";

FixtureBuilder InfoBook(int lines) {
  FixtureBuilder b;
  b.Title("Info").NumberedLines(100, "Page line ");
  for (int i = 1; i <= lines; ++i) b.InfoLine("Info " + std::to_string(i));
  return b;
}

// The window's rows 6 to 20, columns 8 to 72, with the text of rows `inside`
// (row -> text between the frame's sides, 61 columns).
void ExpectWindow(const pc::SimulatedMachine& m, const std::map<int, std::string>& inside,
                  uint8_t attr, const std::string& name) {
  EXPECT_EQ(Cols(m, 6, 8, 72), " " + kTop + " ") << name;
  EXPECT_EQ(Cols(m, 20, 8, 72), " " + kBottom + " ") << name;
  for (int row = 7; row <= 19; ++row) {
    auto it = inside.find(row);
    std::string text = it == inside.end() ? Blanks(61) : it->second;
    EXPECT_EQ(Cols(m, row, 8, 72), " \xB3" + text + "\xB3 ") << name << ", row " << row;
  }
  for (int row = 6; row <= 20; ++row)
    EXPECT_EQ(RowAttr(m, row, 8, 72), attr) << name << ", row " << row;
  // Outside the window the page is untouched.
  EXPECT_EQ(Cols(m, 6, 1, 7), "Page li") << name;
  EXPECT_EQ(m.CharAt(73, 6), ' ') << name;
  EXPECT_EQ(Cols(m, 5, 1, 11), "Page line 4") << name;
}

// An odd blank goes to the right: "Info 1" has 6 characters, so 27 blanks come before it and 28
// after. The text must not exceed 61 characters, because the subtraction is unsigned.
std::string Centred(const std::string& s) {
  std::size_t before = (61 - s.size()) / 2;
  return Blanks(static_cast<int>(before)) + s + Blanks(static_cast<int>(61 - before - s.size()));
}

TEST(InfoScreen, GeometryAndColours) {
  struct Case {
    const char* name;
    pc::VideoConfig video;
    int lines;
    uint8_t attr;
  };
  const Case cases[] = {
      {"ten lines", {}, 10, 0x1F},
      {"no lines", {}, 0, 0x1F},
      {"monochrome", Mono(), 3, 0x07},
      {"50 rows: the same place", Rows50(), 2, 0x1F},
  };
  for (const Case& c : cases) {
    pc::SimulatedMachine m(c.video);
    m.Key('i');
    RunUntilKeysEnd(m, InfoBook(c.lines).Build());
    std::map<int, std::string> inside;
    for (int i = 1; i <= c.lines; ++i) inside[i + 7] = Centred("Info " + std::to_string(i));
    ExpectWindow(m, inside, c.attr, c.name);
    EXPECT_EQ(m.Pc().Con().Attr(), c.attr) << c.name;
  }
}

TEST(InfoScreen, LinesCentredBetweenColumns10And70) {
  // The column is 10 plus half the spare width, rounded down: 57 characters leave 4, giving column
  // 12; 58 leave 3, giving column 11.
  const std::pair<std::string, int> cases[] = {
      {std::string(57, 'x'), 12}, {std::string(10, 'y'), 35}, {std::string(58, 'z'), 11}};
  for (const auto& [line, column] : cases) {
    pc::SimulatedMachine m;
    m.Key('I');
    RunUntilKeysEnd(m, FixtureBuilder().NumberedLines(30).InfoLine(line).InfoLine("").Build());
    EXPECT_EQ(Cols(m, 8, column, column + static_cast<int>(line.size()) - 1), line) << line.size();
    EXPECT_EQ(m.CharAt(column - 1, 8), ' ') << line.size();
    EXPECT_EQ(m.CharAt(column + static_cast<int>(line.size()), 8), ' ') << line.size();
    EXPECT_EQ(Cols(m, 9, 10, 70), Blanks(61));
  }
}

TEST(InfoScreen, AnyKeyRestoresThePageExactly) {
  for (const pc::VideoConfig& video : {pc::VideoConfig{}, Mono(), Cga()}) {
    pc::SimulatedMachine m(video);
    m.Key('C');
    m.ExtendedKey(0x51);  // PgDn, so that the window covers other lines than at start
    Reader& r = RunUntilKeysEnd(m, MenuBook(3).InfoLine("About this book").Build());
    // The snapshot also holds the cursor's position and shape, so the cursor gets a known place
    // before it is taken.
    screen::PlaceCursor(r, 30, 12);
    screen::SetCursorPos(r, 30, 12);
    const Screen before = Snapshot(m, 25);
    const uint8_t depth = r.screen.regionDepth;
    m.Key('i');
    m.ExtendedKey(0x3B);  // an extended key closes it too, and does nothing else
    ContinueLoop(r);
    EXPECT_TRUE(Snapshot(m, 25) == before) << int(video.adapter);
    EXPECT_EQ(r.screen.regionDepth, depth);
    EXPECT_EQ(m.Pc().Con().Attr(), r.colours.textColour);
    // Still the line that PgDn led to, so the closing key did not move the page as well.
    EXPECT_EQ(r.nav.topLine, 23);
  }
}

}  // namespace
}  // namespace quire::testing
