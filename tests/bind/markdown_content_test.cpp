// What real Markdown holds, laid out line for line as the dump shows it:
// HTML read as text, footnotes, struck text, task lists, images, emoji
// shortcodes, wide tables and the list of addresses after each section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/html_text.h"
#include "bind_helpers.h"

namespace quire::bind {
namespace {

using testing::BindMarkdown;
using testing::DumpedLines;
using Lines = std::vector<std::string>;

// A titled source, so that no default title or introduction gets in the way.
const std::string kTitled = "---\ntitle: T\n---\n";

Lines Laid(const std::string& markdown, Lines expectedWarnings = {}) {
  auto out = BindMarkdown(kTitled + markdown);
  EXPECT_TRUE(out.bound) << (out.messages.empty() ? "" : out.messages[0]);
  EXPECT_EQ(out.warnings, expectedWarnings);
  return out.bound ? DumpedLines(out.bound->image) : Lines{};
}

// Takes a string, not a char, because the box-drawing characters repeated with it are several
// bytes each in UTF-8.
std::string Repeated(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(HtmlText, TagsTextAndCharacterReferences) {
  std::vector<HtmlToken> t = ReadHtml(
      "<p align=\"center\">A &amp; B<br/>\n<!-- gone\n--><IMG SRC=x alt='L&eacute;'>"
      "<script>if (a < b) x();</script>a < b</p>");
  std::vector<std::string> shown;
  for (const HtmlToken& token : t) {
    std::string s = token.kind == HtmlToken::kText      ? "text " + token.text
                    : token.kind == HtmlToken::kOpenTag ? "<" + token.name
                                                        : "</" + token.name;
    shown.push_back(s + " @" + std::to_string(token.line) + ":" + std::to_string(token.byte));
  }
  // Lines and bytes count from zero and refer to the source as written. The first tag is 18 bytes
  // long, so the text starts at 0:18; "A &amp; B" takes 9 bytes there, which puts br at 27
  // although the decoded text is shorter. The comment and the script's body give no token but
  // still move the position on, and a '<' followed by a blank stays text.
  EXPECT_EQ(shown, (std::vector<std::string>{"<p @0:0", "text A & B @0:18", "<br @0:27",
                                             "text \n @0:32", "<img @2:3", "<script @2:30",
                                             "</script @2:53", "text a < b @2:62", "</p @2:67"}));
  EXPECT_EQ(t[0].Attribute("align"), "center");
  // Token 4 is the IMG tag: names are matched in lower case, values may be quoted or bare, and
  // references in them are decoded.
  EXPECT_EQ(t[4].Attribute("alt"), "L\xC3\xA9");
  EXPECT_EQ(t[4].Attribute("src"), "x");
  struct Case {
    const char* in;
    const char* out;
  };
  // Decimal 8212 and hexadecimal 2014 are the same dash. The last case holds what must stay as
  // written: an unknown name, a bare ampersand, a missing semicolon and numbers without valid
  // digits.
  const Case references[] = {
      {"&lt;&gt;&quot;&#39;", "<>\"'"},
      {"&#8212;&#x2014;", "\xE2\x80\x94\xE2\x80\x94"},
      {"&nbsp;", "\xC2\xA0"},
      {"&frac12;", "\xC2\xBD"},
      {"&nosuch; & &amp &#; &#xZ;", "&nosuch; & &amp &#; &#xZ;"},
  };
  for (const Case& c : references) EXPECT_EQ(DecodeCharacterReferences(c.in), c.out) << c.in;
}

// Line breaks in the output come from the tags, except in pre, which keeps its own lines and
// blanks. Script and comment leave nothing behind, and the HTML link is numbered and listed like a
// Markdown one.
TEST(MarkdownContent, HtmlKeepsItsTextWithoutTheTags) {
  EXPECT_EQ(Laid("<p align=\"center\">\n  <img src=\"logo.png\" alt=\"Logo\">\n</p>\n"
                 "<h1 align=\"center\">Name &amp; Co &eacute;</h1>\n"
                 "<p>A <b>bold</b> claim<br>on two lines, <a href=\"https://x.org\">a site</a>."
                 "</p>\n<!-- a comment\nover lines -->\n<script>var x = \"<b>\";</script>\n"
                 "<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n<pre>\n  kept   as\n    written\n"
                 "</pre>\n<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr>"
                 "</table>\n\nText <kbd>Ctrl</kbd>,<br> <img src=x alt=\"icon\"> "
                 "<sup>1</sup> <em>end</em>.\n"),
            (Lines{"[image: Logo]",
                   "",
                   "{b}Name & Co \xC3\xA9{/b}",
                   "",
                   "A {b}bold{/b} claim",
                   "on two lines, a site[1].",
                   "",
                   "\xE2\x88\x99 one",
                   "\xE2\x88\x99 two",
                   "",
                   "{u}  kept   as{/u}",
                   "{u}    written{/u}",
                   "",
                   "a b",
                   "c d",
                   "",
                   "Text {u}Ctrl{/u},",
                   "[image: icon] 1 {i}end{/i}.",
                   "",
                   "[1] https://x.org"}));
  // <details> and <summary>: a bold line, then what it holds.
  EXPECT_EQ(Laid("<details>\n<summary>Click to see</summary>\n\nThe **hidden** text.\n\n"
                 "</details>\n\nAfter.\n"),
            (Lines{"{b}Click to see{/b}", "", "The {b}hidden{/b} text.", "", "After."}));
}

// Notes and links share one count, in order of first reference: the two notes take 1 and 2, the
// link 3, and the link inside the second note comes after them as 4. Section B counts from 1 again
// and repeats the note it refers to. The unused note appears nowhere.
TEST(MarkdownContent, FootnotesAreNumberedNotesListedWithTheLinks) {
  EXPECT_EQ(
      Laid("# A\n\nA claim[^1] and another[^long], the first again[^1] and a "
           "[link](https://a.org).\n\n[^1]: The first note.\n[^long]: A note of two "
           "paragraphs, with a [link](https://b.org) of its own.\n\n    Its second "
           "paragraph.\n[^unused]: Never referred to.\n\n# B\n\nOnce more[^1].\n"),
      (Lines{"{b}A{/b}", "\xE2\x95\x90", "",
             "A claim[1] and another[2], the first again[1] and a link[3].", "",
             "[1] The first note.", "[2] A note of two paragraphs, with a link[4] of its own.", "",
             "    Its second paragraph.", "[3] https://a.org", "[4] https://b.org", "", "{b}B{/b}",
             "\xE2\x95\x90", "", "Once more[1].", "", "[1] The first note."}));
}

// One tilde or two give the same mark. A wrapped task item is indented by 4, the width of its box
// and blank. Image addresses are not listed, but the link around an image is. A colon pair inside
// a time or after a letter, or around a capitalised name, is no shortcode.
TEST(MarkdownContent, StruckTextTasksImagesAndShortcodes) {
  EXPECT_EQ(
      Laid("Old ~~wrong~~ and ~struck~ text; a ~~**bold** strike~~.\n\n- [x] done\n- [ ] to do, "
           "with a text long enough to wrap under its own first word, here and there\n- plain\n\n"
           "3. [x] third\n\n![Logo](logo.png) ![](blank.png) "
           "[![Build status](b.svg)](https://ci.org)\n\nShip it :rocket: :white_check_mark: "
           ":+1: but not 10:30:00, std::vector: or a:b: or :Capital:.\n"),
      (Lines{"Old ~~wrong~~ and ~~struck~~ text; a ~~{b}bold{/b} strike~~.", "",
             "[\xE2\x88\x9A] done",
             "[ ] to do, with a text long enough to wrap under its own first word, here",
             "    and there", "\xE2\x88\x99 plain", "", "3. [\xE2\x88\x9A] third", "",
             "[image: Logo] [image] [image: Build status][1]", "",
             "Ship it [rocket] [white check mark] [+1] but not 10:30:00, std::vector: or",
             "a:b: or :Capital:.", "", "[1] https://ci.org"}));
  // Code keeps what it holds as written.
  EXPECT_EQ(Laid("`:tada: ~~x~~`\n"), Lines{"{u}:tada: ~~x~~{/u}"});
}

TEST(MarkdownContent, TablesAreNeverCutBelowTheirLongestWord) {
  // Five columns whose longest words alone are 116 columns wide: the table
  // keeps that width, and the reader scrolls sideways.
  std::string table = "| H1 | H2 | H3 | H4 | H5 |\n|---|---|---|---|---|\n|";
  for (int c = 0; c < 5; ++c) table += " alpha" + std::to_string(c) + " betaverylongwordhere |";
  // The longest word has 20 letters; with a blank on each side a column is 22 wide, and five
  // columns with six bars make 5 * 22 + 6 = 116.
  const std::string bar = "\xE2\x94\x82", line = Repeated("\xE2\x94\x80", 22);
  auto rule = [&](const char* left, const char* tee, const char* right) {
    return left + Repeated((line + tee).c_str(), 4) + line + right;
  };
  std::string header = bar, first = bar, second = bar;
  for (int c = 0; c < 5; ++c) {
    // The bold marks take no columns: "H1" and 18 blanks fill the 20 of the cell, as "alpha0" and
    // 14 do below.
    header += " {b}H" + std::to_string(c + 1) + "{/b}" + std::string(18, ' ') + " " + bar;
    first += " alpha" + std::to_string(c) + std::string(14, ' ') + " " + bar;
    second += " betaverylongwordhere " + bar;
  }
  EXPECT_EQ(Laid(table + "\n"),
            (Lines{rule("\xE2\x94\x8C", "\xE2\x94\xAC", "\xE2\x94\x90"), header,
                   rule("\xE2\x94\x9C", "\xE2\x94\xBC", "\xE2\x94\xA4"), first, second,
                   rule("\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\x98")}));
  // Wider than the reader's 255 columns even so: cut, with a warning.
  std::string wide =
      "| a | b |\n|---|---|\n| " + std::string(150, 'x') + " | " + std::string(150, 'y') + " |\n";
  // Two words of 150 with their blanks and three bars need 2 * 152 + 3 = 307 columns. Cut to 121
  // letters each they take 2 * 123 + 3 = 249.
  Lines cut = Laid(wide, {"t.md:4:1: warning: the table is 307 columns wide at its narrowest, "
                          "more than the 249 a line of the reader holds with its margin and "
                          "formatting: words in its cells are cut"});
  ASSERT_EQ(cut.size(), 6u);
  EXPECT_EQ(cut[3], "\xE2\x94\x82 " + std::string(121, 'x') + " \xE2\x94\x82 " +
                        std::string(121, 'y') + " \xE2\x94\x82");
}

TEST(MarkdownContent, TheLinkListKeepsAddressesWholeAndNamesSections) {
  // 124 characters, far wider than the text wraps, so a broken address would show as an extra
  // line.
  const std::string url = "https://example.com/" + std::string(100, 'p') + "/end";
  EXPECT_EQ(Laid("See [it](" + url + ").\n"), (Lines{"See it[1].", "", "[1] " + url}));
  // A link in a heading that starts a section is listed in that section.
  EXPECT_EQ(Laid("Intro [i](https://i.org).\n\n# [Name](https://n.org)\n\nText.\n"),
            (Lines{"Intro i[1].", "", "[1] https://i.org", "", "{b}Name[1]{/b}",
                   Repeated("\xE2\x95\x90", 7), "", "Text.", "", "[1] https://n.org"}));
  // A link to a heading of the book is listed by the section it leads to,
  // before or after it, and a sub-heading by the section it stands in.
  auto out = BindMarkdown(
      "---\ntitle: T\nsection-levels: 1\n---\n# Start\n\nSee [use](#how-to-use), "
      "[options](#Options), [again](#start), [the second](#start-1), [nowhere](#nope) and "
      "[HTML](#how%2dto-use).\n\n# How to use\n\n## Options\n\n<a href=\"#start\">Back</a>\n\n"
      "# Start\n");
  ASSERT_TRUE(out.bound);
  // The link to #nope leads to no heading, yet it brings no warning: its address is listed as
  // written.
  EXPECT_EQ(out.messages, Lines{});
  // With section-levels 1, Options is no section, so its link names "How to use". Fragments match
  // whatever their case and with %2d decoded to a dash. The second Start has the anchor start-1,
  // so entries 3 and 4 read alike but stand for different headings.
  EXPECT_EQ(DumpedLines(out.bound->image),
            (Lines{"{b}Start{/b}",
                   "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90",
                   "",
                   "See use[1], options[2], again[3], the second[4], nowhere[5] and HTML[6].",
                   "",
                   "[1] section \"How to use\"",
                   "[2] section \"How to use\"",
                   "[3] section \"Start\"",
                   "[4] section \"Start\"",
                   "[5] #nope",
                   "[6] section \"How to use\"",
                   "",
                   "{b}How to use{/b}",
                   Repeated("\xE2\x95\x90", 10),
                   "",
                   "{b}Options{/b}",
                   "",
                   "Back[1]",
                   "",
                   "[1] section \"Start\"",
                   "",
                   "{b}Start{/b}",
                   Repeated("\xE2\x95\x90", 5)}));
}

}  // namespace
}  // namespace quire::bind
