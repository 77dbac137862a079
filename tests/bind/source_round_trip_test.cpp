// Every feature of the source format, bound and read back through the
// reader's record view and decoder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "bind_helpers.h"
#include "publication/image.h"

namespace quire::bind {
namespace {

namespace pub = quire::publication;
using testing::BindText;
using testing::Cp;
using testing::Opened;

const char* kFullSource = R"(@# A publication that uses every setting.
@title Round Trip ☺ Book
@margin 2
@scheme 7
@colours white/blue yellow/blue 0x1A 27 lightred/black
@menu-colours 0x4F black/lightgrey
@menu-style 23
@header First header
@header
@header {#1}Third
@info Info one
@info
@output block 40
@page-break-char ¶
@compression on

@section Intro
Plain {b}bold{/b} {i}italic{/i} {u}under{/u}.
Tab	here and {tab}there{ff}end
Before{page}after
-C-Only on the screen
[X -P:date +%Y]Show the year
@@at sign and {{braces}
Glyphs ☺ ↑ ⌂ é ░▒▓

@section Pictures
@drawing
|╔══╗
|║♥♦║
|
@end
@key R red/black
@key b lightblue/blue
@key default black/white
@colour-drawing
|ab cd
:RRb
|xy
@end
@section
Last section without a caption.
@menu-screen
@colour-drawing
|MENU
:bbbb
@end
Menu text {b}line{/b}
@end
)";

TEST(SourceRoundTrip, EveryRecordField) {
  auto out = BindText(kFullSource);
  ASSERT_TRUE(out.bound) << (out.messages.empty() ? "" : out.messages[0]);
  Opened o(out.bound->image);
  const auto& r = o.Record();
  // The blank after \x01 also ends the escape: with "Book" directly behind it, the B would be read
  // as another hex digit.
  EXPECT_EQ(r.Title(), std::string("Round Trip \x01 Book"));
  EXPECT_EQ(r.LeftMargin(), 2);
  EXPECT_EQ(r.DefaultScheme(), 7);
  // A pair of names becomes background * 16 + foreground: white is 15 and blue 1, which gives
  // 0x1F.
  EXPECT_EQ(r.CustomBar(), 0x1F);
  EXPECT_EQ(r.CustomText(), 0x1E);
  EXPECT_EQ(r.CustomBold(), 0x1A);
  // A number without 0x is decimal and used unchanged, so this is 27 and not 0x27.
  EXPECT_EQ(r.CustomItalic(), 27);
  EXPECT_EQ(r.CustomUnderline(), 0x0C);
  EXPECT_EQ(r.MenuNormalAttr(), 0x4F);
  // Black on light grey is 7 * 16 + 0 = 0x70.
  EXPECT_EQ(r.MenuHighlightAttr(), 0x70);
  EXPECT_EQ(r.MenuStyle(), 23);
  ASSERT_EQ(r.HeaderLineCount(), 3);
  EXPECT_EQ(r.HeaderLine(1), std::string("First header"));
  // A directive without text still counts and keeps its place, so the third header is not moved
  // up.
  EXPECT_EQ(r.HeaderLine(2), std::string(""));
  EXPECT_EQ(r.HeaderLine(3), Cp({1}) + "Third");
  ASSERT_EQ(r.InfoLineCount(), 2);
  EXPECT_EQ(r.InfoLine(1), std::string("Info one"));
  EXPECT_EQ(r.InfoLine(2), std::string(""));
  // "block 40" sets two fields, the right and its line cap. Without @output the right is 2, as the
  // test of the defaults checks.
  EXPECT_EQ(r.OutputRights(), 3);
  EXPECT_EQ(r.OutputLineCap(), 40);
  EXPECT_EQ(r.PageBreakChar(), 20);
  EXPECT_EQ(r.PhraseCompression(), 1);
  // Sections: the blank line after the settings is not text; the blank line
  // before "@section Pictures" is.
  EXPECT_EQ(r.LineCount(), 14);
  // Stops the test before the table is read at entries that may not exist.
  ASSERT_EQ(r.SectionCount(), 3);
  EXPECT_EQ(r.SectionTable(1), 1);
  EXPECT_EQ(r.SectionTable(2), 9);
  EXPECT_EQ(r.SectionTable(3), 14);
  // Only two entries for three sections: the last has no caption, which is allowed because no
  // captioned section follows it.
  ASSERT_EQ(r.MenuCount(), 2);
  EXPECT_EQ(r.MenuEntry(1), std::string("Intro"));
  EXPECT_EQ(r.MenuEntry(2), std::string("Pictures"));
  EXPECT_EQ(r.MenuScreenFlag(), 1);
  // The drawing row and the text line; the row of colour keys is not counted.
  EXPECT_EQ(r.MenuScreenLineCount(), 2);
  EXPECT_EQ(pub::ValidateImage(out.bound->image), std::nullopt);
}

TEST(SourceRoundTrip, EveryTextLineDecodesToItsSource) {
  auto out = BindText(kFullSource);
  ASSERT_TRUE(out.bound);
  Opened o(out.bound->image, true);
  // A tab decodes to eight blanks wherever it stands, not to the next tab stop: "Tab" is followed
  // by all eight.
  const std::string blanks(8, ' ');
  // Markup becomes a pair of bytes around the words: 6 and 5 for bold, 16 and 17 for italic, 3 and
  // 4 for underline. {page} gives byte 20 because the source chose ¶ as its page-break character.
  const std::string lines[] = {
      "Plain " + Cp({6}) + "bold" + Cp({5}) + " " + Cp({16}) + "italic" + Cp({17}) + " " + Cp({3}) +
          "under" + Cp({4}) + ".",
      "Tab" + blanks + "here and " + blanks + "there" + Cp({12}) + "end",
      "Before" + Cp({20}) + "after",
      "-C-Only on the screen",
      "[X -P:date +%Y]Show the year",
      "@at sign and {braces}",
      "Glyphs " + Cp({1, ' ', 24, ' ', 127, ' ', 0x82, ' ', 0xB0, 0xB1, 0xB2}),
      "",
  };
  // The reader numbers lines from 1 and the array from 0. The bound of 8 must follow the size of
  // the array.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(o.Decode(static_cast<uint16_t>(i + 1)), lines[i]) << i + 1;
  EXPECT_EQ(o.Decode(1, false), "Plain bold italic under.");
  EXPECT_FALSE(o.pub.kind.isRunLine);
  EXPECT_EQ(o.Decode(14), "Last section without a caption.");
  EXPECT_EQ(o.Decode(16), "Menu text " + Cp({6}) + "line" + Cp({5}));
}

TEST(SourceRoundTrip, DrawingsReadBackCellByCell) {
  auto out = BindText(kFullSource);
  ASSERT_TRUE(out.bound);
  Opened o(out.bound->image, true);
  struct Expect {
    uint16_t line;
    uint8_t kind;
    std::vector<std::pair<uint8_t, uint8_t>> cells;  // attribute, character
  };
  const Expect expected[] = {
      {9, 0, {{7, 0xC9}, {7, 0xCD}, {7, 0xCD}, {7, 0xBB}}},
      {10, 0, {{7, 0xBA}, {7, 3}, {7, 4}, {7, 0xBA}}},
      {11, 0, {}},
      {12, 27, {{0x04, 'a'}, {0x04, 'b'}, {0x19, ' '}, {0xF0, 'c'}, {0xF0, 'd'}}},
      {13, 27, {{0xF0, 'x'}, {0xF0, 'y'}}},
      {15, 27, {{0x19, 'M'}, {0x19, 'E'}, {0x19, 'N'}, {0x19, 'U'}}},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE("line " + std::to_string(e.line));
    // Has to come before the checks on o.pub, since decoding is what sets the kind of the line.
    std::string decoded = o.Decode(e.line);
    EXPECT_TRUE(o.pub.kind.isRunLine);
    uint32_t at = o.Record().LineTable(e.line);
    // The first byte of a stored drawing row is its kind; the increment leaves the offset at the
    // first run.
    ASSERT_EQ(o.pub.text.At(at++), e.kind);
    std::vector<std::pair<uint8_t, uint8_t>> cells;
    while (o.pub.text.At(at) != pub::kLineEnd) {
      auto run = pub::NextRun(o.pub.text, at, e.kind, 7);
      // Runs are spread into single cells, so the comparison doesn't depend on how equal
      // neighbours were grouped.
      for (int k = 0; k < run.count; ++k) cells.push_back({run.attribute, run.character});
    }
    EXPECT_EQ(cells, e.cells);
    std::string chars;
    // Characters below 32 decode to blanks, so the hearts and diamonds row reads as two blanks
    // between its bars.
    for (auto [a, c] : e.cells) chars.push_back(static_cast<char>(c < 32 ? ' ' : c));
    EXPECT_EQ(decoded, chars);
  }
}

TEST(SourceRoundTrip, DefaultsAndUncompressedText) {
  auto out =
      BindText("@compression off\nThe text, as it is.\n\tx\n" + Cp({0xE2, 0x8C, 0x82}) + "\n");
  ASSERT_TRUE(out.bound) << out.messages[0];
  Opened o(out.bound->image);
  const auto& r = o.Record();
  EXPECT_EQ(r.PhraseCompression(), 0);
  EXPECT_EQ(r.Title(), std::string(""));
  EXPECT_EQ(r.LeftMargin(), 0);
  EXPECT_EQ(r.DefaultScheme(), 0);
  EXPECT_EQ(r.CustomBar(), 0x70);
  EXPECT_EQ(r.CustomText(), 0x07);
  EXPECT_EQ(r.MenuStyle(), 1);
  EXPECT_EQ(r.OutputRights(), 2);
  EXPECT_EQ(r.PageBreakChar(), 0xFF);
  EXPECT_EQ(r.SectionCount(), 0);
  EXPECT_EQ(r.MenuCount(), 0);
  EXPECT_EQ(r.MenuScreenFlag(), 0);
  EXPECT_EQ(r.LineCount(), 3);
  EXPECT_EQ(o.Stored(1), "The text, as it is.");
  // The tab is stored as one byte and becomes blanks only when decoded.
  EXPECT_EQ(o.Stored(2), "\tx");
  EXPECT_EQ(o.Stored(3), Cp({127}));
  EXPECT_EQ(o.Decode(3), Cp({127}));
  // With compression off both sizes must agree; the compressed text further down has to be smaller
  // than its plain size.
  EXPECT_EQ(out.bound->summary.textBytes, out.bound->summary.plainBytes);
}

TEST(SourceRoundTrip, MenuScreenFirstThenSections) {
  auto out = BindText("@menu-screen\nMENU\n@end\n\n@section One\nText.\n");
  ASSERT_TRUE(out.bound) << out.messages[0];
  Opened o(out.bound->image, true);
  EXPECT_EQ(o.Record().LineCount(), 2);  // the menu screen's line counts as well here
  // Text gets the first line numbers even though the menu screen comes first in the source.
  EXPECT_EQ(o.Decode(1), "Text.");
  EXPECT_EQ(o.Decode(2), "MENU");
  EXPECT_EQ(o.Record().MenuScreenFlag(), 1);

  auto off = BindText("@menu-screen off\nM\n@end\nx\n");
  ASSERT_TRUE(off.bound);
  Opened stored(off.bound->image);
  EXPECT_EQ(stored.Record().MenuScreenFlag(), 0);
  EXPECT_EQ(stored.Record().MenuScreenLineCount(), 1);
  EXPECT_EQ(stored.Record().LineCount(), 1);
  EXPECT_EQ(stored.Stored(2), "M");
}

TEST(SourceRoundTrip, CompressionIsCountedAndLinesFollowEachOther) {
  auto out = BindText("The other thing is that the text will have phrases.\nAnd another.\n");
  ASSERT_TRUE(out.bound);
  Opened o(out.bound->image);
  const auto& s = out.bound->summary;
  EXPECT_EQ(s.lines, 2u);
  EXPECT_LT(s.textBytes, s.plainBytes);
  EXPECT_EQ(o.Record().LineTable(1), 0);
  // Offsets start at 0, and each line takes its stored length plus one byte for its end. The total
  // below therefore adds 2 for two lines.
  EXPECT_EQ(o.Record().LineTable(2), o.Stored(1).size() + 1);
  EXPECT_EQ(s.textBytes, o.Stored(1).size() + o.Stored(2).size() + 2);
  EXPECT_EQ(o.Decode(1), "The other thing is that the text will have phrases.");
}

TEST(SourceRoundTrip, AnsiArtBecomesColouredRows) {
  auto dir = std::filesystem::temp_directory_path() / "quire_bind_ansi_test";
  std::filesystem::create_directories(dir);
  {
    // Binary mode keeps the line ends as written, and the inner scope closes the file so that its
    // bytes are on disk before the binder reads it.
    std::ofstream art(dir / "logo.ans", std::ios::binary);
    // 1;33;44 is bright yellow on blue, 1 * 16 + 14 = 0x1E, and 31 is red, attribute 4. The move
    // one cell to the right leaves a blank with attribute 7. The final \x1a makes no row, so two
    // rows of art and one of text give three lines.
    art << "\x1b[1;33;44m\xC9\xCD\xBB\x1b[0m\r\n\x1b[31m\xBA\x1b[1C\xBA\r\n\x1a";
  }
  auto out = BindText("@ansi logo.ans\nText after the art.\n", dir);
  ASSERT_TRUE(out.bound) << out.messages[0];
  Opened o(out.bound->image);
  EXPECT_EQ(o.Record().LineCount(), 3);
  EXPECT_EQ(o.Stored(1), Cp({27, 0x1E, 0xC9, 1, 0x1E, 0xCD, 1, 0x1E, 0xBB, 1}));
  EXPECT_EQ(o.Stored(2), Cp({27, 4, 0xBA, 1, 7, ' ', 1, 4, 0xBA, 1}));
  EXPECT_EQ(o.Decode(3), "Text after the art.");
  std::filesystem::remove_all(dir);
}

// The characters of a stored colour-drawing line (27, then attribute,
// character, count for each run), without their colours.
std::string RunText(const std::string& stored) {
  std::string text;
  // Starts behind the leading 27 and takes three bytes at a time; the bound keeps i + 2 inside the
  // string. The cast of the count matters where char is signed, as a count above 127 would turn
  // negative.
  for (std::size_t i = 1; i + 2 < stored.size(); i += 3)
    text.append(static_cast<uint8_t>(stored[i + 2]), stored[i + 1]);
  return text;
}

// Tall art keeps every row, up to what one image can hold; taller art is
// refused at its directive, not cut short or split across volumes.
TEST(SourceRoundTrip, TallArtKeepsEveryRow) {
  auto dir = std::filesystem::temp_directory_path() / "quire_bind_tall_ansi_test";
  std::filesystem::create_directories(dir);
  // Each call overwrites the same file. The temporary stream is closed at the end of its
  // statement, before BindText opens the art.
  auto bindArt = [&](const std::string& art) {
    std::ofstream(dir / "tall.ans", std::ios::binary) << art;
    return BindText("@title Tall\n@ansi tall.ans\nText after the art.\n", dir);
  };
  for (int rows : {999, 1000, 1001, 1200}) {
    SCOPED_TRACE(rows);
    std::string art;
    for (int r = 1; r <= rows; ++r) art += "row " + std::to_string(r) + "\r\n";
    auto out = bindArt(art);
    ASSERT_TRUE(out.bound) << out.messages[0];
    Opened o(out.bound->image);
    ASSERT_EQ(o.Record().LineCount(), rows + 1);
    for (int r : {1, 998, 999, 1000, 1001, 1199, 1200}) {
      // One list of rows serves all heights, so those beyond the current art are skipped.
      if (r > rows) continue;
      EXPECT_EQ(RunText(o.Stored(static_cast<uint16_t>(r))), "row " + std::to_string(r));
    }
    EXPECT_EQ(o.Decode(static_cast<uint16_t>(rows + 1)), "Text after the art.");
  }
  {
    SCOPED_TRACE("cursor moved to row 1200");
    // "bottom" leaves the cursor in column 7; one row up and five columns right put "up" in column
    // 12 of row 1199, behind 11 blanks.
    auto out = bindArt("top\x1b[1200;1Hbottom\x1b[1A\x1b[5Cup");
    ASSERT_TRUE(out.bound) << out.messages[0];
    Opened o(out.bound->image);
    ASSERT_EQ(o.Record().LineCount(), 1201);
    EXPECT_EQ(RunText(o.Stored(1)), "top");
    EXPECT_EQ(RunText(o.Stored(1199)), "           up");
    EXPECT_EQ(RunText(o.Stored(1200)), "bottom");
  }
  {
    SCOPED_TRACE("a row beyond what the publication holds");
    // All three move past row 16,800. The first gets there in two steps, 9,999 + 6,802 = 16,801,
    // so a check of single positions alone would miss it.
    for (const char* art :
         {"top\x1b[9999;1H\x1b[6802Bx", "top\x1b[16801;1Hx", "top\x1b[99999;1Hx"}) {
      auto out = bindArt(art);
      EXPECT_FALSE(out.bound);
      ASSERT_FALSE(out.messages.empty());
      EXPECT_EQ(out.messages[0], "t.qsrc:2:7: the art file " + (dir / "tall.ans").string() +
                                     " has more than the 16,800 rows one image holds");
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quire::bind
