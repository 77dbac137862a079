/*
 * Checks which colours the reader ends up with and that the screen shows them. A scheme number
 * comes from the publication, from a command line parameter that overrides it for the session, or
 * from Alt-C, which steps the publication's number on and redraws. The tests follow that number to
 * the reader's colour fields, and some go on to the attributes of the screen cells. Monochrome
 * screens and the block colour have rules of their own, tested at the end.
 */
#include "viewer/colour_schemes.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/fixture_builder.h"
#include "viewer/block_marking.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

// Compared with the whole console transcript, so a refusal must print this and nothing more.
const char kRefusal[] = "\r\nValid colours 0..18\r\n";

// The five custom colours all differ, so a mix-up of roles shows. The first text line puts a bold
// b, an italic i and an underlined u in the first three cells of row 2. Its literal is split
// because "\x06b" would be read as one hex escape.
std::vector<uint8_t> Book(uint8_t scheme) {
  return FixtureBuilder()
      .DefaultScheme(scheme)
      .CustomColours(0x4E, 0x2B, 0x2C, 0x2D, 0x2E)
      .Line(
          "\x06"
          "b\x05\x10"
          "i\x11\x03u\x04")
      .NumberedLines(40)
      .Build();
}

// The expected colours are ints so that -1, which no attribute byte can equal, can stand for a
// refusal.
struct ParameterCase {
  std::vector<std::string> params;
  int text;  // TextColour, or -1: refused
  int bar;
};

// Blanks are accepted before a number but not after it, and "$" starts a hex number, so "$12" is
// 18, the last scheme, and "$13" is 19 and refused. An empty parameter is refused, while no
// parameter at all gives the publication's scheme.
TEST(ColourSchemes, CommandLineParameter) {
  const ParameterCase cases[] = {
      {{"7"}, 0x0E, 0x1F},
      {{"$A"}, 0x1F, 0x90},
      {{"$a"}, 0x1F, 0x90},
      {{"0000012"}, 0x2B, 0x4E},  // read as its first six: scheme 1, the custom colours
      {{" 5"}, 0x0F, 0x4F},
      {{"+3"}, 0x07, 0x80},
      {{"-0"}, 0x07, 0x70},
      {{"$12"}, 0xF0, 0x70},
      {{"18"}, 0xF0, 0x70},
      {{"0"}, 0x07, 0x70},
      {{}, 0x1F, 0x70},
      {{"7", "3"}, 0x1F, 0x70},  // none or two: the default, 11
      {{"19"}, -1, 0},
      {{"-1"}, -1, 0},
      {{"abc"}, -1, 0},
      {{"$13"}, -1, 0},
      {{"5 "}, -1, 0},
      {{""}, -1, 0},
      {{"+"}, -1, 0},
      {{"$"}, -1, 0},
      {{"1.5"}, -1, 0},
      {{"0x5"}, -1, 0},
  };
  for (const ParameterCase& c : cases) {
    std::string name = c.params.empty() ? "(none)" : "\"" + c.params[0] + "\"";
    pc::SimulatedMachine m;
    m.Pc().SetParams(c.params);
    // Ends the reader when the parameter is accepted. A refused start never reads it, so one key
    // must be left over.
    m.Key('Q');
    Outcome out = RunScript(m, Book(11));
    ASSERT_TRUE(out.ended) << name;
    // A refusal also exits with 0, so only the transcript and the unread key tell the two outcomes
    // apart.
    EXPECT_EQ(out.exitCode, 0) << name;
    if (c.text < 0) {
      EXPECT_EQ(m.ConsoleTranscript(), kRefusal) << name;
      // Refused before the screen was drawn, after the video set-up.
      EXPECT_TRUE(m.Pc().Video().CursorHidden()) << name;
      EXPECT_FALSE(m.Pc().Video().State().blink) << name;
      EXPECT_EQ(m.KeysLeft(), 1u) << name;
      continue;
    }
    EXPECT_EQ(m.ConsoleTranscript(), "") << name;
    Reader& r = app::ReaderOf(m);
    EXPECT_EQ(r.colours.textColour, c.text) << name;
    EXPECT_EQ(r.colours.barColour, c.bar) << name;
    // The parameter changes the colours in use but not the number in the publication's record.
    EXPECT_EQ(r.record().DefaultScheme(), 11) << name << ": never stored";
  }
}

// The sign comes before the "$", so "-$10" is -16. The function has no range of its own: -12 and
// 999999 are returned as they are, and only text that is not wholly a number gives no value.
TEST(ColourSchemes, ReadIntegerAsTheRuntimeDoes) {
  EXPECT_EQ(viewer::ReadInteger("  -12"), -12);
  EXPECT_EQ(viewer::ReadInteger("$fF"), 255);
  EXPECT_EQ(viewer::ReadInteger("-$10"), -16);
  EXPECT_EQ(viewer::ReadInteger("999999"), 999999);
  EXPECT_FALSE(viewer::ReadInteger("   "));
  EXPECT_FALSE(viewer::ReadInteger("1 2"));
  EXPECT_FALSE(viewer::ReadInteger("$G"));
  EXPECT_FALSE(viewer::ReadInteger("12a"));
}

