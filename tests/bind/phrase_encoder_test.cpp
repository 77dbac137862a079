#include "bind/phrase_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bind_helpers.h"
#include "publication/phrase_dictionary.h"
#include "support/fixture_builder.h"

namespace quire::bind {
namespace {

namespace pub = quire::publication;
using testing::Cp;
using testing::Opened;

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// The stored line decoded by the reader, formatting bytes kept.
std::string DecodeStored(const std::vector<uint8_t>& stored, bool compressed) {
  quire::testing::FixtureBuilder builder;
  builder.Compression(compressed).Line(std::string(stored.begin(), stored.end()));
  Opened opened(builder.Build());
  return opened.Decode(1);
}

std::string Expanded(const std::string& s) {
  auto e = ExpandTabs(Bytes(s));
  return {e.begin(), e.end()};
}

// Fewest bytes by trying every parse (remembering the answer for each
// suffix): the yardstick, written apart from the encoder.
std::size_t BruteForce(const std::string& t, std::size_t at,
                       std::map<std::size_t, std::size_t>& memo) {
  if (at == t.size()) return 0;
  if (auto it = memo.find(at); it != memo.end()) return it->second;
  std::size_t best = 1 + BruteForce(t, at + 1, memo);
  for (int code = pub::kFirstPhraseCode; code <= pub::kLastPhraseCode; ++code) {
    auto p = pub::Phrase(static_cast<uint8_t>(code));
    if (t.compare(at, p.size(), p) == 0)
      best = std::min(best, 1 + BruteForce(t, at + p.size(), memo));
  }
  if (t.compare(at, 8, "        ") == 0) best = std::min(best, 1 + BruteForce(t, at + 8, memo));
  return memo[at] = best;
}
std::size_t BruteForce(const std::string& t) {
  std::map<std::size_t, std::size_t> memo;
  return BruteForce(t, 0, memo);
}

struct Crafted {
  std::string text;
  std::size_t greedy;
  std::size_t optimal;
};

// Lines where taking the longest phrase first loses: " in " swallows the
// blank that " with" needs; "here " leaves "after" to be spelt out.
const Crafted kCrafted[] = {
    {" in with", 4, 2},   // greedy " in ", w, "it", h; optimal " in", " with"
    {" the with", 4, 2},  // " the ", w, "it", h against " the", " with"
    {"hereafter", 6, 5},  // "here ", ... against "he"...
    {"are we", 4, 3},     // "are", " we" against "re ", ...
    {" ing rather", 7, 5}, {" rather rather", 10, 8}, {" there with", 5, 3},
};

TEST(PhraseEncoder, OptimalBeatsGreedyOnCraftedLines) {
  for (const Crafted& c : kCrafted) {
    SCOPED_TRACE("line \"" + c.text + "\"");
    auto optimal = EncodeTextLine(Bytes(c.text), true);
    auto greedy = EncodeTextLineGreedy(Bytes(c.text), true);
    EXPECT_EQ(greedy.size(), c.greedy);
    EXPECT_EQ(optimal.size(), c.optimal);
    EXPECT_EQ(optimal.size(), BruteForce(c.text));
    EXPECT_EQ(DecodeStored(optimal, true), c.text);
    EXPECT_EQ(DecodeStored(greedy, true), c.text);
  }
}

TEST(PhraseEncoder, StoredFormsOfSpecialLines) {
  struct Case {
    const char* what;
    std::string text;
    std::string stored;
  };
  const Case cases[] = {
      {"phrases", " the you", Cp({151, 159})},
      {"literal 130 needs the marker", Cp({'a', 130, 'b'}), Cp({1, 'a', 130, 'b'})},
      {"a leading 1 needs the marker", Cp({1, 'x'}), Cp({1, 1, 'x'})},
      {"a lone 1", Cp({1}), Cp({1, 1})},
      {"eight blanks are a tab", "a        b", Cp({'a', 9, 'b'})},
      {"a tab as written", "a\tb", Cp({'a', 9, 'b'})},
      {"255 is itself", Cp({255, 'x'}), Cp({255, 'x'})},
      {"formatting bytes stay", Cp({6, 'H', 'i', 5}), Cp({6, 'H', 'i', 5})},
      {"phrase between formatting", Cp({16, ' ', 't', 'h', 'e', ' ', 17}), Cp({16, 132, 17})},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto stored = EncodeTextLine(Bytes(c.text), true);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), c.stored);
    EXPECT_EQ(DecodeStored(stored, true), Expanded(c.text));
  }
}

TEST(PhraseEncoder, MarkerWhenShorterThanPhrases) {
  // With a byte 127-254 anywhere the line cannot hold phrases; the marker
  // line must still be the shortest spelling, a tab included.
  std::string text = Cp({0x82}) + "                the end";
  auto stored = EncodeTextLine(Bytes(text), true);
  EXPECT_EQ(stored.front(), 1);
  EXPECT_EQ(stored.size(), 1u + 1 + 2 + 7);  // marker, the byte, two tabs, "the end"
  EXPECT_EQ(DecodeStored(stored, true), text);
}

TEST(PhraseEncoder, UncompressedPublicationStoresTextAsWritten) {
  for (std::string text : {std::string(" the you"), Cp({1, 'x'}), Cp({0x82, 'a'}),
                           std::string("a        b"), std::string("a\tb")}) {
    auto stored = EncodeTextLine(Bytes(text), false);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), text);
    EXPECT_EQ(DecodeStored(stored, false), Expanded(text));
  }
}

// Random lines over words that share many phrases, blanks, formatting
// bytes and the odd high byte: the parse is never longer than greedy, equals
// the exhaustive minimum on short lines, and always decodes back.
TEST(PhraseEncoder, RandomLinesDecodeBackAndAreMinimal) {
  const std::vector<std::string> pieces = {
      "the", " ",   "there", "in",    "with", "here",  "after", "ing",    "tion",   "  ", ".  ",
      "you", "are", "we",    "other", ",",    Cp({6}), Cp({5}), Cp({16}), Cp({17}), "\t", "X"};
  std::mt19937 random(20261222);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int n = 1 + static_cast<int>(random() % (round < 1500 ? 5 : 30));
    for (int k = 0; k < n; ++k) text += pieces[random() % pieces.size()];
    if (round % 50 == 0) text += Cp({0x9A});
    if (Expanded(text).size() > 255) continue;
    SCOPED_TRACE("round " + std::to_string(round));
    auto optimal = EncodeTextLine(Bytes(text), true);
    auto greedy = EncodeTextLineGreedy(Bytes(text), true);
    ASSERT_LE(optimal.size(), greedy.size());
    ASSERT_EQ(DecodeStored(optimal, true), Expanded(text));
    if (round < 1500 && round % 50 != 0) {
      ASSERT_EQ(optimal.size(), BruteForce(Expanded(text)));
    }
  }
}

}  // namespace
}  // namespace quire::bind
