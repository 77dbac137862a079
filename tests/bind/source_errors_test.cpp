// Every fault of a source, reported at its place as FILE:LINE:COLUMN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind_helpers.h"

namespace quire::bind {
namespace {

using testing::BindText;
using testing::Opened;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One faulty source with the message it must give first. The table fills it by position, so the
// order of the members must match the order of the strings in each row.
struct Case {
  // Goes only to the trace of a failing check and has no part in the comparison.
  const char* what;
  // Held as a std::string because the rows for the limits build their text at run time. A literal
  // converted to it ends at its first zero byte, so a source containing byte 0 has to write it as
  // markup, such as {#0}.
  std::string source;
  std::string message;  // the first message, in full
};

// The table is a function-local static: it is built at the first call and then shared, so the
// returned reference stays valid until the program ends. One row asks for the temporary directory,
// and this delays that call until the test runs. That row also needs no-such-file.ans to be absent
// from the directory.
const std::vector<Case>& Cases() {
  // Places in the length rows are those of the first character that doesn't fit: "@title " takes 7
  // columns, so the 31st letter of the title stands in column 38. In the tab row each tab counts
  // as 8 characters: 31 tabs make 248, and the 32nd reaches 256, hence column 32, while the total
  // with the x is 257. A \x escape swallows every hex digit after it, so a new row must follow one
  // with another kind of character or split the literal.
  static const std::vector<Case> cases = {
      // Characters.
      {"unmappable character", "Text with an em dash \xE2\x80\x94 here\n",
       "t.qsrc:1:22: '\xE2\x80\x94' (U+2014) has no code page 437 form; write '--' (or use "
       "@typography ascii)"},
      {"curly quote in a caption", "@section \xE2\x80\x9CQuoted\nx\n",
       "t.qsrc:1:10: '\xE2\x80\x9C' (U+201C) has no code page 437 form; write '\"' (or use "
       "@typography ascii)"},
      {"malformed UTF-8", "ab\xC3(\n", "t.qsrc:1:3: malformed UTF-8"},
      {"control character", "a\x07z\n",
       "t.qsrc:1:2: control character U+0007 is not allowed here; write the glyph of the byte "
       "you mean"},
      {"formatting glyph in text", "a \xE2\x99\xA5 heart\n",
       "t.qsrc:1:3: '\xE2\x99\xA5' is code page 437 byte 3, which a text line reads as a "
       "formatting byte; use it in a drawing, or {b} {i} {u} for formatting"},
      {"tab glyph in text", "x\xE2\x97\x8B\n",
       "t.qsrc:1:2: '\xE2\x97\x8B' is code page 437 byte 9, which a text line reads as a tab; use "
       "it in a drawing"},
      {"byte 13 by its glyph", "note \xE2\x99\xAA\n",
       "t.qsrc:1:6: byte 13 cannot stand in a text line (it ends the line)"},
      {"byte 13 written as a number", "ab{#13}\n",
       "t.qsrc:1:3: byte 13 cannot stand in a text line (it ends the line)"},
      {"the page-break character written out", "@page-break-char #21\nsee \xC2\xA7 3\n",
       "t.qsrc:2:5: '\xC2\xA7' is this publication's page-break character and would not be "
       "shown; write {page} for a page break"},
      // Markup.
      {"unknown markup", "a {bold} b\n", "t.qsrc:1:3: unknown markup {bold} (did you mean {b}?)"},
      {"brace without end", "a {b\n", "t.qsrc:1:3: '{' without '}' (write '{{' for a brace)"},
      {"bad byte number", "x{#256}\n",
       "t.qsrc:1:2: bad byte {#256}: a number 0 to 255 (or 0x00 to 0xFF)"},
      {"formatting markup in a title", "@title A {b}B\n",
       "t.qsrc:1:10: unknown markup {b} (only {#n} and {{ here)"},
      // Line starts.
      {"text starting with 0", "{#0}abc\n",
       "t.qsrc:1:1: a text line cannot begin with byte 0: the reader would take it for a drawing"},
      {"text starting with 27", "\xE2\x86\x90 back\n",
       "t.qsrc:1:1: a text line cannot begin with byte 27: the reader would take it for a "
       "drawing"},
      {"marked line that would start with 27", "{#27}caf\xC3\xA9\n",
       "t.qsrc:1:1: a text line cannot begin with byte 27: the reader would take it for a "
       "drawing"},
      {"uncompressed line starting with 0", "@compression off\n{#0}x\n",
       "t.qsrc:2:1: a text line cannot begin with byte 0: the reader would take it for a "
       "drawing"},
      // Lengths and counts of the record.
      {"title over 30", "@title " + std::string(31, 'T') + "\nx\n",
       "t.qsrc:1:38: the title is 31 characters long; at most 30 fit"},
      {"caption over 40", "@section " + std::string(41, 'c') + "\nx\n",
       "t.qsrc:1:50: the caption is 41 characters long; at most 40 fit"},
      {"header over 40", "@header " + std::string(41, 'h') + "\nx\n",
       "t.qsrc:1:49: the header line is 41 characters long; at most 40 fit"},
      {"info over 58", "@info " + std::string(59, 'i') + "\nx\n",
       "t.qsrc:1:65: the info line is 59 characters long; at most 58 fit"},
      {"four header lines", Repeat("@header h\n", 4) + "x\n",
       "t.qsrc:4:1: more than 3 header lines"},
      {"eleven info lines", Repeat("@info i\n", 11) + "x\n",
       "t.qsrc:11:1: more than 10 info lines"},
      {"57 captions", Repeat("@section c\nx\n", 57), "t.qsrc:113:1: more than 56 menu captions"},
      {"141 sections", Repeat("@section\nx\n", 141), "t.qsrc:281:1: more than 140 sections"},
      {"caption after a section without one", "@section A\nx\n@section\ny\n@section C\nz\n",
       "t.qsrc:5:1: section 3 has a caption but section 2 has none: menu entry i leads to "
       "section i, so only the first sections can have captions"},
      // Directives and numbers.
      {"unknown directive", "@titel Book\nx\n",
       "t.qsrc:1:1: unknown directive @titel (did you mean @title?); a text line that begins "
       "with '@' is written '@@'"},
      {"bad margin", "@margin 81\nx\n", "t.qsrc:1:9: bad number '81' for @margin (0 to 80)"},
      {"margin not a number", "@margin two\nx\n",
       "t.qsrc:1:9: bad number 'two' for @margin (0 to 80)"},
      {"bad scheme", "@scheme 19\nx\n", "t.qsrc:1:9: bad number '19' for @scheme (0 to 18)"},
      {"bad menu style", "@menu-style 51\nx\n",
       "t.qsrc:1:13: bad number '51' for @menu-style (0 to 50)"},
      {"bad colour", "@colours 70 07 pink/black 0A 0F\nx\n",
       "t.qsrc:1:16: bad colour 'pink/black' for @colours (FOREGROUND/BACKGROUND by name, or 0 "
       "to 255)"},
      {"too few colours", "@colours 70 07\nx\n",
       "t.qsrc:1:1: @colours needs 5 arguments, BAR TEXT BOLD ITALIC UNDERLINE; it got 2"},
      {"bad line cap", "@output block 0\nx\n",
       "t.qsrc:1:15: bad number '0' for @output (1 to 65535)"},
      {"unknown output right", "@output all\nx\n",
       "t.qsrc:1:9: unknown output right 'all' (none, print, print-and-file or block N)"},
      {"hex number too big", "@menu-colours 0x100 07\nx\n",
       "t.qsrc:1:15: bad colour '0x100' for @menu-colours (FOREGROUND/BACKGROUND by name, or 0 "
       "to 255)"},
      {"twice", "@title A\n@title B\nx\n", "t.qsrc:2:1: @title given twice (first at line 1)"},
      {"compression value", "@compression yes\nx\n", "t.qsrc:1:14: @compression takes on or off"},
      {"page-break character after the text", "x\n@page-break-char #21\n",
       "t.qsrc:2:1: @page-break-char must come before the text"},
      {"page-break character that is shown", "@page-break-char e\nx\n",
       "t.qsrc:1:18: bad page-break character 'e': one character or #n, not a blank, letter, "
       "'.', ',', a formatting byte, 0, 9, 12, 13, 27 or a byte 127 to 254"},
      {"page-break character that is a letter no phrase holds", "@page-break-char A\nx\n",
       "t.qsrc:1:18: bad page-break character 'A': one character or #n, not a blank, letter, "
       "'.', ',', a formatting byte, 0, 9, 12, 13, 27 or a byte 127 to 254"},
      {"page-break character that is a lower-case letter", "@page-break-char z\nx\n",
       "t.qsrc:1:18: bad page-break character 'z': one character or #n, not a blank, letter, "
       "'.', ',', a formatting byte, 0, 9, 12, 13, 27 or a byte 127 to 254"},
      {"page-break character given as a letter's number", "@page-break-char #81\nx\n",
       "t.qsrc:1:18: bad page-break character '#81': one character or #n, not a blank, letter, "
       "'.', ',', a formatting byte, 0, 9, 12, 13, 27 or a byte 127 to 254"},
      // Structure.
      {"section without lines", "@section A\n@section B\nx\n",
       "t.qsrc:1:1: the section has no lines"},
      {"last section without lines", "@section A\nx\n@section B\n",
       "t.qsrc:3:1: the section has no lines"},
      {"text before the first section", "Preface\n@section A\nx\n",
       "t.qsrc:1:1: text before the first @section: once there are sections, every line belongs "
       "to one"},
      {"drawing not closed", "x\n@drawing\n|ab\n",
       "t.qsrc:2:1: the @drawing opened at 2:1 is not closed by @end"},
      {"end without block", "x\n@end\n",
       "t.qsrc:2:1: @end without an open @menu-screen or drawing"},
      {"drawing row without bar", "x\n@drawing\nab\n@end\n",
       "t.qsrc:3:1: a drawing row begins with '|' (write '|' alone for an empty row)"},
      {"unknown colour key", "x\n@colour-drawing\n|ab\n:Zq\n@end\n",
       "t.qsrc:4:2: unknown colour key 'Z' (define it with @key)"},
      {"colour row too long", "@key a red/black\nx\n@colour-drawing\n|ab\n:aaa\n@end\n",
       "t.qsrc:5:4: the colour row is longer than its drawing row"},
      {"colour row without drawing row", "@key a red/black\nx\n@colour-drawing\n:a\n@end\n",
       "t.qsrc:4:1: a colour row must follow the drawing row it colours"},
      {"directive inside a drawing", "x\n@drawing\n@section A\n@end\n",
       "t.qsrc:3:1: @section is not allowed inside a drawing (close it with @end)"},
      {"empty menu screen", "x\n@menu-screen\n@end\n", "t.qsrc:2:1: the menu screen has no lines"},
      {"section inside the menu screen", "x\n@menu-screen\n@section A\nm\n@end\n",
       "t.qsrc:3:1: @section is not allowed inside @menu-screen (close it with @end)"},
      {"missing art file", "@ansi no-such-file.ans\n",
       "t.qsrc:1:7: cannot read the art file " +
           (std::filesystem::temp_directory_path() / "no-such-file.ans").string() +
           ": no such file"},
      {"no text at all", "@title Empty\n\n", "t.qsrc:3:1: the publication has no text lines"},
      // Lines the reader could not hold.
      {"line over 255 characters", std::string(256, 'w') + "\n",
       "t.qsrc:1:256: the line decodes to 256 characters; the reader keeps at most 255"},
      {"tabs over 255 characters", Repeat("\t", 32) + "x\n",
       "t.qsrc:1:32: the line decodes to 257 characters; the reader keeps at most 255"},
      {"line over 255 columns with the margin", "@margin 10\n" + std::string(250, 'w') + "\n",
       "t.qsrc:2:1: the line is 260 columns wide with the margin; at most 255"},
      {"drawing row over 255", "x\n@drawing\n|" + std::string(256, '-') + "\n@end\n",
       "t.qsrc:3:1: the drawing row is 256 columns wide; at most 255"},
      // Program lines.
      {"program line without colon", "[Xdate]Today\n",
       "t.qsrc:1:1: program line: no ':' before the command, as in [X:command]caption"},
      {"program line without bracket", "[X:date today\n",
       "t.qsrc:1:1: program line: no ']' after the command"},
      {"program line with bracket in the options", "[X]:date]Today\n",
       "t.qsrc:1:3: program line: a ']' before the end of the command"},
      {"program line with unknown option", "[X -Q:date]Today\n",
       "t.qsrc:1:5: program line: unknown option (only -P, no pause afterwards, and -S, no "
       "swapping)"},
      {"program line with an empty command", "[X:]Today\n",
       "t.qsrc:1:4: program line: the command is empty, as in [X:command]caption"},
      {"program line with an empty command after options", "[X -P -S:]\n",
       "t.qsrc:1:10: program line: the command is empty, as in [X:command]caption"},
      {"program line with empty program", "[X: date]Today\n",
       "t.qsrc:1:4: program line: the command begins with a blank"},
      {"program line with long command", "[X:" + std::string(81, 'p') + "]Run\n",
       "t.qsrc:1:4: program line: the command is longer than 80 characters"},
  };
  return cases;
}

// Binds each row separately and compares the first message as a whole, so a change of wording,
// suggestion, line or column fails the row. Later messages of the same source are not looked at
// here; the next test covers several faults in one source.
TEST(SourceErrors, EachFaultAtItsPlace) {
  for (const Case& c : Cases()) {
    // Adds the row's description to a failure inside the loop, since the line number of a check is
    // the same for every row.
    SCOPED_TRACE(c.what);
    auto out = BindText(c.source);
    // A fault must leave no publication behind, even when the rest of the source could be bound.
    EXPECT_FALSE(out.bound.has_value());
    // Guards front(), which is undefined on an empty vector. Being an ASSERT, it leaves the whole
    // test, so the rows after a silent one are not run.
    ASSERT_FALSE(out.messages.empty());
    EXPECT_EQ(out.messages.front(), c.message);
  }
}

// Four faults in three of the four lines: a bad number, an unknown directive, and two on the last
// line. The correct third line must add no message, and binding must go on after each fault.
TEST(SourceErrors, EveryFaultIsReportedNotJustTheFirst) {
  auto out = BindText("@margin 99\n@titel x\nGood line\nBad \xE2\x80\x94 and {zz}\n");
  // An exact count catches both a lost message and a second one caused by an earlier fault. It
  // also has to stop the test here, because the checks below index the vector.
  ASSERT_EQ(out.messages.size(), 4u);
  // The place is that of the argument: "@margin " fills columns 1 to 8, so the number begins in
  // column 9.
  EXPECT_EQ(out.messages[0], "t.qsrc:1:9: bad number '99' for @margin (0 to 80)");
  // An unknown name is reported at the start of its line, unlike the bad number above, which is
  // reported at the argument.
  EXPECT_EQ(out.messages[1],
            "t.qsrc:2:1: unknown directive @titel (did you mean @title?); a text line that begins "
            "with '@' is written '@@'");
  // Messages follow the order of the source, so the dash in column 5 comes before the markup later
  // on the same line.
  EXPECT_EQ(out.messages[2],
            "t.qsrc:4:5: '\xE2\x80\x94' (U+2014) has no code page 437 form; write '--' (or use "
            "@typography ascii)");
  // Columns count characters, not bytes. The dash is three bytes but one column, which puts {zz}
  // in column 11; counted in bytes it would be 13. No name is suggested here, whereas {bold} in
  // the table gets {b} as its suggestion.
  EXPECT_EQ(out.messages[3], "t.qsrc:4:11: unknown markup {zz}");
}

// Each limit is tried at its last fitting value and one past it. Crossing the size of the text or
// the number of text lines is no fault: the publication is split into volumes. Too many
// menu-screen lines are a fault, as the last case shows.
TEST(SourceErrors, TextBlockAndLineTableLimitsMakeVolumes) {
  // 257 uncompressed lines of 250 bytes and their ends fill 64,507 bytes;
  // the 258th begins a second volume.
  auto fits = BindText("@compression off\n" + Repeat(std::string(250, 'x') + "\n", 257));
  ASSERT_TRUE(fits.bound);
  // The list of volumes stays empty while one image holds everything, so code that reads a result
  // has to look at it before choosing between image and volumes.
  EXPECT_TRUE(fits.bound->volumes.empty());
  // 257 * (250 + 1) = 64,507: the byte that ends each line is counted with the text.
  EXPECT_EQ(fits.bound->summary.textBytes, 64507u);
  // One more line would bring the text to 258 * 251 = 64,758 bytes.
  auto big = BindText("@compression off\n" + Repeat(std::string(250, 'x') + "\n", 258));
  // The streamed message is evaluated only when the check fails, so the empty list of a successful
  // binding is not indexed.
  ASSERT_TRUE(big.bound) << big.messages[0];
  ASSERT_EQ(big.bound->volumes.size(), 2u);
  // The first volume is filled before the second begins, so the lines are divided 257 and 1 and
  // not into equal halves.
  EXPECT_EQ(Opened(big.bound->volumes[0]).Record().LineCount(), 257);
  EXPECT_EQ(Opened(big.bound->volumes[1]).Record().LineCount(), 1);

  // One-letter lines make the number of lines the limit that counts: 16,800 of them take at most
  // 33,600 bytes, far below the size reached above.
  auto full = BindText(Repeat("a\n", 16800));
  ASSERT_TRUE(full.bound);
  EXPECT_TRUE(full.bound->volumes.empty());
  auto lines = BindText(Repeat("a\n", 16801));
  ASSERT_TRUE(lines.bound);
  ASSERT_EQ(lines.bound->volumes.size(), 2u);
  EXPECT_EQ(Opened(lines.bound->volumes[1]).Record().LineCount(), 1);

  // Every volume carries the menu screen, which counts in each one's lines.
  auto withMenu = BindText(Repeat("a\n", 16790) + "@menu-screen\n" + Repeat("m\n", 11) + "@end\n");
  // The source has 16,790 text lines and 11 menu lines, together 16,801 and so one too many for a
  // single image. The text lines alone would have fitted.
  ASSERT_TRUE(withMenu.bound);
  ASSERT_EQ(withMenu.bound->volumes.size(), 2u);
  for (const auto& volume : withMenu.bound->volumes) {
    // Opened with true, the record counts the menu-screen lines in LineCount() too, which the
    // lookup two lines below depends on.
    Opened o(volume, true);
    EXPECT_EQ(o.Record().MenuScreenLineCount(), 11);
    // Menu lines are stored after the text lines, so the last line must be "m". If a volume lacked
    // its menu screen, this would read "a".
    EXPECT_EQ(o.Decode(static_cast<uint16_t>(o.Record().LineCount())), "m");
  }
  // Opened without true, the count leaves the menu lines out: 16,800 - 11 = 16,789 text lines fit,
  // and the remaining one goes to the second volume.
  EXPECT_EQ(Opened(withMenu.bound->volumes[0]).Record().LineCount(), 16789);

  auto menu = BindText("x\n@menu-screen\n" + Repeat("m\n", 256) + "@end\n");
  ASSERT_FALSE(menu.messages.empty());
  EXPECT_EQ(menu.messages[0], "t.qsrc:258:1: more than 255 menu-screen lines");
}

TEST(SourceErrors, ABookOfMoreThan64VolumesIsRefused) {
  // A menu screen of 255 lines of 251 bytes (64,005) in every volume leaves
  // room for two such text lines: the 64 volumes hold 128, and line 129
  // (source line 130) would begin a 65th.
  const std::string row = std::string(250, 'x') + "\n";
  auto out = BindText("@compression off\n" + Repeat(row, 64 * 2 + 1) + "@menu-screen\n" +
                      Repeat(row, 255) + "@end\n");
  // Two text lines bring a volume to 64,005 + 502 = 64,507 bytes, the size shown to fit above; a
  // third would make it 64,758. So 129 lines need 65 volumes.
  EXPECT_FALSE(out.bound);
  // Crossing the limit is reported once, not again for lines that follow or for the menu screen.
  ASSERT_EQ(out.messages.size(), 1u);
  // The place is the text line that would open volume 65, although the repeated menu screen takes
  // up most of the room.
  EXPECT_EQ(out.messages[0],
            "t.qsrc:130:1: the publication needs 65 volumes, more than the 64 a book holds; "
            "the limit is crossed at this line");
}

}  // namespace
}  // namespace quire::bind
