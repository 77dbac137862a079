/*
 * Starts a reader on the simulated machine with a book built for the case, then compares rows 1
 * and 25 of the screen, cell for cell, with expected text and attributes. Starting the reader
 * draws both rows; later cases change the top line or call a drawing function directly and look at
 * the same cells again. Keys have to be queued before the code that reads them, because the
 * machine throws when a key is wanted and none is left.
 */
#include "viewer/status_line.h"

#include <gtest/gtest.h>

#include <memory>

#include "pc/simulated_machine.h"
#include "screen/regions.h"
#include "support/fixture_builder.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

// The bottom row is a sum of fixed widths: 14 for line and percentage, 5 here, 34 in kMoves, 19
// for the output keys and 8 for " <Q>uit ", 80 in all. Keys that are not offered are therefore
// replaced by blanks of the same width.
const std::string kArrows = "\x18/\x19, ";
const std::string kMoves = "PgUp/Dn,Hm,End, <F>ind, <R>epeat, ";

TEST(StatusLine, StatusRowTextByOutputRights) {
  const std::pair<uint8_t, std::string> cases[] = {
      {0, Blanks(19)},
      {1, "<P>rint, " + Blanks(10)},
      {2, "<P>rint, <T>o file,"},
      {3, "<P>rint, <T>o file,"},
      {4, Blanks(19)},  // no such rights: nothing offered
      {255, Blanks(19)},
  };
  for (const auto& [rights, keys] : cases) {
    pc::SimulatedMachine m;
    StartReader(m, FixtureBuilder().NumberedLines(100).OutputRights(rights, 15).Build());
    EXPECT_EQ(m.RowText(25), " L:   23  23% " + kArrows + kMoves + keys + " <Q>uit ")
        << "rights " << int(rights);
    EXPECT_EQ(RowAttr(m, 25, 1, 80), 0x70);
  }
}

struct TitleCase {
  const char* name;
  uint8_t menuEntries;
  bool help;
  std::string hint;
};

TEST(StatusLine, TitleRowHints) {
  const TitleCase cases[] = {
      {"no menu", 0, false, " <H>elp, <I>nfo "},
      {"no menu, help", 0, true, " <H>elp, <I>nfo "},
      {"menu", 1, false, "<M>enu, <I>nfo "},
      {"menu and help", 5, true, " F1, <M>enu, <I>nfo "},
  };
  for (const TitleCase& c : cases) {
    pc::SimulatedMachine m;
    if (c.help) m.AddFile("C:\\HELP.DOC", "help");
    // The menu opens by itself for two or more entries; with one there is no menu to take the key.
    if (c.menuEntries > 1) m.Key('C');  // the section menu opens first
    FixtureBuilder b;
    b.Title("My Book").NumberedLines(100);
    for (int i = 0; i < c.menuEntries; ++i)
      b.Section(static_cast<uint16_t>(1 + 20 * i)).MenuEntry("");
    Reader& r = StartReader(m, b.Build());
    // Without menus nothing shows it yet: HELP.DOC waits for the first help key.
    EXPECT_EQ(r.help.helpAvailable, c.help && c.menuEntries > 0) << c.name;
    std::string row = m.RowText(1);
    EXPECT_EQ(row.substr(0, 7), "My Book") << c.name;
    // The hint is flush right. "<M>enu, <I>nfo " has 15 characters, so it starts at index 65,
    // which is column 66.
    EXPECT_EQ(row.substr(80 - c.hint.size()), c.hint) << c.name;
    EXPECT_EQ(RowAttr(m, 1, 1, 80), 0x70) << c.name;
  }
}

TEST(StatusLine, SectionCaptionFollowsTheTopLine) {
  pc::SimulatedMachine m;
  m.AddFile("C:\\HELP.DOC", "help");
  m.Key('C');  // the section menu opens first
  Reader& r = StartReader(m, FixtureBuilder()
                                 .Title("Guide")
                                 .NumberedLines(100)
                                 .Section(5)
                                 .MenuEntry("Intro   ")
                                 .Section(40)
                                 .MenuEntry("Middle")
                                 .Section(70)
                                 .MenuEntry("End")
                                 .Build());
  // Before section 2, the caption of the first section; between columns 8 and 60.
  // c "Intro" (5): mid = 8 + 26 - 2 = 32; "§-Intro" (7) centred in 53 columns starts at 31.
  EXPECT_EQ(Cols(m, 1, 31, 37), "\x15-Intro");
  EXPECT_EQ(Cols(m, 1, 6, 30), Blanks(25));
  EXPECT_EQ(Cols(m, 1, 38, 60), Blanks(23));
  EXPECT_EQ(Cols(m, 1, 61, 80), " F1, <M>enu, <I>nfo ");
  r.nav.topLine = 40;
  viewer::ShowPosition(r);
  // "Middle" (6): mid = 8 + 26 - 3 = 31; "§-Middle" (8) starts at 8 + 22 = 30.
  EXPECT_EQ(Cols(m, 1, 6, 60), Blanks(24) + "\x15-Middle" + Blanks(23));
  r.nav.topLine = 99;
  viewer::ShowPosition(r);
  // "§-End" (5) starts at 8 + 24 = 32 and ends at 36. "§-Middle" covered columns 30 to 37, so the
  // cells on both sides have to be blanked.
  EXPECT_EQ(Cols(m, 1, 6, 60), Blanks(26) + "\x15-End" + Blanks(24));
}

