// Plain text: lines kept as written, tabs expanded, ANSI colours and the
// overstrike of manual pages as formatting runs (checked as the dump lists
// them), 8-bit texts read as Latin-1, characters as in Markdown.
#include "bind/text_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind_helpers.h"

namespace quire::bind {
namespace {

using testing::BindPlain;
using testing::DumpedLines;
using Lines = std::vector<std::string>;

// The dumped lines of a text that must bind without a message.
Lines Laid(const std::string& text) {
  // Warnings count as messages too, so a text that needs a transliteration warning can't go
  // through this helper.
  auto out = BindPlain(text);
  EXPECT_TRUE(out.bound);
  // The message is read only if the check fails, which means there is at least one.
  EXPECT_TRUE(out.messages.empty()) << out.messages[0];
  // EXPECT is used above because ASSERT can't stand in a function that returns a value. After a
  // failed binding the empty list makes at(0) throw in the callers instead of reading past the
  // end.
  return out.bound ? DumpedLines(out.bound->image) : Lines{};
}

TEST(PlainText, LinesKeptTabsExpanded) {
  // Tabs go to the next multiple of 8: the first gives 8 blanks, "indented" ends at 16, and the
  // second tab reaches 24. Carriage returns before a line end and trailing blanks are dropped, so
  // a line of blanks becomes empty.
  EXPECT_EQ(Laid("\nfirst\r\n\tindented\tat 24\n  \nlast   \na\fb\n"),
            (Lines{"", "first", "        indented        at 24", "", "last", "a{ff}b"}));
  auto out = BindPlain("Some notes.\n", "dir/My notes.txt");
  ASSERT_TRUE(out.bound);
  testing::Opened o(out.bound->image);
  EXPECT_EQ(o.Record().Title().view(), "My notes.txt");  // the name, without its folder
  EXPECT_EQ(o.Record().LeftMargin(), 0);                 // a text keeps its columns
  EXPECT_EQ(o.Record().SectionCount(), 0);
  EXPECT_EQ(o.Record().InfoLineCount(), 0);
  // The file name is cut to the 30 characters a title holds, where an overlong @title in a source
  // is a fault.
  EXPECT_EQ(testing::Opened(BindPlain("x\n", std::string(40, 'n') + ".txt").bound->image)
                .Record()
                .Title()
                .view(),
            std::string(30, 'n'));
  EXPECT_EQ(BindPlain("").messages,
            (std::vector<std::string>{"t.txt:1:1: the publication has no text lines"}));
}

TEST(PlainText, AnsiColoursBecomeFormattingRuns) {
  struct Case {
    const char* kind;
    const char* in;
    const char* out;
  };
  // Three styles stand for all colours: bold for red, yellow and magenta, italic for green and
  // cyan, underline for blue, white, backgrounds and reverse. Colour 196 is pure red in the
  // 256-colour table and so bold; 0;200;0 is nearest to green and so italic.
  const Case cases[] = {
      {"bold, underline, italic and their ends",
       "\x1b[1mbold\x1b[22m \x1b[4mun\x1b[24m \x1b[3mit\x1b[23m.",
       "{b}bold{/b} {u}un{/u} {i}it{/i}."},
      {"reset, with and without a 0", "\x1b[1ma\x1b[mb\x1b[1mc\x1b[0md", "{b}a{/b}b{b}c{/b}d"},
      {"the warm colours are bold", "\x1b[31mred\x1b[0m \x1b[33my\x1b[39m \x1b[95mm\x1b[0m",
       "{b}red{/b} {b}y{/b} {b}m{/b}"},
      {"the cool ones italic", "\x1b[32m+added\x1b[m \x1b[36mc\x1b[m", "{i}+added{/i} {i}c{/i}"},
      {"blue, white, backgrounds and reverse underlined",
       "\x1b[34mb\x1b[m \x1b[37mw\x1b[m \x1b[41mbg\x1b[m \x1b[7mrev\x1b[27m",
       "{u}b{/u} {u}w{/u} {u}bg{/u} {u}rev{/u}"},
      {"bold wins over a colour", "\x1b[1;34mdir\x1b[0m", "{b}dir{/b}"},
      {"256 and 24-bit colours by their nearest",
       "\x1b[38;5;196mr\x1b[0m \x1b[38;2;0;200;0mg\x1b[0m", "{b}r{/b} {i}g{/i}"},
      {"a colour goes on into the next line", "\x1b[1mone\ntwo\x1b[0m three", "{b}one{/b}"},
      {"other sequences are dropped", "\x1b[2Ka\x1b]8;;http://x\x1b\\link\x1b]8;;\x07 \x1b(Bb\x07",
       "alink b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Only the first line is compared, so the row whose colour runs on says nothing about its
    // second line.
    EXPECT_EQ(Laid(c.in).at(0), c.out);
  }
  // A style still open at a line end is closed there and opened again on the next line, which
  // keeps the markup of each line complete.
  EXPECT_EQ(Laid("\x1b[1mone\ntwo\x1b[0m three"), (Lines{"{b}one{/b}", "{b}two{/b} three"}));
}

TEST(PlainText, OverstrikeAsManualPagesWriteIt) {
  struct Case {
    const char* kind;
    const char* in;
    const char* out;
  };
  // A character struck over itself is bold, and one struck with a bar is underlined, in either
  // order; with both, bold wins. Any other character replaces the one beneath it. A carriage
  // return inside a line goes back to its start, and a backspace there has nothing to step over.
  const Case cases[] = {
      {"bold", "N\bNA\bAM\bME\bE", "{b}NAME{/b}"},
      {"underline", "_\bf_\bi_\bl_\be", "{u}file{/u}"},
      {"underline with the bar second", "f\b_i\b_", "{u}fi{/u}"},
      {"bold and underlined", "_\bx\bx", "{b}x{/b}"},
      {"another character struck over", "a\bb", "b"},
      {"a page line", "       l\bls\bs [_\bf_\bi_\bl_\be]...", "       {b}ls{/b} [{u}file{/u}]..."},
      {"a carriage return writes over", "50%\r100%", "100%"},
      {"a backspace at the start", "\bx", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(Laid(c.in).at(0), c.out);
  }
}

TEST(PlainText, EightBitTextsAreReadAsLatin1) {
  auto latin = BindPlain("caf\xE9 na\xEFve\n\xA9 1999\n");
  // Reading the text as another character set only warns, so the publication must still exist.
  ASSERT_TRUE(latin.bound);
  EXPECT_EQ(DumpedLines(latin.bound->image), (Lines{"café naïve", "(C) 1999"}));
  EXPECT_EQ(latin.messages,
            (std::vector<std::string>{
                "t.txt:1:4: warning: the text is not UTF-8: it is read as Latin-1",
                "t.txt:2:1: warning: 1 character without a code page 437 form was transliterated "
                "or replaced: '\xC2\xA9' (U+00A9) once (--characters strict makes each one a "
                "fault)"}));
  // Windows-1252's quotes and dashes.
  auto windows = BindPlain("\x93quoted\x94 \x96 it\x92s\n");
  ASSERT_TRUE(windows.bound);
  EXPECT_EQ(DumpedLines(windows.bound->image), (Lines{"\"quoted\" - it's"}));
  EXPECT_EQ(windows.messages,
            (std::vector<std::string>{"t.txt:1:1: warning: the text is not UTF-8: it is read as "
                                      "Windows-1252"}));
  // A stray byte in UTF-8 text is read as Latin-1 alone.
  auto stray = BindPlain("\xC3\xA9t\xE9\n");
  // The valid é before it counts as one character, so the stray byte is in column 3.
  ASSERT_TRUE(stray.bound);
  EXPECT_EQ(DumpedLines(stray.bound->image), (Lines{"été"}));
  EXPECT_EQ(
      stray.messages,
      (std::vector<std::string>{"t.txt:1:3: warning: 1 byte is not UTF-8 and read as Latin-1"}));
}

TEST(PlainText, CharactersAsInMarkdownButGlyphsKeptInPlace) {
  auto out = BindPlain("Установка → \xE2\x80\x9Cok\xE2\x80\x9D ✓\n");
  ASSERT_TRUE(out.bound);
  // The arrow keeps its glyph (byte 26): a text keeps its columns.
  EXPECT_EQ(DumpedLines(out.bound->image), (Lines{"Ustanovka → \"ok\" √"}));
  // The Cyrillic letters, the quotes and the check mark together give one message, not one for
  // each character.
  EXPECT_EQ(out.messages.size(), 1u);
  auto strict = BindPlain("a € b\n", "t.txt", {.characters = CharacterMode::kStrict});
  // Strict mode turns a character without a form into a fault, so there is no publication, where
  // the default mode above only warns.
  EXPECT_FALSE(strict.bound);
  EXPECT_EQ(
      strict.messages,
      (std::vector<std::string>{"t.txt:1:3: '\xE2\x82\xAC' (U+20AC) has no code page 437 form"}));
  // What the reader would misread is kept as written.
  EXPECT_EQ(Laid("[X:date] no program\n-C- shown\nA \xE2\x99\xA5 heart\n"),
            (Lines{"{/b}[X:date] no program", "{/b}-C- shown", "draw A   heart"}));
}

TEST(PlainText, LinesTooLongForTheReaderAreFilled) {
  std::string words;
  // Each word takes 6 characters with its blank, 360 in all, which is more than the reader can
  // hold in a line.
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i % 10) + " ";
  Lines lines = Laid(words + "\n" + std::string(300, 'x') + "\n" + std::string(200, 'y') + "\n");
  // Five lines of words, four of x and one of y; the indexes below rely on this count.
  ASSERT_EQ(lines.size(), 10u);
  // 13 words take 13 * 6 - 1 = 77 columns, and a 14th would need 83, more than the 80 of the
  // screen.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i].size(), 77u) << lines[i];  // 13 words
  // Four lines use 52 words, so the last eight begin again at word2.
  EXPECT_EQ(lines[4], "word2 word3 word4 word5 word6 word7 word8 word9");
  EXPECT_EQ(lines[5], std::string(80, 'x'));  // a word longer than the screen is cut
  // 300 - 3 * 80 = 60 letters are left for the fourth piece.
  EXPECT_EQ(lines[8], std::string(60, 'x'));
  EXPECT_EQ(lines[9], std::string(200, 'y'));  // the reader scrolls to it sideways
}

}  // namespace
}  // namespace quire::bind