TEST(ColourSchemes, AltCStepsThroughTheSchemes) {
  // Besides the wrap from 18 to 0, the steps land on 1, which takes the custom colours, and on 4
  // and 7, the two whose prompt colour differs.
  const std::pair<uint8_t, uint8_t> steps[] = {{17, 18}, {18, 0}, {0, 1}, {3, 4}, {6, 7}, {9, 10}};
  for (auto [from, to] : steps) {
    pc::SimulatedMachine m;
    Reader& r = StartReader(m, Book(from));
    viewer::NextColourScheme(r);
    EXPECT_EQ(r.record().DefaultScheme(), to) << int(from);
    // The expected colours come from the reader's own table, so this test proves the step and the
    // redraw. The table's values are checked in TableRows.
    viewer::ColourScheme expected = viewer::SchemeColours(r, to, true);
    EXPECT_EQ(r.colours.textColour, expected.text) << int(from);
    EXPECT_EQ(r.colours.promptAttr, (to == 4 || to == 7) ? 0x0F : 0x1F) << int(from);
    // Both frame rows and the text window are drawn again in the new scheme.
    EXPECT_EQ(RowAttr(m, 1, 1, 80), expected.bar) << int(from);
    EXPECT_EQ(RowAttr(m, 25, 1, 80), expected.bar) << int(from);
    EXPECT_EQ(RowAttr(m, 10, 1, 80), expected.text) << int(from);
    // The bold b of the book's first line, in the first column of the first text row.
    EXPECT_EQ(m.AttrAt(1, 2), expected.bold) << int(from);
  }
}

TEST(ColourSchemes, TableRows) {
  pc::SimulatedMachine m;
  Reader& r = StartReader(m, Book(0));
  // Each row lists text, bold, italic, underline and bar. Scheme 1 must return what the book set
  // as custom colours, and a number past the end, such as 200, gets the colours of 18.
  const std::pair<uint8_t, viewer::ColourScheme> rows[] = {
      {0, {0x07, 0x0E, 0x0A, 0x0F, 0x70}},  {1, {0x2B, 0x2C, 0x2D, 0x2E, 0x4E}},
      {4, {0x07, 0x0F, 0x0E, 0x03, 0x1E}},  {13, {0x1E, 0x1F, 0x1B, 0x17, 0x70}},
      {18, {0xF0, 0xF1, 0xF4, 0xF2, 0x70}}, {200, {0xF0, 0xF1, 0xF4, 0xF2, 0x70}},
  };
  // The int casts make a failure print the scheme as a number, since a uint8_t would be streamed
  // as a character.
  for (const auto& [n, s] : rows) {
    viewer::SetColourScheme(r, n);
    EXPECT_EQ(r.colours.textColour, s.text) << int(n);
    EXPECT_EQ(r.colours.boldColour, s.bold) << int(n);
    EXPECT_EQ(r.colours.italicColour, s.italic) << int(n);
    EXPECT_EQ(r.colours.underlineColour, s.underline) << int(n);
    EXPECT_EQ(r.colours.barColour, s.bar) << int(n);
  }
}

// The session runs in scheme 9 on a book that stores 5. Alt-C steps from the stored number, so it
// gives 6 and not 10.
TEST(ColourSchemes, CommandLineSchemeIsNotWhereAltCContinues) {
  pc::SimulatedMachine m;
  m.Pc().SetParams({"9"});
  m.ExtendedKey(0x2E);
  ASSERT_FALSE(RunScript(m, Book(5)).ended);
  EXPECT_EQ(app::ReaderOf(m).colours.textColour, 0x02);  // scheme 6
}

TEST(ColourSchemes, MonochromeScreen) {
  pc::SimulatedMachine m(Mono());
  m.ExtendedKey(0x2E);  // Alt-C does nothing here
  ASSERT_FALSE(RunScript(m, Book(5)).ended);
  Reader& r = app::ReaderOf(m);
  EXPECT_EQ(r.record().DefaultScheme(), 5);
  EXPECT_EQ(r.colours.textColour, 0x07);            // scheme 0, whatever the publication says
  // Each cell takes two hex digits in RowAttrs, so six characters cover the b, i and u cells.
  EXPECT_EQ(m.RowAttrs(2).substr(0, 6), "0E0E0E");  // bold, italic, underline alike
  EXPECT_EQ(r.colours.promptAttr, 0x0F);
  EXPECT_EQ(r.search.highlightAttr, 0x70);
  EXPECT_EQ(r.screen.adapterClass, 1);
}

// A parameter wins over the fixed scheme of a monochrome screen: 7 gives the same text colour as
// on a colour screen.
TEST(ColourSchemes, MonochromeScreenTakesANamedScheme) {
  pc::SimulatedMachine m(Mono());
  m.Pc().SetParams({"7"});
  StartReader(m, Book(5));
  EXPECT_EQ(app::ReaderOf(m).colours.textColour, 0x0E);
}

TEST(ColourSchemes, BlockColourStandsOutFromTheTextOnce) {
  pc::SimulatedMachine m;
  Reader& r = StartReader(m, FixtureBuilder()
                                 .DefaultScheme(1)
                                 .CustomColours(0x70, 0x71, 0x7E, 0x7A, 0x7F)
                                 .NumberedLines(40)
                                 .Build());
  // The custom text 0x71 has background 7, the same as the usual block colour 0x70, so 0x07 is
  // chosen instead.
  EXPECT_EQ(r.colours.blockColour, 0x07);
  viewer::NextColourScheme(r);  // scheme 2: black background, but the choice stands
  viewer::ToggleMarking(r);
  EXPECT_EQ(r.colours.textColour, 0x07);
  EXPECT_EQ(r.colours.blockColour, 0x07);
  EXPECT_EQ(RowAttr(m, 24, 1, 80), 0x07);

  // The text of scheme 11 is 0x1F, with a different background, so the usual 0x70 is kept.
  pc::SimulatedMachine m2;
  EXPECT_EQ(StartReader(m2, Book(11)).colours.blockColour, 0x70);
}

}  // namespace
}  // namespace quire::testing
