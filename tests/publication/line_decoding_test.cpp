/*
 * Checks how stored lines become text, from whole lines down to single run elements. Builder lines
 * go through a small holder that owns the image and points a publication at it; decoding then
 * looks up the line's start in the LineTable, reads up to the 13 and records in the publication
 * whether it was a run line. NextRun is tested directly on hand-made blocks, because its position
 * and byte count do not show in decoded text. Several cases hold malformed lines, which must end
 * at the line end or the block's end.
 */
#include "publication/line_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publication/layout.h"
#include "publication/phrase_dictionary.h"
#include "support/fixture_builder.h"

namespace quire::publication {
namespace {

using quire::testing::Bytes;
using quire::testing::FixtureBuilder;

// A publication over an image that the test keeps alive.
struct Opened {
  // The text block of pub points into this buffer, so a later write to image shows in the next
  // Decode. Do not resize the vector or copy the object while pub is in use.
  std::vector<uint8_t> image;
  Publication pub;

  // The initializer builds the image before the body runs, so data() already belongs to the buffer
  // that stays.
  explicit Opened(const FixtureBuilder& builder) : image(builder.Build()) {
    pub.record = PublicationRecord(image.data());
    pub.text = TextBlock(image.data() + kRecordSize);
  }
  std::string Decode(uint16_t line, bool keepControls) {
    // The old content reveals a DecodeLine that returns without emptying s, which the cases
    // expecting "" depend on.
    String255 s("stale");
    DecodeLine(pub, line, s, keepControls);
    return std::string(s.view());
  }
};

std::string Repeat(std::size_t n, char c) {
  return std::string(n, c);
}

// One stored line and what it must decode to. The stored bytes leave out the closing 13, which the
// builder's Line adds, and runLine is the kind expected in the publication afterwards.
struct DecodeCase {
  const char* name;
  bool compressed;
  std::string stored;
  bool keepControls;
  std::string expected;
  bool runLine;
};

// In a compressed publication a leading 1 is dropped and turns phrase expansion off for that line.
// What follows is then plain text, even if it begins with 27 or 0, which would otherwise make a
// run line.
std::vector<DecodeCase> DecodeCases() {
  const std::string blanks8(8, ' ');
  // A run line begins with 0, followed by pairs of character and count, or with 27, where an
  // attribute precedes each pair. Bytes({27, 30, 196, 5}) thus shows character 196 five times.
  // Within a run, 0, 0 and a digit from '1' to '5' stand for 9, 10, 13, 26 or 27; a bare 13 could
  // not be stored because it ends the line.
  return {
      {"tab is eight blanks", false, "a\tb", false, "a" + blanks8 + "b", false},
      {"tab ignores the column", false, "abc\td", false, "abc" + blanks8 + "d", false},
      {"tab kept as blanks with controls", false, "\t", true, blanks8, false},
      {"phrases expand", true, Bytes({132, 154}), false, " the  is ", false},
      {"phrase code range low end", true, Bytes({127, 126}), false, " will " + Bytes({126}), false},
      {"phrase code range high end", true, Bytes({254, 255}), false, "us" + Bytes({255}), false},
      {"phrases expand with controls kept", true, Bytes({153}), true, "    ", false},
      {"uncompressed publication keeps codes", false, Bytes({132, 154}), false, Bytes({132, 154}),
       false},
      {"marker makes a line uncompressed", true, Bytes({1, 132}), false, Bytes({132}), false},
      {"marker is not part of the text", true, Bytes({1, 'x'}), false, "x", false},
      {"a leading 1 is text when uncompressed", false, Bytes({1, 'x'}), false, Bytes({1, 'x'}),
       false},
      {"a later 1 is text", true, Bytes({'x', 1, 132}), false, "x" + Bytes({1}) + " the ", false},
      {"marker followed by 27 stays a text line", true, Bytes({1, 27, 'a', 3}), true,
       Bytes({27, 'a', 3}), false},
      {"marker followed by 0 stays a text line", true, Bytes({1, 0, 'a'}), false, Bytes({0, 'a'}),
       false},
      {"formatting dropped", false, Bytes({6, 'H', 'i', 5}), false, "Hi", false},
      {"formatting kept", false, Bytes({6, 'H', 'i', 5}), true, Bytes({6, 'H', 'i', 5}), false},
      {"all six formatting bytes dropped", false, Bytes({3, 4, 5, 6, 16, 17, 'a'}), false, "a",
       false},
      {"other control codes stay", false, Bytes({2, 7, 12, 15, 18, 31, 'a'}), false,
       Bytes({2, 7, 12, 15, 18, 31, 'a'}), false},
      {"prefixes stay", false, "-C-[Xa]b", false, "-C-[Xa]b", false},
      {"page break character stays", false, Bytes({'a', 0xFF, 'b'}), false, Bytes({'a', 0xFF, 'b'}),
       false},
      {"run line drops the attribute", false, Bytes({27, 30, 196, 5}), false,
       Repeat(5, static_cast<char>(196)), true},
      {"run line without attributes", false, Bytes({0, 'x', 2, '-', 3}), false, "xx---", true},
      {"control characters show as blanks", false, Bytes({0, 1, 3}), false, "   ", true},
      {"31 is a blank, 32 and above themselves", false, Bytes({0, 31, 2, '!', 1, 127, 1}), false,
       "  !" + Bytes({127}), true},
      {"escaped attribute 13", false, Bytes({27, 0, 0, '3', 219, 2}), false,
       Repeat(2, static_cast<char>(219)), true},
      {"escape counts 9 10 13 26 27", false,
       Bytes({0, 'a', 0, 0, '1', 'b', 0, 0, '2', 'c', 0, 0, '3', 'd', 0, 0, '4', 'e', 0, 0, '5'}),
       false,
       Repeat(9, 'a') + Repeat(10, 'b') + Repeat(13, 'c') + Repeat(26, 'd') + Repeat(27, 'e'),
       true},
      {"unknown escape digit is 0", false, Bytes({0, 'a', 0, 0, '9', 'b', 1}), false, "b", true},
      {"escaped character is a control code", false, Bytes({0, 0, 0, '5', 2}), false, "  ", true},
      {"single 0 is the value 0", false, Bytes({27, 7, 0, 5}), false, "     ", true},
      {"count 0 shows nothing", false, Bytes({0, 'a', 0, 'b', 1}), false, "b", true},
      {"element cut short ends the line", false, Bytes({0, 'a', 2, 'b'}), false, "aa", true},
      {"escape cut short ends the line", false, Bytes({0, 'a', 2, 'b', 0, 0}), false, "aa", true},
      {"cut attribute line", false, Bytes({27, 30, 'a'}), false, "", true},
      {"empty run line", false, Bytes({27}), false, "", true},
      {"empty text line", false, "", false, "", false},
      {"empty marked line", true, Bytes({1}), false, "", false},
  };
}

TEST(DecodeLine, Forms) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    // The tested line stands between two others, so a decoder that starts at the wrong entry or
    // runs past the 13 picks up text from a neighbour.
    Opened o(FixtureBuilder().Compression(c.compressed).Line("first").Line(c.stored).Line("last"));
    EXPECT_EQ(o.Decode(2, c.keepControls), c.expected);
    EXPECT_EQ(o.pub.kind.isRunLine, c.runLine);
    if (c.runLine) {
      // The kind of a run line is its first stored byte, 0 or 27. Cases marked as run lines
      // therefore need at least one byte.
      EXPECT_EQ(o.pub.kind.runKind, static_cast<uint8_t>(c.stored[0]));
    }
  }
}

