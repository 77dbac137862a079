// Markdown sources: each construct laid out line for line as the dump shows
// it, the front matter settings, the typographic characters and the limits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bind_helpers.h"
#include "publication/image.h"

namespace quire::bind {
namespace {

using testing::BindMarkdown;
using testing::DumpedLines;
using Lines = std::vector<std::string>;

// The laid-out lines of a Markdown source that must bind without a message.
Lines Laid(const std::string& markdown) {
  auto out = BindMarkdown(markdown);
  EXPECT_TRUE(out.bound) << (out.messages.empty() ? "" : out.messages[0]);
  EXPECT_TRUE(out.messages.empty()) << out.messages[0];
  return out.bound ? DumpedLines(out.bound->image) : Lines{};
}

const std::string kNarrow = "---\nwidth: 30\n---\n";

std::string Rule(int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += "─";
  return r;
}

TEST(Markdown, HeadingsStartSectionsAndLowerOnesAreBoldLines) {
  auto out = BindMarkdown("Preface.\n\n# One\n\nText.\n\n## Two *b*\n\n### Three\n\nMore.\n");
  ASSERT_TRUE(out.bound);
  EXPECT_EQ(DumpedLines(out.bound->image),
            (Lines{"Preface.", "", "{b}One{/b}", "═══", "", "Text.", "", "{b}Two b{/b}", "─────",
                   "", "{b}Three{/b}", "", "More."}));
  testing::Opened o(out.bound->image);
  ASSERT_EQ(o.Record().SectionCount(), 3);
  ASSERT_EQ(o.Record().MenuCount(), 3);
  // Text before the first heading is a section of its own.
  EXPECT_EQ(o.Record().SectionTable(1), 1);
  EXPECT_EQ(o.Record().SectionTable(2), 3);
  EXPECT_EQ(o.Record().SectionTable(3), 8);
  EXPECT_EQ(o.Record().MenuEntry(1).view(), "Introduction");
  EXPECT_EQ(o.Record().MenuEntry(2).view(), "One");
  EXPECT_EQ(o.Record().MenuEntry(3).view(), "Two b");
  EXPECT_EQ(o.Record().LeftMargin(), 2);

  // With section-levels 1 the second level is a bold line too.
  auto one = BindMarkdown("---\nsection-levels: 1\n---\n# A\n\n## B\n\nx\n");
  ASSERT_TRUE(one.bound);
  EXPECT_EQ(testing::Opened(one.bound->image).Record().SectionCount(), 1);
  EXPECT_EQ(DumpedLines(one.bound->image), (Lines{"{b}A{/b}", "═", "", "{b}B{/b}", "", "x"}));
}

TEST(Markdown, LongCaptionIsCutWithAWarning) {
  auto out = BindMarkdown("---\ntitle: T\n---\n# " + std::string(45, 'c') + "\n\nx\n");
  ASSERT_TRUE(out.bound);
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_EQ(out.messages[0],
            "t.md:4:1: warning: the caption is 45 characters long and is cut to 40 for the "
            "section menu");
  EXPECT_EQ(testing::Opened(out.bound->image).Record().MenuEntry(1).view(), std::string(40, 'c'));
}

TEST(Markdown, HeadingsPastTheLastMenuEntryBeginTheNextVolume) {
  std::string body;
  for (int i = 1; i <= 57; ++i) body += "# H" + std::to_string(i) + "\n\nx\n\n";
  auto out = BindMarkdown(body);
  ASSERT_TRUE(out.bound);
  EXPECT_TRUE(out.messages.empty());
  ASSERT_EQ(out.bound->volumes.size(), 2u);
  testing::Opened first(out.bound->volumes[0]), second(out.bound->volumes[1]);
  EXPECT_EQ(first.Record().SectionCount(), 56);
  EXPECT_EQ(first.Record().MenuCount(), 56);
  EXPECT_EQ(second.Record().MenuCount(), 1);
  EXPECT_EQ(second.Record().MenuEntry(1).view(), "H57");
  EXPECT_EQ(second.Record().SectionTable(1), 1);
  EXPECT_EQ(DumpedLines(out.bound->volumes[1]).front(), "{b}H57{/b}");
}

TEST(Markdown, HeadingsPastEveryVolumesMenuEntriesStartNoSection) {
  // 64 volumes of 56 entries each hold 3,584 sections.
  std::string body;
  for (int i = 1; i <= 3585; ++i) body += "# H" + std::to_string(i) + "\n\nx\n\n";
  auto out = BindMarkdown(body);
  ASSERT_TRUE(out.bound);
  EXPECT_EQ(out.messages, (std::vector<std::string>{
                              "t.md:14337:1: warning: more than 3,584 sections: this heading "
                              "starts none and is shown as a line"}));
  ASSERT_EQ(out.bound->volumes.size(), 64u);
  Lines lines = DumpedLines(out.bound->volumes.back());
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{"{b}H3585{/b}", "", "x"}));
}

