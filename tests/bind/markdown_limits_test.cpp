// Markdown sources of shapes no book has: nesting deeper than a screen can
// show, table rows and tables too big for any publication, paragraphs that
// open thousands of images. Each binds or is refused with a located message,
// never a crash, and what it keeps is what a screen could show.
#include "bind/markdown_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind_helpers.h"

namespace quire::bind {
namespace {

using testing::BindMarkdown;
using testing::DumpedLines;

std::string Times(const std::string& piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// A table of `columns` columns and `rows` rows of one cell each.
std::string Table(std::size_t columns, std::size_t rows, const std::string& row = "x") {
  return "|" + Times("a|", columns) + "\n|" + Times("-|", columns) + "\n" + Times(row + "\n", rows);
}

struct Case {
  const char* what;
  std::string source;
  bool binds;
  std::string message;  // the start of the first message after "t.md:LINE:COLUMN: "
  std::string at;       // "LINE:COLUMN" of that message
};

TEST(MarkdownLimits, ShapesNoBookHasBindOrAreRefusedWithALocatedMessage) {
  const std::string deep =
      "warning: more than 100 levels of nesting: the deeper ones are laid "
      "out at that depth";
  const std::string cut = "warning: a table row is cut after its 64th '|'";
  const std::string images = "warning: more than 256 images open in one paragraph";
  const std::string marks = "warning: more than 1,024 '*', '_', '~' and '[' in one paragraph";
  const Case cases[] = {
      {"20,000 nested lists", Times("- ", 20000) + "a\n", true, deep, "1:201"},
      {"20,000 nested quotes", Times(">", 20000) + " a\n", true, deep, "1:101"},
      {"30,000 nested numbered lists", Times("1. ", 30000) + "\n", false, deep, "1:301"},
      {"quotes and lists in turn", Times("> - ", 5000) + "a\n", true, deep, "1:201"},
      {"a table row of 100,000 cells", Table(2, 1, Times("x|", 100000)), true, cut, "3:129"},
      {"a table of 20,000 columns", Table(20000, 5), true, cut, "1:128"},
      {"a table whose rows the library fills out, past what a book holds", Table(64, 70000, "x"),
       false, "the tables have more than 4,128,768 cells, more than a book holds", "64514:1"},
      {"80,000 images opened in one paragraph", Times("![[]()", 80000) + "\n", true, images,
       "1:1537"},
      {"2,200,000 list items", Times("- a\n", 2200000), false,
       "the source has more than 2,150,400 paragraphs, list items and other blocks", "2150401:1"},
      {"2,200,000 paragraphs", Times("a\n\n", 2200000), false,
       "the source has more than 2,150,400 paragraphs", "4300801:1"},
      {"20,000 links and emphases in one paragraph, over lines", Times("[*a* _b_](u)\n", 20000),
       true, marks, "205:8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = BindMarkdown(c.source);
    EXPECT_EQ(out.bound.has_value(), c.binds);
    ASSERT_FALSE(out.messages.empty());
    bool found = false;
    for (const std::string& m : out.messages)
      found = found || m.rfind("t.md:" + c.at + ": " + c.message, 0) == 0;
    EXPECT_TRUE(found) << out.messages[0];
  }
}

// What the deepest levels keep: their text, at the depth of the last level
// laid out; and what a cut table keeps: the columns that fit a line.
TEST(MarkdownLimits, WhatIsKeptIsWhatAScreenCouldShow) {
  auto lists = BindMarkdown(Times("- ", 300) + "deep\n");
  ASSERT_TRUE(lists.bound);
  // A bullet or a dash, and a blank, for each of the 100 levels laid out.
  std::string indentation;
  for (int level = 1; level <= 100; ++level) indentation += level % 2 ? "\u2219 " : "- ";
  EXPECT_EQ(DumpedLines(lists.bound->image), std::vector<std::string>{indentation + "deep"});

  auto table = BindMarkdown(Table(1000, 1));
  ASSERT_TRUE(table.bound);
  std::string top = DumpedLines(table.bound->image).at(0);
  std::size_t tees = 0;
  for (std::size_t at = 0; (at = top.find("\u252C", at)) != std::string::npos; ++at) ++tees;
  EXPECT_EQ(tees + 1, 63u) << top;  // the 63 cells between the 64 bars
}

// The caps touch nothing a publication could hold: a real table and a
// paragraph of many images reach the library as they were written.
TEST(MarkdownLimits, SourcesABookCouldHoldAreGivenAsWritten) {
  const std::string sources[] = {
      Table(63, 900, "|" + Times("x|", 63)),
      Times("![an image](p.png) ", 256) + "\n\n" + Times("![an image](p.png) ", 256),
      "```\n" + Times("|", 1000) + "\n```\n",
      "Code:\n\n" + Times("    a[i] = *p++;\n", 2000),
      Table(3, 1000, "| *a* | _b_ | [c](d) |"),
      Times("- ", 100) + "a\n",
      // A changelog: a long tight list, each item with its own links and emphasis.
      Times("* \\[[`aa49bf53f2`](https://c/aa49bf53f2)] - **doc**: a fix [#26412](https://p)\n",
            2000),
  };
  for (const std::string& source : sources) {
    std::string capped;
    Diagnostics diagnostics("t.md");
    EXPECT_TRUE(CapForLibrary(source, capped, diagnostics));
    EXPECT_EQ(capped, source);
    EXPECT_TRUE(diagnostics.All().empty()) << diagnostics.All()[0];
  }
}

}  // namespace
}  // namespace quire::bind