// Decoded text stops at 255 characters whatever form would carry it further.
TEST(DecodeLine, CutsAt255Characters) {
  struct Case {
    const char* name;
    bool compressed;
    std::string stored;
    std::string expected;
  } cases[] = {
      {"plain text", false, Repeat(300, 'a'), Repeat(255, 'a')},
      {"tab across the end", false, Repeat(250, 'a') + "\tz", Repeat(250, 'a') + Repeat(5, ' ')},
      {"phrase across the end", true, Repeat(252, 'a') + Bytes({127}) + "z",
       Repeat(252, 'a') + " wi"},
      {"runs across the end", false, Bytes({0, 'a', 200, 'b', 100}),
       Repeat(200, 'a') + Repeat(55, 'b')},
  };
  // The cut may fall inside an expansion: after 250 characters a tab still adds five of its eight
  // blanks, and after 252 the phrase " will " adds " wi". The "z" behind them is lost.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(FixtureBuilder().Compression(c.compressed).Line(c.stored));
    EXPECT_EQ(o.Decode(1, false), c.expected);
  }
}

TEST(DecodeLine, EveryPhraseCodeDecodesToItsEntry) {
  // Each code forms a line of its own in a compressed publication, which ties the decoder to the
  // table that Phrase reads.
  for (int code = kFirstPhraseCode; code <= kLastPhraseCode; ++code) {
    Opened o(FixtureBuilder().Compression(true).Line(Bytes({code})));
    EXPECT_EQ(o.Decode(1, false), std::string(Phrase(static_cast<uint8_t>(code)))) << code;
  }
}

