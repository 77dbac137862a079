// Drawing rows: the run-length form the binder writes, read back with the
// reader's own NextRun, and the import of ANSI art into such rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/ansi_import.h"
#include "bind/run_encoder.h"
#include "bind_helpers.h"
#include "support/fixture_builder.h"

namespace quire::bind {
namespace {

namespace pub = quire::publication;
using testing::Cp;

// The cells that the reader's element reader gives for a stored line.
std::vector<Cell> ReadBack(const std::vector<uint8_t>& stored) {
  quire::testing::FixtureBuilder builder;
  builder.Line(std::string(stored.begin(), stored.end()));
  testing::Opened opened(builder.Build());
  uint32_t at = opened.pub.record.LineTable(1);
  uint8_t kind = opened.pub.text.At(at++);
  std::vector<Cell> cells;
  // NextRun moves at past the element it reads, until at stands on the line end byte. The 0x07
  // becomes the attribute of cells in a plain row, which stores none.
  while (opened.pub.text.At(at) != pub::kLineEnd) {
    pub::RunElement e = pub::NextRun(opened.pub.text, at, kind, 0x07);
    EXPECT_GT(e.count, 0) << "an element cut short at byte " << at;
    if (e.count == 0) break;
    cells.insert(cells.end(), e.count, Cell{e.attribute, e.character});
  }
  return cells;
}

// The repeat applies to each pair in turn, so runs of different lengths need separate calls.
std::vector<Cell> Row(std::initializer_list<std::pair<int, int>> attributeAndCharacter,
                      std::size_t repeat = 1) {
  std::vector<Cell> cells;
  for (auto [a, c] : attributeAndCharacter)
    cells.insert(cells.end(), repeat, Cell{static_cast<uint8_t>(a), static_cast<uint8_t>(c)});
  return cells;
}

TEST(RunEncoder, EscapedValuesAndZerosReadBack) {
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    std::string stored;  // expected bytes, kind byte first
  };
  // An element is attribute, character, count. The values 0, 9, 10, 13, 26 and 27 can be written
  // as 0, 0 and a digit from '0' to '5', so nine cells of 13, 219 end in 0, 0, '1'. A 0 is escaped
  // only when the next stored byte is also 0; otherwise it stays a single byte.
  const Case cases[] = {
      {"plain values", Row({{0x1F, 196}}, 5), Cp({27, 0x1F, 196, 5})},
      {"attribute 13 and count 9", Row({{13, 219}}, 9), Cp({27, 0, 0, '3', 219, 0, 0, '1'})},
      {"character 10, 26 and 27", Row({{7, 10}, {7, 26}, {7, 27}}),
       Cp({27, 7, 0, 0, '2', 1, 7, 0, 0, '4', 1, 7, 0, 0, '5', 1})},
      {"count 13 and 27",
       [] {
         auto r = Row({{7, 'a'}}, 13);
         auto s = Row({{7, 'b'}}, 27);
         r.insert(r.end(), s.begin(), s.end());
         return r;
       }(),
       Cp({27, 7, 'a', 0, 0, '3', 7, 'b', 0, 0, '5'})},
      {"a 0 before a plain byte is one byte", Row({{0, 'x'}}, 2), Cp({27, 0, 'x', 2})},
      {"a 0 before a 0 is escaped", Row({{0, 0}}, 3), Cp({27, 0, 0, '0', 0, 3})},
      {"a 0 before an escape is escaped", Row({{0, 9}}, 1), Cp({27, 0, 0, '0', 0, 0, '1', 1})},
      {"character 0 at the end of an element", Row({{7, 0}}, 1), Cp({27, 7, 0, 1})},
      {"256 cells are two elements", Row({{7, '-'}}, 256), Cp({27, 7, '-', 255, 7, '-', 1})},
      {"empty row", {}, Cp({27})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto stored = EncodeRunLine(c.cells, true);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), c.stored);
    EXPECT_EQ(ReadBack(stored), c.cells);
  }
}

TEST(RunEncoder, PlainRowsCarryNoAttributes) {
  auto cells = Row({{0x4E, 'a'}, {0x1F, 'a'}, {7, 13}, {7, 0}, {7, 0}});
  // With attributes dropped, the two 'a' cells are equal and join into one element with count 2,
  // though they came in as 0x4E and 0x1F.
  auto stored = EncodeRunLine(cells, false);
  EXPECT_EQ(std::string(stored.begin(), stored.end()), Cp({0, 'a', 2, 0, 0, '3', 1, 0, 2}));
  EXPECT_EQ(ReadBack(stored), Row({{7, 'a'}, {7, 'a'}, {7, 13}, {7, 0}, {7, 0}}));
}

std::vector<uint8_t> Art(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(AnsiImport, ColoursMovesAndEnd) {
  // Bold red "A", cursor forward 2, blue background "B", reset, then a
  // second row through CR LF, then Ctrl-Z and a record that is not art.
  auto rows = ImportAnsi(Art("\x1b[1;31mA\x1b[2C\x1b[44mB\x1b[0m\r\nC\x1a\x1b[31mSAUCE"));
  ASSERT_EQ(rows.size(), 2u);
  // ANSI numbers red 1 and blue 4, while the attribute byte has them the other way round: bold red
  // is 4 + 8 = 0x0C, and a blue background adds 0x10, giving 0x1C. Cells the cursor skips are 0x07
  // blanks, whatever colour is in force.
  EXPECT_EQ(rows[0], Row({{0x0C, 'A'}, {0x07, ' '}, {0x07, ' '}, {0x1C, 'B'}}));
  EXPECT_EQ(rows[1], Row({{0x07, 'C'}}));
}

TEST(AnsiImport, WrapPositionEraseAndCp437Bytes) {
  std::string line(80, '\xDB');
  auto rows = ImportAnsi(Art(line + "x\x1b[5;3H\xC9\x1b[1;1H\x1b[K\x1b[7m\xB0"));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], Row({{0x70, 0xB0}}));  // erased, then reverse video
  EXPECT_EQ(rows[1], Row({{0x07, 'x'}}));   // wrapped at column 80
  EXPECT_TRUE(rows[2].empty());
  // Cursor positions count from 1, so 5;3 is index 2 of rows[4], behind two filler blanks.
  EXPECT_EQ(rows[4], Row({{7, ' '}, {7, ' '}, {7, 0xC9}}));
}

TEST(AnsiImport, BrightBackgroundsAndBareLineFeeds) {
  // Blink sets the top bit: 0x80 + green 0x20 + 6 for colour 33 is 0xA6. Codes 97 and 104 are
  // bright by themselves, giving 0x9F. The bare line feed must also return to the first column, or
  // 'y' would have a blank before it.
  auto rows = ImportAnsi(Art("\x1b[5;42;33mx\n\x1b[0;97;104my"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], Row({{0xA6, 'x'}}));
  EXPECT_EQ(rows[1], Row({{0x9F, 'y'}}));
}

}  // namespace
}  // namespace quire::bind