TEST(StatusLine, LongCaptionWithALongTitleMovesLeft) {
  pc::SimulatedMachine m;
  const std::string caption(40, 'c');
  StartReader(m, FixtureBuilder()
                     .Title("A Rather Long Title Here!")  // 25 characters
                     .NumberedLines(50)
                     .Section(1)
                     .MenuEntry(caption)
                     .Build());
  // left 28, right 65: 40 + 28 >= 64, so left becomes 27; "§-" and 40 characters are
  // wider than columns 27 to 65 and start at 27, running over the hint's first cells.
  EXPECT_EQ(Cols(m, 1, 25, 26), "! ");
  // The caption ends at 68 and the hint starts at 66, so "<M>" is overwritten and "enu" is what
  // remains of it.
  EXPECT_EQ(Cols(m, 1, 27, 68), "\x15-" + caption);
  EXPECT_EQ(Cols(m, 1, 69, 80), "enu, <I>nfo ");
}

TEST(StatusLine, PressAnyKeyWritesItsMessageAndWaits) {
  pc::SimulatedMachine m;
  Reader& r = StartReader(m, FixtureBuilder().NumberedLines(100).Build());
  const std::string message = "Twenty characters!!!";
  try {
    // With no key queued the wait ends in an exception, which leaves the message on the screen to
    // be examined.
    viewer::PressAnyKey(r, String255(message));
    FAIL() << "no key was there to wait for";
  } catch (const pc::SimulatedMachine::OutOfKeys&) {
  }
  EXPECT_EQ(Cols(m, 25, 1, 41), "  " + message + ".  Press any key.  ");
  EXPECT_EQ(RowAttr(m, 25, 1, 41), 0x1F);
  // The message is 2 + 20 + 19 = 41 wide. kMoves starts at column 20, so its first 22 characters
  // are covered and the rest of the row stays.
  EXPECT_EQ(Cols(m, 25, 42, 80), kMoves.substr(22) + Blanks(19) + " <Q>uit ");
  m.Key('x');
  viewer::PressAnyKey(r, String255(message));
  EXPECT_EQ(Cols(m, 25, 1, 14), " L:   23  23% ");
  EXPECT_EQ(m.KeysLeft(), 0u);
}

TEST(StatusLine, SmallHelpers) {
  EXPECT_EQ(viewer::NumberToText(23, 5), String255("   23"));
  // The width is a minimum: a longer number keeps all its digits.
  EXPECT_EQ(viewer::NumberToText(65535, 3), String255("65535"));
  EXPECT_EQ(viewer::NumberToText(0, 0), String255("0"));
  String255 s("caption   ");
  viewer::TrimRight(s);
  EXPECT_EQ(s, String255("caption"));
  String255 blanks("   ");
  viewer::TrimRight(blanks);
  EXPECT_TRUE(blanks.empty());

  pc::SimulatedMachine m;
  Reader& r = StartReader(m, FixtureBuilder().NumberedLines(10).Build());
  viewer::CentreText(r, 10, 19, 5, 0x4E, String255("abc"));  // width 10: starts at 13
  EXPECT_EQ(Cols(m, 5, 10, 19), "   abc    ");
  EXPECT_EQ(m.AttrAt(13, 5), 0x4E);
  // The colour goes to the text alone; the blanks that centre it do not take it.
  EXPECT_NE(m.AttrAt(12, 5), 0x4E);
  viewer::CentreText(r, 10, 12, 6, 0x4E, String255("abcdef"));  // wider: at x1, not cut
  EXPECT_EQ(Cols(m, 6, 10, 15), "abcdef");
  viewer::ClearStatusRow(r);
  EXPECT_EQ(m.RowText(25), Blanks(80));
  EXPECT_EQ(RowAttr(m, 25, 1, 80), r.colours.textColour);
  screen::PlaceCursor(r, 5, 7);
  // WriteHere is given neither place nor colour: it uses the console's cursor and attribute, and
  // leaves the cursor behind the text, at 5 + 4 = 9.
  m.Pc().Con().SetAttr(0x2A);
  viewer::WriteHere(r, String255("here"));
  EXPECT_EQ(Cols(m, 7, 5, 8), "here");
  EXPECT_EQ(m.AttrAt(5, 7), 0x2A);
  EXPECT_EQ(m.Pc().Con().WhereX(), 9);
  EXPECT_EQ(m.Pc().Con().WhereY(), 7);
}

}  // namespace
}  // namespace quire::testing