TEST(Markdown, ParagraphsAreReflowedWithTheirStyles) {
  EXPECT_EQ(
      Laid(kNarrow + "Some *emphasis*, **strong** and `a code span`,\nand *it **nests**"
                     " here* too; a\\\nhard break.\n"),
      (Lines{"Some {i}emphasis{/i}, {b}strong{/b} and {u}a{/u}",
             "{u}code span{/u}, and {i}it{/i} {b}nests{/b} {i}here{/i}", "too; a", "hard break."}));
  // A word longer than the line is cut.
  EXPECT_EQ(Laid(kNarrow + std::string(35, 'w') + "\n"),
            (Lines{std::string(30, 'w'), std::string(5, 'w')}));
}

TEST(Markdown, ListsHaveBulletsNumbersAndHangingIndents) {
  EXPECT_EQ(Laid(kNarrow +
                 "- first\n- a second item long enough to wrap\n  - nested\n    1. deep\n- third\n"
                 "\n8) eight\n9) nine\n10) ten\n"),
            (Lines{"∙ first", "∙ a second item long enough to", "  wrap", "  - nested",
                   "    1. deep", "∙ third", "", "8)  eight", "9)  nine", "10) ten"}));
  // A loose list keeps a blank line between its items.
  EXPECT_EQ(Laid("1. one\n\n2. two\n"), (Lines{"1. one", "", "2. two"}));
}

TEST(Markdown, QuotesRulesAndCodeBlocks) {
  EXPECT_EQ(
      Laid(kNarrow + "> A quote long enough to wrap here.\n>\n> > nested\n\n---\n\n"
                     "```\nif (a)\tb;\n  kept   as written, even when longer than the line\n"
                     "```\n\n    indented\n"),
      (Lines{"│ A quote long enough to wrap", "│ here.", "│", "│ │ nested", "", Rule(30), "",
             "{u}if (a)  b;{/u}", "{u}  kept   as written, even when longer than the line{/u}", "",
             "{u}indented{/u}"}));
}

TEST(Markdown, ALineTooWideForTheReaderIsCutWithAWarning) {
  // 255 stored bytes at most: "{u}", 251 letters, "{/u}" and room for a
  // leading byte; with the margin of 2 at most 253 columns.
  auto out = BindMarkdown("```\n" + std::string(300, 'x') + "\n```\n");
  ASSERT_TRUE(out.bound);
  EXPECT_EQ(out.messages, (std::vector<std::string>{
                              "t.md:2:1: warning: the line is too wide for the reader and is cut "
                              "at 251 columns"}));
  EXPECT_EQ(DumpedLines(out.bound->image), (Lines{"{u}" + std::string(251, 'x') + "{/u}"}));
}

TEST(Markdown, TablesAreDrawnAndTheirCellsWrapped) {
  EXPECT_EQ(Laid("| Left | Centre | Right |\n|:-----|:------:|------:|\n| a | b | c |\n"),
            (Lines{"┌──────┬────────┬───────┐", "│ {b}Left{/b} │ {b}Centre{/b} │ {b}Right{/b} │",
                   "├──────┼────────┼───────┤", "│ a    │   b    │     c │",
                   "└──────┴────────┴───────┘"}));
  // Too wide for 30 columns (23 inside the frame): the widest column gives
  // way, from 26 to 19.
  EXPECT_EQ(Laid(kNarrow + "| Name | Meaning |\n|---|---|\n| x | a cell that needs wrapping |\n"),
            (Lines{"┌──────┬─────────────────────┐", "│ {b}Name{/b} │ {b}Meaning{/b}             │",
                   "├──────┼─────────────────────┤", "│ x    │ a cell that needs   │",
                   "│      │ wrapping            │", "└──────┴─────────────────────┘"}));
}

