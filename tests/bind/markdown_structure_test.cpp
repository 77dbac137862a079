// Markdown documents written for other tools: the sections, the title and
// the info screen come from the document itself, and front matter meant for
// another program is ignored with a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/markdown_outline.h"
#include "bind_helpers.h"

namespace quire::bind {
namespace {

using testing::BindMarkdown;
using testing::DumpedLines;
using testing::Opened;
using Lines = std::vector<std::string>;

std::string Show(const std::vector<int>& levels) {
  std::string s;
  for (int l : levels) s += std::to_string(l) + " ";
  return s;
}

// Levels of headings in document order.
std::vector<int> Repeat(int level, int times, std::vector<int> before = {}) {
  before.insert(before.end(), static_cast<std::size_t>(times), level);
  return before;
}

TEST(MarkdownOutline, SectionLevelsFromTheHeadingsADocumentHas) {
  struct Case {
    std::vector<int> levels;
    int sectionLevels;
  };
  const Case cases[] = {
      {{}, 0},                           // no headings, no sections
      {{3, 3, 3}, 3},                    // a README of ### headings
      {{1, 2, 2, 3, 2}, 2},              // a title, sections, sub-headings
      {{1, 3, 3, 4}, 3},                 // a title over ### sections
      {{2, 4, 4, 2}, 4},                 // the levels it has, not the first two there are
      {{3, 1, 2}, 2},                    // the order does not matter
      {{6}, 6},                          // one level of any height
      {Repeat(2, 50, Repeat(1, 6)), 2},  // 56 sections fit the menu
      {Repeat(2, 50, Repeat(1, 7)), 1},  // 57 do not: the highest level alone
      {Repeat(2, 70, {1}), 2},           // one title heading alone is no menu
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.levels));
    EXPECT_EQ(InferSectionLevels(c.levels), c.sectionLevels);
  }
}

TEST(MarkdownOutline, TheHeadingThatNamesADocument) {
  struct Case {
    std::vector<int> levels;
    int title;
  };
  const Case cases[] = {
      {{}, -1},     {{1, 2, 2}, 0}, {{3}, 0},     {{2, 3, 3}, 0},
      {{2, 2}, -1}, {{1, 1}, -1},   {{2, 1}, -1}, {{3, 3, 3}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.levels));
    EXPECT_EQ(TitleHeadingIndex(c.levels), c.title);
  }
}

