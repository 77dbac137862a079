/*
 * Runs the reader on a simulated PC and checks the marked block twice over: as the line numbers
 * the reader keeps and as the rows that show the block colour. Marking anchors the block at the
 * last visible line, and each later move stretches it between that anchor and the new last visible
 * line, within a cap for some output rights. Most tests start a reader on numbered lines, toggle
 * marking, move, and compare both views. A separate table checks how the section around the top
 * line is found.
 */
#include "viewer/block_marking.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fixture_builder.h"
#include "viewer/navigation.h"
#include "viewer/page_rendering.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

using viewer::ToggleMarking;
using viewer::UpdateBlock;

// Holds the machine and the image as members so that they outlive Start and the Reader it returns
// can be used in the test body.
class BlockMarking : public ::testing::Test {
 protected:
  // Replaces the machine, so a Reader from an earlier Start must not be used after a second one.
  // The defaults give 100 lines and no output rights.
  Reader& Start(uint8_t rights = 0, uint16_t cap = 0, int lines = 100) {
    machine = std::make_unique<pc::SimulatedMachine>();
    image_ = FixtureBuilder().NumberedLines(lines).OutputRights(rights, cap).Build();
    return StartReader(*machine, image_);
  }
  // Setting `topLine` alone leaves the old page on the screen, so the page is drawn again before
  // colours are looked at.
  void At(Reader& r, uint16_t top) {
    r.nav.topLine = top;
    viewer::DrawPage(r);
  }
  // Reads the stored bounds whether or not marking is on, which lets a test see the values kept
  // after it is switched off.
  std::pair<uint16_t, uint16_t> Block(const Reader& r) {
    return {r.block.blockStart, r.block.blockEnd};
  }
  // The lines shown in the block colour, as first and last.
  std::pair<int, int> ColouredLines(const Reader& r) {
    // Lines count from 1, so 0 can mean that no coloured row was found and {0, 0} that none is in
    // view. Only the two ends are recorded, so a gap between them would not show.
    int first = 0, last = 0;
    for (int row = 2; row <= 24; ++row) {
      if (RowAttr(*machine, row, 1, 80) != 0x70) continue;
      int line = r.nav.topLine + row - 2;
      if (first == 0) first = line;
      last = line;
    }
    return {first, last};
  }

  std::unique_ptr<pc::SimulatedMachine> machine;
  std::vector<uint8_t> image_;
};

using Lines = std::pair<uint16_t, uint16_t>;

TEST_F(BlockMarking, FollowsTheViewWhilePaging) {
  Reader& r = Start();
  ToggleMarking(r);
  EXPECT_EQ(Block(r), Lines(23, 23));
  EXPECT_EQ(ColouredLines(r), std::make_pair(23, 23));
  viewer::PageDown(r);
  EXPECT_EQ(Block(r), Lines(23, 45));
  EXPECT_EQ(ColouredLines(r), std::make_pair(23, 45));
  viewer::PageUp(r);
  EXPECT_EQ(r.nav.topLine, 1);
  EXPECT_EQ(Block(r), Lines(23, 23));
  EXPECT_EQ(ColouredLines(r), std::make_pair(23, 23));
}

TEST_F(BlockMarking, BlockColourFollowsLineByLineScrolling) {
  Reader& r = Start();
  At(r, 30);
  ToggleMarking(r);  // anchor 52
  for (int i = 0; i < 3; ++i) viewer::LineUp(r);
  // Three lines up put the top at 27 and the last visible line at 49. The block now runs upwards
  // from its anchor, but of its four lines only 49 is in view.
  EXPECT_EQ(Block(r), Lines(49, 52));
  EXPECT_EQ(ColouredLines(r), std::make_pair(49, 49));
  // Back down: line 49 leaves the block and must not keep its colour.
  viewer::LineDown(r);
  EXPECT_EQ(Block(r), Lines(50, 52));
  EXPECT_EQ(ColouredLines(r), std::make_pair(50, 50));
  // Five more lines down take the last visible line from 50 to 55, past the anchor at 52, so the
  // block turns over and the anchor becomes its start.
  for (int i = 0; i < 5; ++i) viewer::LineDown(r);
  EXPECT_EQ(Block(r), Lines(52, 55));
  EXPECT_EQ(ColouredLines(r), std::make_pair(52, 55));
}

// A full page reaches 22 lines below the top: 5 gives 27, but 20 would give 42 in a text of 30
// lines. Nothing is drawn here, as the answer follows from `topLine`.
TEST_F(BlockMarking, LastVisibleLineStopsAtTheEnd) {
  Reader& r = Start(0, 0, 30);
  r.nav.topLine = 20;
  EXPECT_EQ(viewer::LastVisibleLine(r), 30);
  r.nav.topLine = 5;
  EXPECT_EQ(viewer::LastVisibleLine(r), 27);
}

TEST_F(BlockMarking, CapHoldsTheBlockGoingDown) {
  Reader& r = Start(3, 15);
  ToggleMarking(r);
  // Fourteen steps bring the last visible line to 37, and 23 to 37 is exactly the 15 lines
  // allowed. The next six steps scroll on without stretching the block.
  for (int i = 0; i < 14; ++i) viewer::LineDown(r);
  EXPECT_EQ(Block(r), Lines(23, 37));
  for (int i = 0; i < 6; ++i) viewer::LineDown(r);
  EXPECT_EQ(Block(r), Lines(23, 37));
  EXPECT_EQ(ColouredLines(r), std::make_pair(23, 37));

  Reader& paged = Start(3, 15);
  ToggleMarking(paged);
  viewer::PageDown(paged);
  EXPECT_EQ(Block(paged), Lines(23, 37));
}