TEST(Markdown, LinksAreNumberedAndListedAtTheEndOfTheirSection) {
  EXPECT_EQ(Laid("# A\n\nSee [the site](https://example.com/a), [again][r], "
                 "[the site](https://example.com/a),\n<https://example.com/auto> and "
                 "![a picture](pic.png).\n\n[r]: https://example.com/r\n\n# B\n\n[x](y)\n"),
            (Lines{"{b}A{/b}", "═", "",
                   "See the site[1], again[2], the site[1], https://example.com/auto and [image:",
                   "a picture].", "", "[1] https://example.com/a", "[2] https://example.com/r", "",
                   "{b}B{/b}", "═", "", "x[1]", "", "[1] y"}));
}

TEST(Markdown, LinesTheReaderWouldMisreadAreKeptAsWritten) {
  // A glyph that a text line reads as a formatting byte makes a drawing row
  // (with the margin in it; the dump's decoded text shows its control
  // glyphs as blanks, its runs the heart); "[X" and "-C-" at the start stay
  // text behind a "bold off" byte that takes no column.
  auto out = BindMarkdown("A heart \xE2\x99\xA5 here.\n\n[X:date] is not a program\n\n-C- shown\n");
  ASSERT_TRUE(out.bound) << out.messages[0];
  EXPECT_NE(DumpImage(out.bound->image).find("['♥' x1]"), std::string::npos);
  EXPECT_EQ(
      DumpedLines(out.bound->image),
      (Lines{"draw   A heart   here.", "", "{/b}[X:date] is not a program", "", "{/b}-C- shown"}));
}

// Typographic characters that code page 437 lacks, and what they become.
TEST(Markdown, TypographicCharactersAreTransliterated) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\"q\""},  // “ ”
      {"\xE2\x80\x98q\xE2\x80\x99", "'q'"},    // ‘ ’
      {"\xE2\x80\x9Eq", "\"q"},                // „
      {"\xE2\x80\x9Aq", "'q"},                 // ‚
      {"a\xE2\x80\x94"
       "b",
       "a--b"},  // em dash
      {"a\xE2\x80\x93"
       "b",
       "a-b"},  // en dash
      {"a\xE2\x88\x92"
       "b",
       "a-b"},  // minus sign
      {"a\xE2\x80\x91"
       "b",
       "a-b"},                          // non-breaking hyphen
      {"wait\xE2\x80\xA6", "wait..."},  // ellipsis
      {"a\xC2\xA0"
       "b",
       "a b"},  // no-break space
      {"a\xE2\x80\xAF"
       "b",
       "a b"},  // narrow no-break space
      {"soft\xC2\xAD"
       "ly",
       "softly"},  // soft hyphen
      {"zero\xE2\x80\x8B"
       "width",
       "zerowidth"},
      {"caf\xC3\xA9 \xC2\xBD", "café ½"},  // code page 437 has these
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(Laid(r.in), (Lines{r.out}));
  }
  // Everything else is still a fault at its line and column (in characters).
  auto out = BindMarkdown(
      "# T\xE2\x80\x99s\n\n\xE2\x80\x9C"
      "a\xE2\x80\x9D costs 5 \xE2\x82\xAC, "
      "*\xE2\x82\xAC*\n");
  EXPECT_FALSE(out.bound);
  EXPECT_EQ(out.messages, (std::vector<std::string>{
                              "t.md:3:13: '\xE2\x82\xAC' (U+20AC) has no code page 437 form",
                              "t.md:3:17: '\xE2\x82\xAC' (U+20AC) has no code page 437 form"}));
  auto bad = BindMarkdown("\xC3\xA9t\xC3\xA9\na\xC3(\n");
  EXPECT_EQ(bad.messages, (std::vector<std::string>{"t.md:2:2: malformed UTF-8"}));
}

