// What an author reads: exact places, every fault of a run in line order,
// one fault for one cause, messages that name the fix, and the warnings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind_helpers.h"

namespace quire::bind {
namespace {

using testing::BindText;
using Messages = std::vector<std::string>;

// Places: columns count characters as an editor shows them.
TEST(AuthorMessages, PlacesAreLinesAndCharacterColumns) {
  struct Case {
    const char* what;
    std::string source;
    Messages messages;
  };
  // Three bytes but one character, so a place counted in bytes would differ from the expected
  // column for whatever follows it on the line.
  const std::string curly = "\xE2\x80\x9C";
  const std::string curlyFault =
      "'\xE2\x80\x9C' (U+201C) has no code page 437 form; write '\"' (or use @typography ascii)";
  // Some literals are split after a hex escape because the escape takes every hex digit that
  // follows: \xE9 and a joined b would be read as one number. In the first case a, the bad byte, b
  // and the next bad byte take columns 1 to 4, so the faults are at 2 and 4. In the accent case e
  // and its accent share column 1, x is column 2 and the quote column 3.
  const Case cases[] = {
      {"malformed bytes, each one column",
       "@section One\na\xE9"
       "b\xE9"
       "c\n\xE9\xE9\xE9x\nok \xC3\xA9\n",
       {"t.qsrc:2:2: malformed UTF-8", "t.qsrc:2:4: malformed UTF-8", "t.qsrc:3:1: malformed UTF-8",
        "t.qsrc:3:2: malformed UTF-8", "t.qsrc:3:3: malformed UTF-8"}},
      {"CR LF lines",
       "@section One\r\nab" + curly + "\r\n" + curly + "\r\n",
       {"t.qsrc:2:3: " + curlyFault, "t.qsrc:3:1: " + curlyFault}},
      {"a byte-order mark takes no column",
       "\xEF\xBB\xBF"
       "ab" +
           curly + "\n",
       {"t.qsrc:1:3: " + curlyFault}},
      {"a combining accent stays in its letter's column",
       "e\xCC\x81"
       "x" +
           curly + "\n",
       {"t.qsrc:1:1: U+0301 (a combining mark) has no code page 437 form; write the accented "
        "letter as one character",
        "t.qsrc:1:3: " + curlyFault}},
      {"accented letters and box characters are one column each",
       "\xC3\xA9\xE2\x94\x80\xC3\xBC" + curly + "\n",
       {"t.qsrc:1:4: " + curlyFault}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole list is compared, so an extra message fails a case just as a missing or misplaced
    // one does.
    EXPECT_EQ(BindText(c.source).messages, c.messages);
  }
}

TEST(AuthorMessages, EveryFaultInOneRunInLineOrder) {
  const std::string source =
      "Text before any section\n"  // 1: reported at its place, first
      "@titel A Book\n"            // 2
      "@section One\n"             // 3
      "A \xE2\x80\x9Cquote\n"      // 4
      "@drawing\n"                 // 5
      "|a\tb\n"                    // 6: the tab, and no false colour fault
      "@end\n"                     // 7
      "@colour-drawing\n"          // 8
      "|a\tb\n"                    // 9
      ":   \n"                     // 10: as long as its row, tab included
      "@end\n"                     // 11
      "[X nope]\n";                // 12: a program-line fault, found in the same run
  EXPECT_EQ(BindText(source).messages,
            (Messages{
                "t.qsrc:1:1: text before the first @section: once there are sections, every "
                "line belongs to one",
                "t.qsrc:2:1: unknown directive @titel (did you mean @title?); a text line that "
                "begins with '@' is written '@@'",
                "t.qsrc:4:3: '\xE2\x80\x9C' (U+201C) has no code page 437 form; write '\"' (or "
                "use @typography ascii)",
                "t.qsrc:6:3: control character U+0009 is not allowed here; write the glyph of the "
                "byte you mean",
                "t.qsrc:9:3: control character U+0009 is not allowed here; write the glyph of the "
                "byte you mean",
                "t.qsrc:12:1: program line: no ':' before the command, as in [X:command]caption",
            }));
}

// What follows the open drawing decides the message. A directive or the end of the file before any
// @end means the drawing is unclosed; an @end further down means that one row lacks its bar.
TEST(AuthorMessages, AMissingEndIsOneFault) {
  // The drawing runs into text and the next section: the cause once, at the
  // line where the @end belongs; the lines after it are text again.
  auto unclosed = BindText("@section A\n@drawing\n|ab\nSome text\nmore text\n@section B\nx\n");
  EXPECT_EQ(unclosed.messages,
            (Messages{"t.qsrc:4:1: the @drawing opened at 2:1 is not closed by @end"}));
  // At the end of the file it is named where it was opened.
  EXPECT_EQ(BindText("x\n@colour-drawing\n|ab\n").messages,
            (Messages{"t.qsrc:2:1: the @colour-drawing opened at 2:1 is not closed by @end"}));
  // With an @end further on, the line without its bar is the fault.
  EXPECT_EQ(BindText("x\n@drawing\n|ab\nno bar\n|cd\n@end\n").messages,
            (Messages{"t.qsrc:4:1: a drawing row begins with '|' (write '|' alone for an empty "
                      "row)"}));
}

TEST(AuthorMessages, An8BitFileIsNamedOnceWithItsFix) {
  // 60,000 accented Latin-1 letters: 50 places, the count of the rest, and
  // what the file is.
  std::string latin;
  for (int line = 0; line < 600; ++line) latin += std::string(100, '\xE9') + "\n";
  auto out = BindText("@section One\n" + latin);
  // 50 places, the guess at the encoding and the count of the rest make 52. The guess comes
  // second, right after the first place, which moves the 50th place to index 50.
  ASSERT_EQ(out.messages.size(), 52u);
  EXPECT_EQ(out.messages[0], "t.qsrc:2:1: malformed UTF-8");
  EXPECT_EQ(out.messages[1],
            "t.qsrc:2:1: the file looks like Latin-1 text, not UTF-8; convert it with: iconv -f "
            "latin1 -t utf-8 t.qsrc > NEW-FILE");
  EXPECT_EQ(out.messages[50], "t.qsrc:2:50: malformed UTF-8");
  // 60,000 less the 50 listed leaves 59,950, and the line is placed at the first byte that was not
  // listed, column 51.
  EXPECT_EQ(out.messages[51], "t.qsrc:2:51: and 59,950 more malformed UTF-8 bytes");
  // Curly quotes of Windows-1252 (93h, 94h) give it away.
  auto windows = BindText("A \x93quote\x94 and caf\xE9\n");
  // Three bad bytes (93h, 94h, E9h) and the guess at the encoding. Three are below the limit of
  // 50, so no line counts a rest.
  ASSERT_EQ(windows.messages.size(), 4u);
  EXPECT_EQ(windows.messages[1],
            "t.qsrc:1:3: the file looks like Windows-1252 text, not UTF-8; convert it with: iconv "
            "-f windows-1252 -t utf-8 t.qsrc > NEW-FILE");
  // A UTF-8 file with one stray byte is not taken for an 8-bit one.
  EXPECT_EQ(BindText("caf\xC3\xA9 \xE9\n").messages, (Messages{"t.qsrc:1:6: malformed UTF-8"}));
}

TEST(AuthorMessages, MessagesNameTheFix) {
  struct Case {
    std::string source;
    std::string message;
  };
  // A fix is offered only where there is one: the euro sign, @home and {xyzzy} get a plain
  // message, while near misses such as {tba} get a suggestion. Too few arguments are placed at the
  // directive, 1:1, but too many at the first one over: in @margin 2 3 the 3 is in column 11.
  const Case cases[] = {
      {"a\xE2\x80\x94"
       "b\n",
       "t.qsrc:1:2: '\xE2\x80\x94' (U+2014) has no code page 437 form; write '--' (or use "
       "@typography ascii)"},
      {"wait\xE2\x80\xA6\n",
       "t.qsrc:1:5: '\xE2\x80\xA6' (U+2026) has no code page 437 form; write '...' (or use "
       "@typography ascii)"},
      {"5 \xE2\x82\xAC\n", "t.qsrc:1:3: '\xE2\x82\xAC' (U+20AC) has no code page 437 form"},
      // Invisible characters are named by their codes.
      {"soft\xC2\xAD"
       "ly\n",
       "t.qsrc:1:5: U+00AD (soft hyphen) has no code page 437 form; leave it out (or use "
       "@typography ascii)"},
      {"zero\xE2\x80\x8Bwidth\n",
       "t.qsrc:1:5: U+200B (zero-width space) has no code page 437 form; leave it out (or use "
       "@typography ascii)"},
      {"thin\xE2\x80\x89space\n",
       "t.qsrc:1:5: U+2009 (thin space) has no code page 437 form; write a blank (or use "
       "@typography ascii)"},
      // A pasted no-break space is not the author's page break...
      {"no\xC2\xA0"
       "break\n",
       "t.qsrc:1:3: U+00A0 (no-break space) is not shown by the reader (its byte is the "
       "page-break character); write a blank (or use @typography ascii)"},
      // ... unless the author chose that byte for it.
      {"@page-break-char #255\nno\xC2\xA0"
       "break\n",
       "t.qsrc:2:3: U+00A0 (no-break space) is this publication's page-break character and "
       "would not be shown; write {page} for a page break"},
      {"@titel Book\nx\n",
       "t.qsrc:1:1: unknown directive @titel (did you mean @title?); a text line that begins "
       "with '@' is written '@@'"},
      {"@margn 2\nx\n",
       "t.qsrc:1:1: unknown directive @margn (did you mean @margin?); a text line that begins "
       "with '@' is written '@@'"},
      {"@home page\n",
       "t.qsrc:1:1: unknown directive @home; a text line that begins with '@' is written '@@'"},
      {"a {bold} b\n", "t.qsrc:1:3: unknown markup {bold} (did you mean {b}?)"},
      {"a {/italic} b\n", "t.qsrc:1:3: unknown markup {/italic} (did you mean {/i}?)"},
      {"a {tba} b\n", "t.qsrc:1:3: unknown markup {tba} (did you mean {tab}?)"},
      {"a {xyzzy} b\n", "t.qsrc:1:3: unknown markup {xyzzy}"},
      {"@colours 70 07 0x0E\nx\n",
       "t.qsrc:1:1: @colours needs 5 arguments, BAR TEXT BOLD ITALIC UNDERLINE; it got 3"},
      {"@menu-colours white/blue\nx\n",
       "t.qsrc:1:1: @menu-colours needs 2 arguments, NORMAL HIGHLIGHT; it got 1"},
      {"@margin 2 3\nx\n", "t.qsrc:1:11: too many arguments for @margin: it takes 1 (N), it got 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto out = BindText(c.source);
    // Fatal, because the next check reads the first message and an empty list has none.
    ASSERT_FALSE(out.messages.empty());
    // Only the first message is compared, so a case may cause further ones without failing.
    EXPECT_EQ(out.messages[0], c.message);
  }
}

// `count` sections of one line each, with captions `width` characters wide.
std::string Sections(int count, std::size_t width) {
  std::string source;
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    // The number makes each caption different, and the filler brings it to the asked width: for
    // width 5 the first is 0ssss. The width must be at least the number's digit count, since the
    // subtraction is unsigned and would wrap. Each section takes two source lines, which the
    // expected places rely on.
    source += "@section " + number + std::string(width - number.size(), 's') + "\nline\n";
  }
  return source;
}

TEST(AuthorMessages, WarningsForWhatWillSurpriseTheReader) {
  struct Case {
    const char* what;
    std::string source;
    Messages warnings;
  };
  // With 57 characters for both, a title of 30 leaves 27 for the caption: 27 passes, 28 runs over
  // by 1 column and 30 by 3.
  const std::string caption30(30, 'c'), title30(30, 't');
  const Case cases[] = {
      {"81 columns with the margin",
       "@margin 1\n" + std::string(80, 'x') + "\n",
       {"t.qsrc:2:80: warning: the line is 81 columns wide with the margin: the reader hides its "
        "last character, with no sign that it is there"}},
      {"80 columns are fine, 82 show their marker",
       std::string(80, 'x') + "\n" + std::string(82, 'x') + "\n",
       {}},
      {"the hidden prefixes do not count",
       "-C-" + std::string(80, 'x') + "\n[X:date]" + std::string(80, 'x') + "\n",
       {}},
      {"a program line without a caption",
       "[X:date]\n[X -P:ls] \n[X:ls]List\n",
       {"t.qsrc:1:1: warning: the program line has no caption after its ']': the screen shows "
        "it as an empty line",
        "t.qsrc:2:1: warning: the program line has no caption after its ']': the screen shows "
        "it as an empty line"}},
      {"title and caption over the key hints",
       "@title " + title30 + "\n@section " + caption30 + "\nx\n@section " + std::string(27, 'c') +
           "\ny\n@section " + std::string(28, 'c') + "\nz\n",
       {"t.qsrc:2:1: warning: the title (30 characters) and this caption (30) are too long "
        "together: the caption runs 3 columns into the key hints of the title row (57 fit "
        "together)",
        "t.qsrc:6:1: warning: the title (30 characters) and this caption (28) are too long "
        "together: the caption runs 1 column into the key hints of the title row (57 fit "
        "together)"}},
      {"a caption too wide for the two-column section menu",
       Sections(17, 36) + "@section " + std::string(36, 'c') + "ab\xC3\xA9\nz\n",
       {"t.qsrc:35:1: warning: the caption \"" + std::string(36, 'c') +
        "ab\xC3\xA9\" is 39 characters wide: the section menu shows 18 entries in two "
        "columns, which fit 38 characters, and writes over its frame"}},
      {"38 characters fit two columns, trailing blanks do not count",
       Sections(31, 38) + "@section " + std::string(38, 'c') + "  \nz\n",
       {}},
      {"one column holds 40 characters",
       Sections(15, 40) + "@section " + std::string(40, 'c') + "\nz\n",
       {}},
      {"three columns cut every caption to 22",
       Sections(32, 40) + "@section " + std::string(40, 'c') + "\nz\n",
       {}},
      {"a short title leaves room for any caption",
       "@title Short\n@section " + std::string(40, 'c') + "\nx\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = BindText(c.source);
    // A warning must not stop the binding. The first message is read for the report only if there
    // is one.
    EXPECT_TRUE(out.bound) << (out.messages.empty() ? "" : out.messages[0]);
    EXPECT_EQ(out.warnings, c.warnings);
  }
}

}  // namespace
}  // namespace quire::bind

namespace quire::bind {
namespace {

// The reader's preview of a source: faults all, a few warnings of each kind
// (kinds told apart by their words, not their numbers or quoted names), then
// one line that counts the rest.
TEST(AuthorMessages, APreviewListsAFewWarningsOfEachKind) {
  // Used directly, without a source, so that the number and order of the warnings are exactly
  // those given here.
  Diagnostics d("doc.md");
  for (int i = 1; i <= 5; ++i)
    d.Warning({i * 10, 1}, "the caption is " + std::to_string(40 + i) + " characters long");
  d.Warning({12, 1}, "unknown front matter key 'a' is ignored");
  d.Warning({13, 1}, "unknown front matter key 'b' is ignored");
  d.Error({60, 2}, "the table has no rows");
  // The limit of 2 holds for each kind. Five caption warnings differ only in their number and are
  // one kind, so two are listed and 3 counted; the two front matter warnings differ only in the
  // quoted key and both fit. The error is listed whatever the limit, and the count comes last,
  // without a line number.
  EXPECT_EQ(d.Brief(2), (Messages{
                            "doc.md:10:1: warning: the caption is 41 characters long",
                            "doc.md:12:1: warning: unknown front matter key 'a' is ignored",
                            "doc.md:13:1: warning: unknown front matter key 'b' is ignored",
                            "doc.md:20:1: warning: the caption is 42 characters long",
                            "doc.md:60:2: the table has no rows",
                            "doc.md: warning: 3 more warnings like those above (quire-bind "
                            "doc.md lists every one)",
                        }));
  // No kind has more than five warnings, so nothing is left out and the line with the count must
  // not appear.
  EXPECT_EQ(d.Brief(5), d.All());
}

}  // namespace
}  // namespace quire::bind