TEST(DecodeLine, SpotChecksOfThePhraseTable) {
  EXPECT_EQ(Phrase(131), ", and ");
  EXPECT_EQ(Phrase(138), ".  Th");
  EXPECT_EQ(Phrase(153), "    ");
  EXPECT_EQ(Phrase(175), ".  ");
  EXPECT_EQ(Phrase(177), "   ");
  EXPECT_EQ(Phrase(212), "se ");
  EXPECT_EQ(Phrase(213), "s ");
  EXPECT_EQ(Phrase(237), "  ");
  for (int code = kFirstPhraseCode; code <= kLastPhraseCode; ++code) {
    std::size_t length = Phrase(static_cast<uint8_t>(code)).size();
    // Phrase lengths never rise with the code. Code 131 is the last of length 6, 150 of length 5,
    // 174 of length 4 and 212 of length 3; the rest have 2.
    std::size_t expected = code <= 131   ? 6
                           : code <= 150 ? 5
                           : code <= 174 ? 4
                           : code <= 212 ? 3
                                         : 2;
    EXPECT_EQ(length, expected) << code;
  }
}

TEST(DecodeLine, LinesAfterLineCountDecodeEmpty) {
  // The menu-screen line has LineTable entry 3, but LineCount is 2, so decoding treats it like any
  // number outside 1 to LineCount and gives an empty result.
  Opened o(FixtureBuilder().Line("one").Line(Bytes({27, 7, 'x', 1})).MenuScreenLine("menu"));
  EXPECT_EQ(o.Decode(2, false), "x");
  EXPECT_TRUE(o.pub.kind.isRunLine);
  EXPECT_EQ(o.Decode(3, true), "");  // the menu-screen line
  EXPECT_EQ(o.Decode(65535, true), "");
  EXPECT_EQ(o.Decode(0, true), "");
  // Nothing was examined, so the kind of the last line stays.
  EXPECT_TRUE(o.pub.kind.isRunLine);
}

TEST(DecodeLine, LineCountBelowTheStoredLines) {
  Opened o(FixtureBuilder().Line("one").Line("two").LineCountOverride(1));
  EXPECT_EQ(o.Decode(1, false), "one");
  EXPECT_EQ(o.Decode(2, false), "");
}