TEST_F(BlockMarking, CapAfterAJumpUpKeepsTheEarlierStart) {
  Reader& r = Start(3, 15);
  At(r, 30);
  ToggleMarking(r);   // anchor 52
  viewer::PageUp(r);  // top 8, last visible 30: 23 lines would be too many
  // The anchor stays the start and the full cap is laid downwards from it, 52 + 15 - 1 = 66,
  // although those lines are below the view.
  EXPECT_EQ(Block(r), Lines(52, 66));
}

// With rights 2 the same cap of 15 has no effect: two pages down give 45 lines.
TEST_F(BlockMarking, CapIsOnlyForBlockOnlyRights) {
  Reader& r = Start(2, 15);
  ToggleMarking(r);
  viewer::PageDown(r);
  viewer::PageDown(r);
  EXPECT_EQ(Block(r), Lines(23, 67));
}

TEST_F(BlockMarking, CapOfZeroKeepsAOneLineBlock) {
  Reader& r = Start(3, 0);
  // No anchor has been set yet, so the test asks only that the bounds are in order.
  UpdateBlock(r);  // before any marking
  EXPECT_LE(r.block.blockStart, r.block.blockEnd);
  ToggleMarking(r);
  viewer::LineDown(r);
  EXPECT_EQ(Block(r), Lines(23, 23));
  viewer::PageDown(r);
  EXPECT_EQ(Block(r), Lines(23, 23));
  EXPECT_EQ(ColouredLines(r), std::make_pair(0, 0));  // line 23 has scrolled out of view
  viewer::GoToTop(r);
  EXPECT_EQ(ColouredLines(r), std::make_pair(23, 23));
}

TEST_F(BlockMarking, CapNeverReachesPastTheLastLine) {
  Reader& r = Start(3, 40, 60);
  At(r, 30);
  ToggleMarking(r);   // anchor 52
  viewer::PageUp(r);  // last visible 30: 23 lines, within the cap
  EXPECT_EQ(Block(r), Lines(30, 52));
  viewer::GoToTop(r);  // 23 to 52 is 30 lines, still within
  viewer::GoToEnd(r);  // last visible 60: 52 to 60
  // Counted from the anchor, the cap of 40 would allow lines up to 91, but the text has 60.
  EXPECT_EQ(Block(r), Lines(52, 60));
}

TEST_F(BlockMarking, ToggleTwiceRemovesTheColourAndAThirdTimeStartsAgain) {
  Reader& r = Start();
  ToggleMarking(r);
  viewer::PageDown(r);
  ToggleMarking(r);
  EXPECT_FALSE(r.block.markingActive);
  EXPECT_EQ(ColouredLines(r), std::make_pair(0, 0));
  viewer::PageDown(r);  // the kept values do not follow any more
  EXPECT_EQ(Block(r), Lines(23, 45));
  ToggleMarking(r);
  EXPECT_EQ(Block(r), Lines(67, 67));
  EXPECT_EQ(ColouredLines(r), std::make_pair(67, 67));
}

// Sends B and Page Down as keystrokes and expects the block that the direct calls give. No key
// ends the reader, so the script runs out with it still waiting.
TEST_F(BlockMarking, KeyBInTheLoop) {
  machine = std::make_unique<pc::SimulatedMachine>();
  machine->Key('b');
  machine->ExtendedKey(0x51);
  image_ = FixtureBuilder().NumberedLines(100).Build();
  ASSERT_FALSE(RunScript(*machine, image_).ended);
  EXPECT_EQ(Block(app::ReaderOf(*machine)), Lines(23, 45));
}

struct SectionCase {
  const char* name;
  std::vector<uint16_t> sections;
  uint16_t topLine;
  uint16_t start, end, currentSection;
};

// Above the first section the bounds are those of that first section, but its number is not set.
// Without sections the whole text counts as one and the number becomes 0. A section ends one line
// before the next one starts, or at the last line of the text if that comes first.
TEST(SectionLookup, StartAndEndOfTheTopLinesSection) {
  constexpr uint16_t kKept = 77;  // an earlier call's number, kept before the first section
  const SectionCase cases[] = {
      {"before the first", {3, 29, 51}, 1, 3, 28, kKept},
      {"first", {3, 29, 51}, 3, 3, 28, 1},
      {"middle", {3, 29, 51}, 40, 29, 50, 2},
      {"last line of middle", {3, 29, 51}, 50, 29, 50, 2},
      {"last", {3, 29, 51}, 51, 51, 100, 3},
      {"five, in the last", {3, 10, 20, 30, 40}, 45, 40, 100, 5},
      {"one, before it", {10}, 4, 10, 100, kKept},
      {"one, inside", {10}, 50, 10, 100, 1},
      {"none", {}, 50, 1, 100, 0},
      {"next start beyond the text", {3, 200}, 50, 3, 100, 1},
  };
  for (const SectionCase& c : cases) {
    FixtureBuilder b;
    b.NumberedLines(100);
    for (uint16_t s : c.sections) b.Section(s);
    pc::SimulatedMachine m;
    std::vector<uint8_t> image = b.Build();
    Reader& r = StartReader(m, image);
    r.nav.topLine = c.topLine;
    // Set after the start and before the lookup, so a row that expects 77 proves the number was
    // left alone.
    r.block.currentSection = kKept;
    EXPECT_EQ(viewer::SectionStartLine(r), c.start) << c.name;
    // Checked between the two calls, so it shows what SectionStartLine left behind.
    EXPECT_EQ(r.block.currentSection, c.currentSection) << c.name;
    EXPECT_EQ(viewer::SectionEndLine(r), c.end) << c.name;
  }
}

}  // namespace
}  // namespace quire::testing
