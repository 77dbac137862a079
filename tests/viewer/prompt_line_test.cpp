#include "viewer/prompt_line.h"

#include <gtest/gtest.h>

#include "support/fixture_builder.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

std::vector<uint8_t> Lines() {
  return FixtureBuilder().Title("Book").NumberedLines(40).Build();
}

// The prompt is shown after one blank in the prompt colour, Enter accepts the
// edited text, Esc hands the initial text back, and the status row returns.
TEST(PromptLine, AcceptsOrCancelsAndGivesTheStatusRowBack) {
  struct Case {
    std::vector<uint8_t> keys;
    std::string result;
    uint8_t lastKey;
  } cases[] = {
      {{'a', 'b', 13}, "ab", 13},  // a first typed character replaces the initial text,
      {{'a', 'b', 27}, "old", 27},
  };
  for (const Case& c : cases) {
    pc::SimulatedMachine m;
    Reader& r = StartReader(m, Lines());
    const std::string status = m.RowText(25);
    for (uint8_t k : c.keys) m.Key(k);
    String255 result;
    viewer::PromptLine(r, result, String255("Text to find: "), String255("old"));
    EXPECT_EQ(std::string(result.view()), c.result);
    EXPECT_EQ(r.core.lastPromptKey, c.lastKey);
    EXPECT_EQ(m.RowText(25), status);
    EXPECT_EQ(m.Pc().Con().Attr(), r.colours.textColour);
    EXPECT_TRUE(m.Pc().Video().CursorHidden());
  }
}

TEST(PromptLine, ShowsTheBlankPrefixedPromptInPromptColourWhileEditing) {
  pc::SimulatedMachine m;
  Reader& r = StartReader(m, Lines());
  m.Key('x');
  String255 result;
  EXPECT_THROW(viewer::PromptLine(r, result, String255("Text to find: "), String255("")),
               pc::SimulatedMachine::OutOfKeys);
  EXPECT_EQ(Cols(m, 25, 1, 16), " Text to find: x");
  EXPECT_EQ(m.AttrAt(2, 25), r.colours.promptAttr);
}

}  // namespace
}  // namespace quire::testing