// The reader follows LineTable and never assumes that lines are adjacent.
TEST(DecodeLine, FollowsTheLineTable) {
  // The lines start at 0, 6 and 11, since "alpha" takes 6 bytes with its 13 and "beta" 5. Start 11
  // is therefore "gamma", and start 2 falls inside "alpha".
  Opened o(FixtureBuilder()
               .Line("alpha")
               .Line("beta")
               .Line("gamma")
               .SetWord(offset::kLineTable + 2, 11)   // line 2 -> "gamma"
               .SetWord(offset::kLineTable + 4, 2));  // line 3 -> "pha"
  EXPECT_EQ(o.Decode(2, false), "gamma");
  EXPECT_EQ(o.Decode(3, false), "pha");
}

TEST(DecodeLine, SetsAndClearsTheLineKind) {
  Opened o(FixtureBuilder().Line(Bytes({0, 'a', 1})).Line("text"));
  o.Decode(1, false);
  EXPECT_TRUE(o.pub.kind.isRunLine);
  EXPECT_EQ(o.pub.kind.runKind, kRunLineWithoutAttributes);
  o.Decode(2, false);
  EXPECT_FALSE(o.pub.kind.isRunLine);
  o.Decode(1, false);
  // A run line is decoded again first, so there is a kind to clear; after the text line isRunLine
  // was already false.
  ClearLineKind(o.pub);
  EXPECT_FALSE(o.pub.kind.isRunLine);
  EXPECT_EQ(o.pub.kind.runKind, 0);
}

// A line whose 13 is missing stops at the block's end instead of leaving it.
TEST(DecodeLine, NeverReadsBeyondTheTextBlock) {
  // The line starts at the third byte from the end, so the three letters written below fill the
  // block and leave no room for a 13.
  Opened o(FixtureBuilder().Line("x").SetWord(offset::kLineTable, kTextSize - 3));
  o.image[kRecordSize + kTextSize - 3] = 'a';
  o.image[kRecordSize + kTextSize - 2] = 'b';
  o.image[kRecordSize + kTextSize - 1] = 'c';
  EXPECT_EQ(o.Decode(1, false), "abc");
  o.image[kRecordSize + kTextSize - 3] = 0;  // now a run line: 0, 'b', 'c' (count 99)
  // Character 'b' and count 'c', which is 99, form one complete element. The next read is past the
  // block and counts as a line end, so decoding stops there.
  EXPECT_EQ(o.Decode(1, false), Repeat(99, 'b'));
}

// One element and the result expected from NextRun, in the order attribute, character, count and
// stored size in bytes. Kind 27 means that the element carries its own attribute; with 0 the
// caller's is returned.
struct RunCase {
  std::string bytes;  // the element, then the line end is appended
  uint8_t kind;
  RunElement expected;
};

TEST(NextRun, ElementsOfTwoToNineBytes) {
  const uint8_t kText = 0x1E;  // the attribute of lines without attributes
  // A part takes one byte, or three when escaped, which gives 2 to 6 bytes without an attribute
  // and 3 to 9 with one. In {0, 0, '3', 4} the escape yields character 13 and the count is 4, four
  // bytes in all.
  RunCase cases[] = {
      {Bytes({'a', 4}), 0, {kText, 'a', 4, 2}},
      {Bytes({0, 0, '3', 4}), 0, {kText, 13, 4, 4}},
      {Bytes({'a', 0, 0, '2'}), 0, {kText, 'a', 10, 4}},
      {Bytes({0, 0, '1', 0, 0, '4'}), 0, {kText, 9, 26, 6}},
      {Bytes({0x4F, 'a', 4}), 27, {0x4F, 'a', 4, 3}},
      {Bytes({0, 0, '5', 'a', 4}), 27, {27, 'a', 4, 5}},
      {Bytes({7, 0, 0, '3', 0, 0, '5'}), 27, {7, 13, 27, 7}},
      {Bytes({0, 0, '1', 0, 0, '2', 0, 0, '3'}), 27, {9, 10, 13, 9}},
      {Bytes({7, 0, 5}), 27, {7, 0, 5, 3}},  // a lone 0 is the value 0
      {Bytes({0, 'a', 5}), 27, {0, 'a', 5, 3}},
      {Bytes({0, 0, 'x', 'a', 5}), 27, {0, 'a', 5, 5}},  // an unknown escape is 0
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.bytes.begin(), c.bytes.end())));
    std::vector<uint8_t> block(kTextSize, 0);
    // The element begins at 1 behind an unrelated byte, so reading from the start of the block
    // instead of from p is noticed.
    block[0] = 'q';
    std::copy(c.bytes.begin(), c.bytes.end(), block.begin() + 1);
    block[1 + c.bytes.size()] = kLineEnd;
    TextBlock text(block.data());
    uint32_t p = 1;
    RunElement e = NextRun(text, p, c.kind, kText);
    EXPECT_EQ(e.attribute, c.expected.attribute);
    EXPECT_EQ(e.character, c.expected.character);
    EXPECT_EQ(e.count, c.expected.count);
    EXPECT_EQ(e.bytes, c.expected.bytes);
    EXPECT_EQ(p, 1 + c.expected.bytes);
    // The position must land exactly on the next unread byte, since the following call continues
    // from it.
    EXPECT_EQ(text.At(p), kLineEnd);
  }
}