TEST(MarkdownOutline, AnchorsAreMadeAsWebPagesMakeThem) {
  AnchorNames names;
  EXPECT_EQ(names.Add("How to use"), "how-to-use");
  EXPECT_EQ(names.Add("Key features!"), "key-features");
  EXPECT_EQ(names.Add("C++ & `make`: a guide"), "c--make-a-guide");
  EXPECT_EQ(names.Add("snake_case and-dash"), "snake_case-and-dash");
  EXPECT_EQ(names.Add("How to use"), "how-to-use-1");
  EXPECT_EQ(names.Add("How to use"), "how-to-use-2");
  EXPECT_EQ(names.Add("Caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(FragmentAnchor("caf%C3%A9"), "caf\xC3\xA9");
  EXPECT_EQ(FragmentAnchor("100%"), "100%");
}

// The sections a bound Markdown source has: first line and caption.
std::vector<std::pair<int, std::string>> Sections(const BoundImage& bound) {
  Opened o(bound.image);
  std::vector<std::pair<int, std::string>> sections;
  for (int k = 1; k <= o.Record().SectionCount(); ++k)
    sections.emplace_back(o.Record().SectionTable(k), std::string(o.Record().MenuEntry(k).view()));
  return sections;
}
using SectionList = std::vector<std::pair<int, std::string>>;

TEST(MarkdownOutline, AReadmeOfLowHeadingsGetsItsSections) {
  const std::string readme = "Intro.\n\n### Install\n\nx\n\n### Use\n\ny\n";
  auto out = BindMarkdown(readme);
  ASSERT_TRUE(out.bound);
  EXPECT_EQ(out.messages, Lines{});
  EXPECT_EQ(Sections(*out.bound), (SectionList{{1, "Introduction"}, {3, "Install"}, {8, "Use"}}));
  // The front matter's section-levels counts from the top, as ever: level 1
  // alone leaves these headings bold lines.
  auto one = BindMarkdown("---\nsection-levels: 1\n---\n" + readme);
  ASSERT_TRUE(one.bound);
  EXPECT_EQ(Sections(*one.bound), SectionList{});
  // The command line's --section-levels wins over the front matter.
  ParseOptions options;
  options.sectionLevels = 4;
  auto four = BindMarkdown("---\nsection-levels: 1\n---\n" + readme, options);
  ASSERT_TRUE(four.bound);
  EXPECT_EQ(Sections(*four.bound).size(), 3u);
  // Headings in lists and quotes start no section, nor count for the levels.
  auto nested = BindMarkdown("## A\n\n> # Quoted\n\n- # Listed\n\n## B\n");
  ASSERT_TRUE(nested.bound);
  EXPECT_EQ(Sections(*nested.bound), (SectionList{{1, "A"}, {8, "B"}}));
}

TEST(MarkdownOutline, TextBeforeTheFirstSectionIsASectionOfItsOwn) {
  // A README's introduction and its sub-headings are not shown under the
  // next section's caption.
  const std::string body =
      "<!-- badges -->\n\nA tool.\n\n### Key features\n\n- fast\n\n# Name\n\nAbout.\n\n"
      "## How to use\n\nRun it.\n";
  auto out = BindMarkdown(body);
  ASSERT_TRUE(out.bound);
  EXPECT_EQ(out.messages, Lines{});
  EXPECT_EQ(Sections(*out.bound),
            (SectionList{{1, "Introduction"}, {7, "Name"}, {12, "How to use"}}));
  EXPECT_EQ(DumpedLines(out.bound->image),
            (Lines{"A tool.", "", "{b}Key features{/b}", "", "\xE2\x88\x99 fast", "", "{b}Name{/b}",
                   "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90", "", "About.", "",
                   "{b}How to use{/b}",
                   "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2"
                   "\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80",
                   "", "Run it."}));
  // With a title of its own the introduction is captioned with it.
  auto titled = BindMarkdown("---\ntitle: The Tool\n---\n" + body);
  ASSERT_TRUE(titled.bound);
  EXPECT_EQ(Sections(*titled.bound).front(), (std::pair<int, std::string>{1, "The Tool"}));
  // No text before the first heading, no introduction; no headings, no sections.
  auto none = BindMarkdown("<!-- only a comment -->\n\n# A\n\nx\n\n# B\n");
  ASSERT_TRUE(none.bound);
  EXPECT_EQ(Sections(*none.bound), (SectionList{{1, "A"}, {6, "B"}}));
  auto plain = BindMarkdown("Just text.\n\nMore.\n");
  ASSERT_TRUE(plain.bound);
  EXPECT_EQ(Sections(*plain.bound), SectionList{});
  // The introduction counts among the 56 sections of a volume's menu: the
  // 56th heading begins a second volume.
  std::string many = "Intro.\n\n";
  for (int i = 1; i <= 56; ++i) many += "## H" + std::to_string(i) + "\n\n";
  auto full = BindMarkdown(many);
  ASSERT_TRUE(full.bound);
  EXPECT_EQ(full.warnings, Lines{});
  EXPECT_EQ(Sections(*full.bound).size(), 56u);
  ASSERT_EQ(full.bound->volumes.size(), 2u);
  BoundImage second{full.bound->volumes[1], {}, {}};
  EXPECT_EQ(Sections(second), (SectionList{{1, "H56"}}));
}

TEST(MarkdownOutline, TheTitleComesFromTheDocument) {
  struct Case {
    std::string name, source, title;
    Lines warnings;
  };
  const std::string longName = "a-very-long-name-for-a-small-book.md";
  const Case cases[] = {
      {"t.md", "---\ntitle: Given\n---\n# Heading\n", "Given", {}},
      // The heading that stands alone at the top names the document.
      {"t.md", "# Name\n\n## A\n\n## B\n", "Name", {}},
      {"t.md", "<h1 align=\"center\">Html Name</h1>\n\nx\n\n## A\n\n## B\n", "Html Name", {}},
      // Without one, the file's name.
      {"notes.md", "## A\n\n## B\n", "notes.md", {}},
      {"notes.md", "# One\n\n# Two\n", "notes.md", {}},
      {"notes.md", "Text.\n", "notes.md", {}},
      // Too long a title is cut, with a warning wherever it came from.
      {"t.md",
       "---\ntitle: \"" + std::string(40, 't') + "\"\n---\nx\n",
       std::string(30, 't'),
       {"t.md:2:39: warning: the title is 40 characters long and is cut to 30"}},
      {"t.md",
       "Intro.\n\n# " + std::string(35, 'h') + "\n",
       std::string(30, 'h'),
       {"t.md:3:1: warning: the title, taken from this heading, is 35 characters long and is "
        "cut to 30",
        "t.md:3:1: warning: the title (30 characters) and this caption (35) are too long "
        "together: the caption runs 8 columns into the key hints of the title row (57 fit "
        "together)"}},
      {longName,
       "x\n",
       longName.substr(0, 30),
       {longName +
        ":1:1: warning: the title, taken from the file name, is 36 characters long and is cut "
        "to 30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto out = BindMarkdown(c.source, {}, c.name);
    ASSERT_TRUE(out.bound) << out.messages[0];
    EXPECT_EQ(out.warnings, c.warnings);
    EXPECT_EQ(Opened(out.bound->image).Record().Title().view(), c.title);
  }
}

// The info screen's lines of a bound Markdown source.
Lines InfoLines(const BoundImage& bound) {
  Opened o(bound.image);
  Lines lines;
  for (int i = 1; i <= o.Record().InfoLineCount(); ++i)
    lines.emplace_back(o.Record().InfoLine(i).view());
  return lines;
}

TEST(MarkdownOutline, TheInfoScreenNamesTheDocument) {
  ParseOptions at;
  at.boundAt = 1700000000;  // 2023-11-14 22:13:20 UTC
  auto plain = BindMarkdown("# Tea\n\nText.\n", at, "tea.md");
  ASSERT_TRUE(plain.bound);
  EXPECT_EQ(InfoLines(*plain.bound),
            (Lines{"Tea", "", "Source: tea.md", "Bound: 2023-11-14 22:13"}));
  // Author, date and description, as other tools write them: a list of
  // authors, a folded description.
  auto full = BindMarkdown(
      "---\nauthor:\n  - Ann Lee\n  - Bob\ndate: 2024-05-01\ndescription: >\n  A short guide to\n"
      "\n  tea and \"how\" to brew it.\n---\n# Tea\n",
      at, "tea.md");
  ASSERT_TRUE(full.bound);
  EXPECT_EQ(full.messages, Lines{});
  EXPECT_EQ(
      InfoLines(*full.bound),
      (Lines{"Tea", "", "A short guide to tea and \"how\" to brew it.", "", "Author: Ann Lee, Bob",
             "Date: 2024-05-01", "Source: tea.md", "Bound: 2023-11-14 22:13"}));
  // A title that is only the file's name is not said twice.
  auto unnamed = BindMarkdown("Text.\n", at, "notes.md");
  ASSERT_TRUE(unnamed.bound);
  EXPECT_EQ(InfoLines(*unnamed.bound), (Lines{"Source: notes.md", "Bound: 2023-11-14 22:13"}));
  // Info lines of its own are the whole info screen.
  auto own = BindMarkdown("---\ninfo: Mine\nauthor: Ann\n---\nText.\n", at);
  ASSERT_TRUE(own.bound);
  EXPECT_EQ(InfoLines(*own.bound), Lines{"Mine"});
  // Ten lines at most: a long description gives way, with a warning.
  std::string words;
  for (int i = 0; i < 60; ++i) words += " word" + std::to_string(i);
  auto cut =
      BindMarkdown("---\ntitle: T\nauthor: A\ndate: D\ndescription:" + words + "\n---\nx\n", at);
  ASSERT_TRUE(cut.bound);
  EXPECT_EQ(cut.warnings, (Lines{"t.md:5:14: warning: the info screen has room for 3 lines of "
                                 "this, not 8: it is cut"}));
  Lines info = InfoLines(*cut.bound);
  ASSERT_EQ(info.size(), 10u);
  EXPECT_EQ(info[2].substr(0, 12), "word0 word1 ");
  EXPECT_EQ(Lines(info.begin() + 5, info.end()),
            (Lines{"", "Author: A", "Date: D", "Source: t.md", "Bound: 2023-11-14 22:13"}));
}

TEST(MarkdownOutline, FrontMatterForOtherToolsIsIgnoredWithAWarning) {
  auto out = BindMarkdown(
      "---\nlayout: post\ncategory: docs\nhide-toc: true\nhide_toc: true\ntags:\n  - a\n  - b\n"
      "SPDX-License-Identifier: MIT\ntitle: Kept\n---\nText.\n");
  ASSERT_TRUE(out.bound) << out.messages[0];
  EXPECT_EQ(out.messages,
            (Lines{"t.md:2:1: warning: unknown front matter key 'layout' is ignored",
                   "t.md:3:1: warning: unknown front matter key 'category' is ignored",
                   "t.md:4:1: warning: unknown front matter key 'hide-toc' is ignored",
                   "t.md:5:1: warning: unknown front matter key 'hide_toc' is ignored",
                   "t.md:6:1: warning: unknown front matter key 'tags' is ignored",
                   "t.md:9:1: warning: unknown front matter key 'spdx-license-identifier' is "
                   "ignored"}));
  EXPECT_EQ(Opened(out.bound->image).Record().Title().view(), "Kept");
  EXPECT_EQ(DumpedLines(out.bound->image), Lines{"Text."});
  // The body keeps its line numbers after a front matter with lists in it.
  auto placed = BindMarkdown("---\ntitle: T\ntags:\n  - a\n---\n# " + std::string(41, 'c') + "\n");
  EXPECT_EQ(placed.messages.back(),
            "t.md:6:1: warning: the caption is 41 characters long and is cut to 40 for the "
            "section menu");
}

}  // namespace
}  // namespace quire::bind