TEST(Markdown, FrontMatterSettings) {
  struct Good {
    const char* line;
    int offset;
    int value;
  };
  namespace off = publication::offset;
  const Good good[] = {
      {"margin: 4", off::kLeftMargin, 4},
      {"scheme: 3", off::kDefaultScheme, 3},
      {"menu-style: 12", off::kMenuStyle, 12},
      {"output: print", off::kOutputRights, 1},
      {"compression: off", off::kPhraseCompression, 0},
      {"colours: 0x70 7 0x0E 0x0A 0x1F", off::kCustomBar + 4, 0x1F},
      {"colors: 0x70 7 0x0E 0x0A 0x1E", off::kCustomBar + 4, 0x1E},
      {"menu-colours: white/red black/cyan", off::kMenuNormalAttr, 0x4F},
      {"header: A header", off::kHeaderLineCount, 1},
      {"info: Written for you", off::kInfoLineCount, 1},
      {"# a comment", off::kLeftMargin, 2},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.line);
    auto out = BindMarkdown(std::string("---\n") + g.line + "\n---\nText.\n");
    ASSERT_TRUE(out.bound) << out.messages[0];
    EXPECT_EQ(out.bound->image[static_cast<std::size_t>(g.offset)], g.value);
  }
  auto titled = BindMarkdown(
      "---\ntitle: \"The \xE2\x80\x9C"
      "Book\xE2\x80\x9D\"\n...\nText.\n");
  ASSERT_TRUE(titled.bound);
  EXPECT_EQ(testing::Opened(titled.bound->image).Record().Title().view(), "The \"Book\"");

  struct Bad {
    std::string front;
    std::string message;
  };
  const Bad bad[] = {
      {"just words", "t.md:2:1: a front matter line is KEY: VALUE"},
      {"title:\n  - A", "t.md:3:1: the value of 'title' must follow it on its line"},
      {"margin: 99", "t.md:2:9: bad number '99' for @margin (0 to 80)"},
      {"width: 9", "t.md:2:8: bad number '9' for width (20 to 255)"},
      {"section-levels: 7", "t.md:2:17: bad number '7' for section-levels (1 to 6)"},
      {"scheme: 1\nscheme: 2", "t.md:3:1: @scheme given twice (first at line 2)"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.front);
    auto out = BindMarkdown("---\n" + b.front + "\n---\nText.\n");
    EXPECT_FALSE(out.bound);
    ASSERT_FALSE(out.messages.empty());
    EXPECT_EQ(out.messages[0], b.message);
  }
  auto open = BindMarkdown("---\ntitle: x\nText.\n");
  ASSERT_FALSE(open.messages.empty());
  EXPECT_EQ(open.messages[0], "t.md:1:1: the front matter opened at 1:1 is not closed by ---");
}

// Lines of n letters that no phrase shortens: each takes n + 1 bytes.
std::string Unphrased(std::size_t n) {
  return std::string(n, 'z');
}

TEST(Markdown, ASectionTooBigForOneVolumeGoesOnInTheNext) {
  // Before the code: "{b}Q{/b}" 3 bytes, its rule (marker and one) 2, a
  // blank, "x", a blank, "{b}Z{/b}" 3, its rule 2, a blank: with their ends
  // 19 bytes in 8 lines. Each code line is "{u}", 70 letters, "{/u}" and its
  // end: 73. 19 + 883 * 73 = 64,478 fit the first volume, the 884th code line
  // (19 + 884 * 73 = 64,551) does not: it begins the second, in which section
  // "Z" goes on.
  std::string body = "# Q\n\nx\n\n# Z\n\n```\n";
  for (int i = 0; i < 900; ++i) body += Unphrased(70) + "\n";
  body += "```\n";
  auto out = BindMarkdown(body);
  ASSERT_TRUE(out.bound);
  EXPECT_TRUE(out.messages.empty());
  ASSERT_EQ(out.bound->volumes.size(), 2u);
  testing::Opened first(out.bound->volumes[0]), second(out.bound->volumes[1]);
  EXPECT_EQ(first.Record().LineCount(), 8 + 883);
  EXPECT_EQ(first.Record().SectionCount(), 2);
  EXPECT_EQ(first.Record().MenuEntry(2).view(), "Z");
  EXPECT_EQ(second.Record().SectionCount(), 1);
  EXPECT_EQ(second.Record().SectionTable(1), 1);
  EXPECT_EQ(second.Record().MenuEntry(1).view(), "Z");
  EXPECT_EQ(second.Decode(1, false), Unphrased(70));
  EXPECT_EQ(out.bound->summary.lines, first.Record().LineCount() + second.Record().LineCount());
  EXPECT_EQ(out.bound->summary.sections, 2u) << "the continued section is not counted twice";
}