TEST(NextRun, AtTheLineEndReadsNothing) {
  std::vector<uint8_t> block(kTextSize, 0);
  block[5] = kLineEnd;
  TextBlock text(block.data());
  uint32_t p = 5;
  RunElement e = NextRun(text, p, kRunLineWithAttributes, 7);
  // A stored count of 0 gives the same count, and decoding goes on after it. What sets the line
  // end apart here is that no bytes were used and p did not move.
  EXPECT_EQ(e.count, 0);
  EXPECT_EQ(e.bytes, 0);
  EXPECT_EQ(p, 5u);
}

// An element cut short by the line end yields nothing and stops on the 13.
TEST(NextRun, ElementCutShortStopsOnTheLineEnd) {
  struct Case {
    std::string bytes;
    uint8_t kind;
  } cases[] = {{Bytes({'a'}), 0},
               {Bytes({'a', 0, 0}), 0},
               {Bytes({7, 'a'}), 27},
               {Bytes({0, 0}), 27},
               {Bytes({7, 0, 0, '3', 0, 0}), 27}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    std::vector<uint8_t> block(kTextSize, 0);
    std::copy(c.bytes.begin(), c.bytes.end(), block.begin());
    block[c.bytes.size()] = kLineEnd;
    TextBlock text(block.data());
    uint32_t p = 0;
    RunElement e = NextRun(text, p, c.kind, 7);
    EXPECT_EQ(e.count, 0);
    // The bytes of the broken element are consumed and counted, but the 13 is not, so a further
    // call finds the line end again.
    EXPECT_EQ(p, c.bytes.size());
    EXPECT_EQ(e.bytes, c.bytes.size());
  }
}

// The text must begin with "[X" exactly, or the width is 0. The closing "]" is looked for from the
// fourth character on and is included, so "[Xprog]text" gives 7. The bracket in "[X]abc" is the
// third character and is passed over, which gives the length plus one, 7. Even the two characters
// of "[X" give 4, where the search begins.
TEST(HiddenPrefixWidth, MeasuresTheProgramPrefix) {
  struct Case {
    std::string s;
    uint16_t width;
  } cases[] = {
      {"[Xprog]text", 7}, {"[X]abc", 7}, {"X[X]", 0},   {"[X]]", 4}, {"[X]", 4},
      {"[X", 4},          {"[Xa]", 4},   {"[x]ab]", 0}, {"", 0},     {"[", 0},
      {"[X:edit]]", 8},   {" [Xa]", 0},  {"[Xabc", 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HiddenPrefixWidth(String255(c.s)), c.width) << '"' << c.s << '"';
  }
  // A full line without "]" measures one beyond its 255 characters.
  EXPECT_EQ(HiddenPrefixWidth(String255("[X" + Repeat(253, 'a'))), 256);
}

}  // namespace
}  // namespace quire::publication
