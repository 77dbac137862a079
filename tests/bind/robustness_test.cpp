// Outside input of any shape: the parser, the art import and the binder
// never read beyond what they were given, and whatever binds is a sound
// image whose lines decode back (the binder's own round trip).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bind/ansi_import.h"
#include "bind_helpers.h"
#include "publication/image.h"

namespace quire::bind {
namespace {

// Pieces that steer random sources into every directive and markup path.
const char* kPieces[] = {"@title ",
                         "@section ",
                         "@drawing\n",
                         "@colour-drawing\n",
                         "@end\n",
                         "@key x red/blue\n",
                         "@menu-screen\n",
                         "@margin 3\n",
                         "@info ",
                         "@header ",
                         "@compression off\n",
                         "{b}",
                         "{/b}",
                         "{i}",
                         "{u}",
                         "{#",
                         "}",
                         "{{",
                         "{tab}",
                         "{page}",
                         "{ff}",
                         "|",
                         ":",
                         "xx",
                         "\n",
                         "\t",
                         "[X",
                         "-C-",
                         "]",
                         "@@",
                         "\xE2\x95\x90",
                         "\xC3\xA9",
                         "\xE2\x80\x94",
                         "\xFF",
                         "\r\n",
                         " the ",
                         "@#",
                         "{#27}",
                         "{#0}",
                         "\xE2\x86\x90"};

TEST(Robustness, RandomSourcesBindOrFailCleanly) {
  // The fixed seed gives the same 3000 sources on each run, so a failure comes back when the test
  // is repeated.
  std::mt19937 random(7);
  int bound = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string source;
    int pieces = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) source += kPieces[random() % std::size(kPieces)];
    // Rounds 0, 7, 14 and so on overwrite one byte with an arbitrary value, which can give broken
    // UTF-8 and control bytes that no piece holds. At least one piece is drawn and none is empty,
    // so the modulo never has a zero divisor.
    if (round % 7 == 0) source[random() % source.size()] = static_cast<char>(random());
    auto out = testing::BindText(source);
    if (out.bound) {
      ++bound;
      EXPECT_EQ(publication::ValidateImage(out.bound->image), std::nullopt) << source;
      EXPECT_TRUE(out.messages.empty());
    } else {
      // A refused source must say why. In the loop below, rfind from position 0 can match at index
      // 0 alone, so it tests that each message starts with the file name.
      ASSERT_FALSE(out.messages.empty()) << source;
      for (const auto& m : out.messages) EXPECT_EQ(m.rfind("t.qsrc:", 0), 0u) << m;
    }
  }
  EXPECT_GT(bound, 100);  // the pieces do make publications, not only faults
}

TEST(Robustness, RandomArtImports) {
  std::mt19937 random(11);
  // Escape sequences are cut into fragments that chance joins well or badly: ESC [, then 99999,
  // then C asks for a cursor move far past the last column.
  const std::string pieces[] = {"\x1b[", "1;", "31", "m",  "C",  "A",    "D", "H", "J", "K",   ";",
                                "99999", "\r", "\n", "\t", "\b", "\xDB", "x", "s", "u", "\x1a"};
  for (int round = 0; round < 2000; ++round) {
    std::string art;
    // The count runs from 0 to 59, so empty art is imported as well.
    int n = static_cast<int>(random() % 60);
    for (int i = 0; i < n; ++i) art += pieces[random() % std::size(pieces)];
    auto rows = ImportAnsi(std::vector<uint8_t>(art.begin(), art.end()));
    // However far the cursor was sent, a row may not grow past the column limit. The number of
    // rows is not checked here.
    for (const auto& row : rows) ASSERT_LE(row.size(), static_cast<std::size_t>(kAnsiColumns));
  }
}

}  // namespace
}  // namespace quire::bind