TEST(Markdown, TextWithoutHeadingsBecomesVolumesCutBetweenParagraphs) {
  // 2,800 paragraphs of one 70-letter word: lines of 71 bytes with a blank
  // line of 1 between them, 201,599 bytes: four volumes.
  std::string body;
  for (int i = 0; i < 2800; ++i) body += Unphrased(70) + "\n\n";
  ASSERT_GE(body.size(), 200000u);
  auto out = BindMarkdown(body);
  ASSERT_TRUE(out.bound);
  ASSERT_EQ(out.bound->volumes.size(), 4u);
  std::size_t lines = 0;
  for (std::size_t v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    testing::Opened o(out.bound->volumes[v]);
    EXPECT_EQ(o.Record().SectionCount(), 0);
    uint16_t n = o.Record().LineCount();
    lines += n;
    EXPECT_EQ(o.Decode(1, false), Unphrased(70)) << "a volume begins with a paragraph";
    if (v < 3) {
      EXPECT_EQ(o.Decode(n), "") << "and the one before ends after its blank line";
    }
  }
  EXPECT_EQ(lines, 2800u * 2 - 1);
  EXPECT_EQ(out.bound->summary.volumes, 4u);
}

// Markdown of any shape binds to a sound image or fails with messages; never
// a crash or a read past what was given (the sanitisers watch).
TEST(Markdown, RandomSourcesBindOrFailCleanly) {
  const std::string pieces[] = {"# ",
                                "## ",
                                "### ",
                                "\n",
                                "\n\n",
                                "- ",
                                "1. ",
                                "  ",
                                "> ",
                                "```\n",
                                "    ",
                                "---\n",
                                "*",
                                "**",
                                "`",
                                "[a](b)",
                                "![i](p)",
                                "<b>",
                                "| a | b |\n|---|:-:|\n",
                                "| c |",
                                "\\\n",
                                "word ",
                                "\xE2\x80\x9C",
                                "\xE2\x99\xA5",
                                "\xE2\x82\xAC",
                                "\t",
                                "[X:",
                                "-C-",
                                "&amp;",
                                "<https://x.y>",
                                "title: t\n",
                                "author:\n  - a\n",
                                "[^1]",
                                "\n[^1]: ",
                                "- [x] ",
                                "~~",
                                ":tada:",
                                "<br>",
                                "<details>\n<summary>s</summary>\n",
                                "<pre>\n",
                                "</pre>",
                                "<a href=\"#a\">",
                                "</a>",
                                "](#a)",
                                "<!--",
                                "<h1>",
                                "<li>",
                                "\xC3\xA9",
                                std::string(90, 'w')};
  std::mt19937 random(5);
  int bound = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string source = round % 5 == 0 ? "---\n" : "";
    int n = 1 + static_cast<int>(random() % 50);
    for (int i = 0; i < n; ++i) source += pieces[random() % std::size(pieces)];
    if (round % 5 == 0 && random() % 2) source += "\n---\n";
    if (round % 11 == 0) source[random() % source.size()] = static_cast<char>(random());
    auto out = BindMarkdown(source);
    if (out.bound) {
      ++bound;
      EXPECT_EQ(publication::ValidateImage(out.bound->image), std::nullopt) << source;
      for (const auto& m : out.messages) EXPECT_NE(m.find(": warning: "), std::string::npos) << m;
    } else {
      ASSERT_FALSE(out.messages.empty()) << source;
    }
  }
  EXPECT_GT(bound, 300);
}

// The project's own Markdown binds as it is.
TEST(Markdown, TheProjectsOwnDocumentsBind) {
  const std::filesystem::path root(QUIRE_SOURCE_DIR);
  for (const char* file :
       {"README.md", "docs/source-format.md", "docs/markdown.md", "books/sample.md"}) {
    SCOPED_TRACE(file);
    Diagnostics diagnostics(file);
    auto bound = BindSourceFile(root / file, diagnostics);
    EXPECT_TRUE(bound);
    EXPECT_EQ(diagnostics.All(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quire::bind
