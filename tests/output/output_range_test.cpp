/*
 * Checks how AskOutputRange asks in row 25 which lines to output, and what it leaves in the
 * reader: the first line, the last line and whether they are the marked block. One key answers,
 * and Enter takes the default letter, M when a block is marked and S otherwise. Afterwards
 * lastPromptKey is 0 for an answer and 27 for a cancel. Reading past the end of the key script
 * throws OutOfKeys, which leaves a waiting prompt on the screen to be checked.
 */
#include "output/output_range.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fixture_builder.h"
#include "viewer/block_marking.h"
#include "viewer/page_rendering.h"
#include "viewer/reader_harness.h"
#include "viewer/status_line.h"

namespace quire::testing {
namespace {

using output::AskOutputRange;

// These are 69 characters, so the default letter that follows lands in column 70, where the cursor
// is expected, and a blank in column 71.
constexpr char kQuestion[] =
    " <W>hole manuscript, <S>ection, s<C>reen, or <M>arked text? (or Esc) ";

// 40 lines; sections from lines 3, 10 and 20, so lines 1 and 2 lie before the first.
std::vector<uint8_t> Sectioned(uint8_t rights = 2, uint16_t cap = 0) {
  return FixtureBuilder()
      .Title("Book")
      .NumberedLines(40)
      .Section(3)
      .Section(10)
      .Section(20)
      .OutputRights(rights, cap)
      .Build();
}

struct Range {
  uint16_t first, last;
  bool marked;
  bool operator==(const Range&) const = default;
};
// Lets a failed comparison print a range as its lines, such as 10..19; it must stay in the
// namespace of Range to be found.
std::ostream& operator<<(std::ostream& os, const Range& r) {
  return os << r.first << ".." << r.last << (r.marked ? " marked" : "");
}

Range RangeOf(const Reader& r) {
  return {r.output.outFirst, r.output.outLast, r.output.markedOutput};
}

// Start keeps its own copy of the image for the length of the test, so a temporary can be passed
// to it.
class OutputRange : public ::testing::Test {
 protected:
  Reader& Start(const std::vector<uint8_t>& image, uint16_t top = 1) {
    image_ = image;
    Reader& r = StartReader(m, image_);
    r.nav.topLine = top;
    viewer::DrawPage(r);
    return r;
  }
  pc::SimulatedMachine m;
  std::vector<uint8_t> image_;
};

TEST_F(OutputRange, AsksWithTheDefaultLetterAndTheCursorOnIt) {
  for (bool marking : {false, true}) {
    pc::SimulatedMachine machine;
    std::vector<uint8_t> image = Sectioned();
    Reader& r = StartReader(machine, image);
    if (marking) viewer::ToggleMarking(r);
    // The script is empty, so the call ends in this exception with the question still on the
    // screen.
    EXPECT_THROW(AskOutputRange(r), pc::SimulatedMachine::OutOfKeys);
    std::string want = std::string(kQuestion) + (marking ? "M " : "S ");
    EXPECT_EQ(Cols(machine, 25, 1, 71), want);
    EXPECT_EQ(Cols(machine, 25, 72, 80), Blanks(9)) << "the rest of the row is cleared";
    EXPECT_EQ(RowAttr(machine, 25, 1, 80), r.colours.promptAttr);
    EXPECT_EQ(machine.Pc().Con().WhereX(), 70);
    EXPECT_EQ(machine.Pc().Con().WhereY(), 25);
    EXPECT_FALSE(machine.Pc().Video().CursorHidden());
  }
}

// Each letter with the top line at the start, inside and at the end of a
// section, before the first one and in the last.
TEST_F(OutputRange, EachLetterGivesItsRange) {
  struct Case {
    uint16_t top;
    std::string keys;
    Range want;
  } cases[] = {
      {1, "w", {1, 40, false}},        {15, "W", {1, 40, false}},  {1, "s", {3, 9, false}},
      {3, "S", {3, 9, false}},         {10, "S", {10, 19, false}}, {15, "S", {10, 19, false}},
      {19, "S", {10, 19, false}},      {20, "S", {20, 40, false}}, {39, "S", {20, 40, false}},
      {1, "\r", {3, 9, false}},        {1, "c", {1, 23, false}},   {12, "C", {12, 34, false}},
      {30, "C", {30, 40, false}},       // the screen range stops at the last line
      {15, "xz7\rs", {10, 19, false}},  // keys not offered are ignored; Enter takes the default
  };
  for (const Case& c : cases) {
    pc::SimulatedMachine machine;
    std::vector<uint8_t> image = Sectioned();
    Reader& r = StartReader(machine, image);
    r.nav.topLine = c.top;
    viewer::DrawStatusLine(r);
    // Taken after the top line is set, so that it is the row the question must put back.
    const std::string status = machine.RowText(25);
    machine.ExtendedKey(0x1F);  // Alt-S: an extended key is never an answer
    machine.Keys(c.keys);
    AskOutputRange(r);
    EXPECT_EQ(RangeOf(r), c.want) << "top " << c.top << " keys " << c.keys;
    EXPECT_EQ(r.core.lastPromptKey, 0);
    EXPECT_EQ(machine.RowText(25), status) << "the status row is redrawn";
    EXPECT_EQ(machine.Pc().Con().Attr(), r.colours.textColour);
    EXPECT_TRUE(machine.Pc().Video().CursorHidden());
  }
}

TEST_F(OutputRange, SectionIsTheWholePublicationWithoutSections) {
  Reader& r = Start(FixtureBuilder().NumberedLines(30).OutputRights(2).Build(), 12);
  for (const char* keys : {"S", "\r"}) {
    m.Keys(keys);
    AskOutputRange(r);
    EXPECT_EQ(RangeOf(r), (Range{1, 30, false})) << keys;
  }
}

TEST_F(OutputRange, MarkedTextIsTheBlockAndEnterTakesIt) {
  Reader& r = Start(Sectioned(), 5);
  viewer::ToggleMarking(r);  // the block is line 27 and follows the view
  r.nav.topLine = 10;
  viewer::UpdateBlock(r);
  for (const char* keys : {"M", "\r"}) {
    m.Keys(keys);
    AskOutputRange(r);
    EXPECT_EQ(RangeOf(r), (Range{27, 32, true})) << keys;
    EXPECT_FALSE(r.block.blockFollows);
  }
}

TEST_F(OutputRange, EscCancelsKeepsTheRangeAndStillFixesTheBlock) {
  Reader& r = Start(Sectioned(), 10);
  m.Key('S');
  AskOutputRange(r);
  viewer::ToggleMarking(r);
  ASSERT_TRUE(r.block.blockFollows);
  m.Key(27);
  AskOutputRange(r);
  EXPECT_EQ(r.core.lastPromptKey, 27);
  // Still the range of the S answer; the cancelled question wrote nothing over it.
  EXPECT_EQ(RangeOf(r), (Range{10, 19, false}));
  EXPECT_FALSE(r.block.blockFollows) << "a cancelled question fixes the block too";
  // The block no longer follows the view.
  r.nav.topLine = 15;
  viewer::UpdateBlock(r);
  EXPECT_EQ(r.block.blockEnd, 32);
}

TEST_F(OutputRange, MarkedWithoutABlockReportsAndCancels) {
  Reader& r = Start(Sectioned());
  m.Key('m');
  // The message waits for a key, and with none left the exception keeps it on the screen.
  EXPECT_THROW(AskOutputRange(r), pc::SimulatedMachine::OutOfKeys);
  EXPECT_EQ(Cols(m, 25, 1, 72),
            "  No text has been marked.  Press \"B\" to mark a block.  Press any key.  ");
  EXPECT_EQ(RowAttr(m, 25, 1, 72), r.colours.promptAttr);
}

TEST_F(OutputRange, BlockOnlyRightsAskNothing) {
  // With a block: its lines at once, no key read.
  {
    Reader& r = Start(Sectioned(3, 10), 1);
    viewer::ToggleMarking(r);
    r.nav.topLine = 3;
    viewer::UpdateBlock(r);
    AskOutputRange(r);
    EXPECT_EQ(RangeOf(r), (Range{23, 25, true}));
    EXPECT_EQ(r.core.lastPromptKey, 0);
  }
  // Without one: the message, one key, and the command is cancelled.
  pc::SimulatedMachine machine;
  std::vector<uint8_t> image = Sectioned(3, 10);
  Reader& r = StartReader(machine, image);
  const std::string status = machine.RowText(25);
  machine.Key('x');
  AskOutputRange(r);
  EXPECT_EQ(r.core.lastPromptKey, 27);
  EXPECT_EQ(machine.KeysLeft(), 0u);
  EXPECT_EQ(machine.RowText(25), status);
  EXPECT_FALSE(r.output.markedOutput);
}

}  // namespace
}  // namespace quire::testing
