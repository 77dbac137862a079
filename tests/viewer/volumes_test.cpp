// A book of three volumes on the simulated machine: every key, search and
// output that goes from one volume into the next.
#include "viewer/volumes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "output/printing.h"
#include "output/send_to_file.h"
#include "screen/keyboard.h"
#include "support/fixture_builder.h"
#include "support/screen_assertions.h"
#include "viewer/block_marking.h"
#include "viewer/colour_schemes.h"
#include "viewer/navigation.h"
#include "viewer/page_rendering.h"
#include "viewer/reader_harness.h"
#include "viewer/remembered_place.h"
#include "viewer/status_line.h"

namespace quire::testing {
namespace {

namespace scan = screen::scan;
constexpr uint8_t kEnter = 13, kEsc = 27, kCtrlS = 0x13;

struct Section {
  uint16_t firstLine;
  const char* caption;
};

// One volume: lines "<prefix> 1" ..., those in `needles` ending in " needle".
std::vector<uint8_t> Volume(const std::string& title, const std::string& prefix, int lines,
                            const std::vector<Section>& sections, const std::vector<int>& needles,
                            const std::map<int, std::string>& special = {}) {
  FixtureBuilder b;
  b.Title(title).OutputRights(2).MenuStyle(2);
  for (int i = 1; i <= lines; ++i) {
    std::string text = prefix + " " + std::to_string(i);
    for (int n : needles)
      if (n == i) text += " needle";
    if (auto it = special.find(i); it != special.end()) text = it->second;
    b.Line(text);
  }
  for (const Section& s : sections) b.MenuEntry(s.caption).Section(s.firstLine);
  return b.Build();
}

// 60, 50 and 40 lines (150 in all); sections Alpha (1) and Beta (30), Gamma
// (1) and Delta (20), Epsilon (1); "needle" in lines 5, 30 and 12.
std::vector<std::vector<uint8_t>> ThreeVolumes(const std::string& title = "Vols",
                                               const std::map<int, std::string>& second = {}) {
  return {Volume(title, "One", 60, {{1, "Alpha"}, {30, "Beta"}}, {5}),
          Volume(title, "Two", 50, {{1, "Gamma"}, {20, "Delta"}}, {30}, second),
          Volume(title, "Three", 40, {{1, "Epsilon"}}, {12})};
}

// The bottom row each time the screen is shown, for the messages of a pause.
struct Recording : pc::SimulatedMachine {
  // A pause message is replaced on row 25 once its key is read, so the final screen no longer
  // shows it. The bottom row of each frame is kept instead; tests clear the list before a key when
  // just that key's messages count.
  std::vector<std::string> bottoms;

 protected:
  void Present(pc::Machine& pc) override {
    SimulatedMachine::Present(pc);
    bottoms.push_back(RowText(25));
  }
};

// Scripts keys, lets the main loop use them up and then looks at the screen and the reader's
// state. Each Start builds a new machine, so a test that starts twice goes on with the newer
// reader alone. Run may be called repeatedly on one reader: place, search and block carry over
// from one call to the next.
class BookOfVolumes : public ::testing::Test {
 protected:
  // The book on the machine; the section menu that opens at start is left with C.
  Reader& Start(std::vector<std::vector<uint8_t>> volumes = ThreeVolumes(), bool remember = false) {
    machine_ = std::make_unique<Recording>();
    m().Pc().Opts().rememberPlace = remember;
    // Copied before the vector is moved from, as front() cannot be relied on afterwards.
    first_ = volumes.front();
    m().Pc().SetVolumes(std::move(volumes));
    m().Key('C');
    return StartReader(m(), first_);
  }
  // The keys scripted so far, through the main loop.
  void Run(Reader& r) {
    // The simulated machine throws when the loop asks for a key and none is left. That is how a
    // run ends here: the keys are used up and the screen stays as the last of them left it, even
    // with a menu or list still open.
    try {
      app::MainLoop(r);
    } catch (const pc::SimulatedMachine::OutOfKeys&) {
    }
  }
  void Keys(Reader& r, std::initializer_list<uint8_t> scans) {
    for (uint8_t s : scans) m().ExtendedKey(s);
    Run(r);
  }
  std::string Row(int row) { return m().RowText(row); }
  std::string Status() { return Cols(m(), 25, 1, 14); }
  // The volume shown and its top line.
  std::pair<int, int> At(const Reader& r) { return {r.volumes.shown + 1, r.nav.topLine}; }

  Recording& m() { return *machine_; }
  std::unique_ptr<Recording> machine_ = std::make_unique<Recording>();
  std::vector<uint8_t> first_;
};

TEST_F(BookOfVolumes, TheBookStartsInItsFirstVolumeAndCountsItsLinesWhole) {
  Reader& r = Start();
  EXPECT_EQ(r.volumes.count, 3);
  EXPECT_EQ(r.volumes.bookLines, 150u);
  EXPECT_EQ(r.volumes.bookEntries, 5);
  EXPECT_ROW(m(), 2, "One 1");
  EXPECT_ROW(m(), 1, "Vols 1/3");
  // 23 of the book's 150 lines.
  EXPECT_EQ(Status(), " L:   23  15% ");
}

TEST_F(BookOfVolumes, PagingAndScrollingGoOnIntoTheNextVolumeAndBack) {
  Reader& r = Start();
  Keys(r, {scan::kPgDn, scan::kPgDn});
  EXPECT_EQ(At(r), std::make_pair(1, 45));
  Keys(r, {scan::kPgDn});
  EXPECT_EQ(At(r), std::make_pair(2, 1)) << "past the last line: the next volume's first";
  EXPECT_ROW(m(), 2, "Two 1");
  EXPECT_ROW(m(), 1, "Vols 2/3");
  // 60 lines before, 23 shown: 83 of 150.
  EXPECT_EQ(Status(), " L:   23  55% ");
  Keys(r, {scan::kUp});
  EXPECT_EQ(At(r), std::make_pair(1, 38)) << "before the first line: the end of the one before";
  EXPECT_ROW(m(), 24, "One 60");
  EXPECT_ROW(m(), 1, "Vols 1/3");
  Keys(r, {scan::kDown});
  EXPECT_EQ(At(r), std::make_pair(2, 1));
  Keys(r, {scan::kPgUp});
  EXPECT_EQ(At(r), std::make_pair(1, 38));
  m().Key(' ');
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(2, 1)) << "Space scrolls as Down does";
  Keys(r, {scan::kDown});
  EXPECT_EQ(At(r), std::make_pair(2, 2)) << "within a volume, as ever";
}

TEST_F(BookOfVolumes, NothingGoesBeyondTheBooksEnds) {
  Reader& r = Start();
  Keys(r, {scan::kUp, scan::kPgUp});
  EXPECT_EQ(At(r), std::make_pair(1, 1));
  Keys(r, {scan::kEnd});
  EXPECT_EQ(At(r), std::make_pair(3, 18)) << "End is the book's end";
  EXPECT_ROW(m(), 24, "Three 40");
  EXPECT_EQ(Status(), " L:   40 100% ");
  Keys(r, {scan::kDown, scan::kPgDn});
  EXPECT_EQ(At(r), std::make_pair(3, 18));
  Keys(r, {scan::kHome});
  EXPECT_EQ(At(r), std::make_pair(1, 1)) << "and Home its start";
}

TEST_F(BookOfVolumes, TheSectionKeysGoFromVolumeToVolume) {
  Reader& r = Start();
  // One key a run, so that each stop is seen. The last pair repeats the one before it, because +
  // in the book's last section stays there; the way back ends in the same manner at Alpha.
  const std::pair<int, int> forward[] = {{1, 30}, {2, 1}, {2, 20}, {3, 1}, {3, 1}};
  for (auto want : forward) {
    m().Key('+');
    Run(r);
    EXPECT_EQ(At(r), want);
  }
  const std::pair<int, int> back[] = {{2, 20}, {2, 1}, {1, 30}, {1, 1}, {1, 1}};
  for (auto want : back) {
    m().Key('-');
    Run(r);
    EXPECT_EQ(At(r), want);
  }
}

TEST_F(BookOfVolumes, TheTitleRowNamesTheVolumeWhereTheTitleLeavesRoom) {
  Reader& r = Start(ThreeVolumes("A title of twenty-eight char"));
  EXPECT_ROW(m(), 1, "A title of twenty-eight char ");
  EXPECT_EQ(Cols(m(), 1, 29, 34), "      ") << "no room for \" 1/3\" within 30 columns";
  // Volumes are indexed from 0 here, while At() and the title row count from 1: index 2 is volume
  // 3/3. The test sets the top line and redraws the row itself.
  viewer::ShowVolume(r, 2);
  r.nav.topLine = 1;
  viewer::DrawStatusLine(r);
  EXPECT_EQ(m().RowText(1).find("3/3"), std::string::npos);
  EXPECT_NE(m().RowText(1).find("Epsilon"), std::string::npos);
}

TEST_F(BookOfVolumes, TheVolumeNumberIsRewrittenWholeAndShownInAllOrNone) {
  auto twelve = [](const std::string& title) {
    std::vector<std::vector<uint8_t>> volumes;
    for (int v = 1; v <= 12; ++v)
      volumes.push_back(Volume(title, "V" + std::to_string(v), 30, {}, {}));
    return volumes;
  };
  Reader& r = Start(twelve("Ten"));
  viewer::ShowVolume(r, 9);
  r.nav.topLine = 1;
  viewer::DrawStatusLine(r);
  viewer::DrawPage(r);
  EXPECT_ROW(m(), 1, "Ten 10/12 ");
  Keys(r, {scan::kUp});
  // 30 - 22 = 8 shows the end of volume 9. Its number is one digit shorter, so the cell where the
  // old one ended has to be blanked.
  EXPECT_EQ(At(r), std::make_pair(9, 8));
  EXPECT_ROW(m(), 1, "Ten 9/12  ") << "no digit left of \"10\"";
  // " 12/12" does not fit after 25 characters: no volume names itself.
  Reader& plain = Start(twelve("Twenty-five characters ok"));
  // " 1/12" would still fit, 25 + 5 = 30, but " 12/12" makes 31. The widest number decides for the
  // whole book, so the title does not gain and lose its number from volume to volume.
  EXPECT_ROW(m(), 1, "Twenty-five characters ok    ");
  Keys(plain, {scan::kEnd});
  EXPECT_ROW(m(), 1, "Twenty-five characters ok    ");
}

TEST_F(BookOfVolumes, TheSectionMenuListsEveryVolumesSections) {
  Reader& r = Start();
  m().Key('M');
  for (int i = 0; i < 3; ++i) m().ExtendedKey(scan::kDown);
  Run(r);
  EXPECT_NE(Row(10).find(" 5 sections in 3 volumes "), std::string::npos);
  const char* entries[] = {"1/3  Alpha  ", "1/3  Beta   ", "2/3  Gamma  ", "2/3  Delta  ",
                           "3/3  Epsilon"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Cols(m(), 12 + i, 35, 46), entries[i]) << i;
  EXPECT_EQ(m().AttrAt(35, 15), 0x30) << "Delta highlighted";
}

TEST_F(BookOfVolumes, AnEntryChosenShowsItsVolumeAndTheMenuOpensThereAgain) {
  Reader& r = Start();
  m().Key('M');
  for (int i = 0; i < 3; ++i) m().ExtendedKey(scan::kDown);
  m().Key(kEnter);
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(2, 20));
  EXPECT_ROW(m(), 2, "Two 20");
  EXPECT_NE(Row(1).find("Delta"), std::string::npos);
  m().Key('M');
  // The highlight goes up to Gamma and C closes the menu without a choice; the position is kept
  // all the same, so the next M opens with row 14 highlighted.
  m().ExtendedKey(scan::kUp);
  m().Key('C');
  m().Key('M');
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(2, 20)) << "C leaves the page where it is";
  EXPECT_EQ(m().AttrAt(35, 14), 0x30) << "and the menu opens where it was left";
}

TEST_F(BookOfVolumes, ALongMenuPagesAsTheHitListPages) {
  std::vector<std::vector<uint8_t>> volumes;
  static const char* kCaptions[] = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10"};
  for (int v = 1; v <= 3; ++v) {
    std::vector<Section> sections;
    for (int s = 0; s < 10; ++s)
      sections.push_back({static_cast<uint16_t>(1 + 5 * s), kCaptions[s]});
    volumes.push_back(Volume("Long", "V" + std::to_string(v), 50, sections, {}));
  }
  {
    Reader& r = Start(volumes);
    m().Key('M');
    Run(r);
    // 20 entries a page between the frame's top and bottom rows.
    EXPECT_NE(Row(2).find(" 30 sections in 3 volumes "), std::string::npos);
    EXPECT_EQ(Cols(m(), 4, 37, 44), "1/3  c1 ");
    EXPECT_EQ(Cols(m(), 23, 37, 44), "2/3  c10");
  }
  {
    Reader& r = Start(volumes);
    m().Key('M');
    m().ExtendedKey(scan::kPgDn);
    Run(r);
    // Entry 21 heads the second page and takes the highlight. The ten entries left fill rows 4 to
    // 13, and what the first page had below them must be blank.
    EXPECT_EQ(Cols(m(), 4, 37, 44), "3/3  c1 ");
    EXPECT_EQ(Cols(m(), 13, 37, 44), "3/3  c10");
    EXPECT_EQ(Cols(m(), 14, 37, 44), "        ");
    EXPECT_EQ(m().AttrAt(37, 4), 0x30);
  }
  Reader& r = Start(volumes);
  m().Key('M');
  m().ExtendedKey(scan::kPgDn);
  m().ExtendedKey(scan::kDown);
  m().Key(kEnter);
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(3, 6));
}

TEST_F(BookOfVolumes, AGlobalSearchAndItsRepeatGoOnIntoTheNextVolumes) {
  Reader& r = Start();
  m().Keys("Fneedle\rG");
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(1, 1));
  EXPECT_EQ(m().AttrAt(9, 6), 0x30) << "the hit marked in line 5";
  m().Key('R');
  Run(r);
  // A hit in another volume is brought to row 12, ten rows below the top: 30 - 10 = 20 here, and
  // 12 - 10 = 2 for the next.
  EXPECT_EQ(At(r), std::make_pair(2, 20));
  EXPECT_ROW(m(), 12, "Two 30 needle");
  EXPECT_EQ(m().AttrAt(8, 12), 0x30);
  m().Key(kEnter);
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(3, 2));
  EXPECT_ROW(m(), 12, "Three 12 needle");
  // After the last hit of the book the repeat finds nothing, as the search
  // does at the end of its range: it does not begin again.
  m().Key('R');
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(3, 2));
  // A search puts other volumes in place as it goes; when it ends, the one loaded must again be
  // the one on the screen.
  EXPECT_EQ(r.volumes.loaded, r.volumes.shown);
  m().Keys("F\rG");
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(1, 1)) << "a find begins at the book's first line";
}

TEST_F(BookOfVolumes, ARepeatAfterTheBooksLastHitSaysItFoundNothing) {
  Reader& r = Start();
  m().Keys("Fneedle\rG");
  Run(r);
  for (int i = 0; i < 2; ++i) {
    m().Key('R');
    Run(r);
  }
  EXPECT_EQ(At(r), std::make_pair(3, 2));
  m().bottoms.clear();
  m().Key('R');
  Run(r);
  bool said = false;
  for (const std::string& b : m().bottoms)
    said |= b.find("- Repeat (global) search unsuccessful -") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_EQ(At(r), std::make_pair(3, 2));
}

TEST_F(BookOfVolumes, ALocalSearchKeepsToItsSection) {
  Reader& r = Start();
  viewer::ShowVolume(r, 1);
  r.nav.topLine = 20;
  viewer::DrawPage(r);
  m().Keys("Fneedle\rL");
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(2, 20));
  EXPECT_ROW(m(), 12, "Two 30 needle");
  m().Key('R');
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(2, 20)) << "Epsilon's needle lies outside Delta";
}

TEST_F(BookOfVolumes, EscStopsASearchBetweenVolumes) {
  Reader& r = Start();
  // "Three 3" lies past line 80 of the book, where the keyboard is looked at.
  m().Keys("FThree 3\rG");
  m().Key(kEsc);
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(1, 1));
  EXPECT_EQ(r.volumes.loaded, 0);
  EXPECT_ROW(m(), 2, "One 1");
}

TEST_F(BookOfVolumes, TheHitListGoesThroughEveryVolume) {
  {
    Reader& r = Start();
    m().Keys("Fneedle\rGL");
    Run(r);
    EXPECT_NE(Row(11).find(" 3 lines hold \"needle\" "), std::string::npos);
    EXPECT_EQ(Cols(m(), 13, 5, 26), " 1:    5  One 5 needle");
    EXPECT_EQ(Cols(m(), 14, 5, 27), " 2:   30  Two 30 needle");
    EXPECT_EQ(Cols(m(), 15, 5, 29), " 3:   12  Three 12 needle");
    EXPECT_EQ(m().AttrAt(5, 13), 0x30) << "the list opens at the hit last shown";
  }
  Reader& r = Start();
  m().Keys("Fneedle\rGL");
  m().ExtendedKey(scan::kDown);
  m().ExtendedKey(scan::kDown);
  m().Key(kEnter);
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(3, 2));
  EXPECT_EQ(m().AttrAt(10, 12), 0x30) << "the hit marked";
  m().Key('L');
  Run(r);
  EXPECT_EQ(m().AttrAt(5, 15), 0x30) << "and the list opens there again";
}

TEST_F(BookOfVolumes, TheBookmarkKeepsItsVolume) {
  Reader& r = Start();
  m().Key('+');
  m().Key('+');
  m().Key('S');
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(2, 1));
  Keys(r, {scan::kEnd});
  m().Key(kCtrlS);
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(2, 1));
  EXPECT_ROW(m(), 2, "Two 1");
}

TEST_F(BookOfVolumes, TheRememberedPlaceNamesItsVolume) {
  Reader& r = Start(ThreeVolumes(), true);
  Keys(r, {scan::kEnd, scan::kUp});
  m().Key('S');
  Keys(r, {scan::kHome, scan::kPgDn, scan::kPgDn, scan::kPgDn});
  EXPECT_EQ(At(r), std::make_pair(2, 1));
  m().Pc().RunExitProcedures();
  ASSERT_EQ(m().StateFiles().size(), 1u);
  const auto& [name, text] = *m().StateFiles().begin();
  uint64_t identity = viewer::kIdentityStart;
  for (const auto& v : ThreeVolumes()) identity = viewer::BookIdentity(v, identity);
  EXPECT_EQ(name, viewer::PlaceFileName(identity));
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "book " + name.substr(0, 16) + "\nvolume 1\ntop 1\ncolumn 0\nbookmark 2 17 0\n");
  EXPECT_EQ(text.substr(0, 14), "quire place 2\n");

  pc::SimulatedMachine again;
  again.Pc().Opts().rememberPlace = true;
  again.SetStateFile(name, text);
  again.Pc().SetVolumes(ThreeVolumes());
  again.Key('C');
  Reader& back = StartReader(again, ThreeVolumes().front());
  EXPECT_EQ(At(back), std::make_pair(2, 1));
  EXPECT_ROW(again, 2, "Two 1");
  again.Key(kCtrlS);
  try {
    app::MainLoop(back);
  } catch (const pc::SimulatedMachine::OutOfKeys&) {
  }
  EXPECT_EQ(At(back), std::make_pair(3, 17));
}

TEST_F(BookOfVolumes, APlaceOutsideItsVolumeIsNotTakenUp) {
  std::vector<uint16_t> counts = {60, 50, 40};
  viewer::Place place{45, 0, {}, 2};
  EXPECT_FALSE(viewer::ParseBookPlace(viewer::BookPlaceText(7, place), 7, counts));
  place.volume = 0;
  EXPECT_TRUE(viewer::ParseBookPlace(viewer::BookPlaceText(7, place), 7, counts));
  place.volume = 3;
  EXPECT_FALSE(viewer::ParseBookPlace(viewer::BookPlaceText(7, place), 7, counts));
  place = {10, 0, {45, 0, 2}, 0};
  EXPECT_FALSE(viewer::ParseBookPlace(viewer::BookPlaceText(7, place), 7, counts))
      << "the bookmark too";
  EXPECT_FALSE(viewer::ParsePlace(viewer::BookPlaceText(7, {}), 7, 60))
      << "a book of one image takes no place of a book of volumes";
}

TEST_F(BookOfVolumes, SendingTheWholeTextCoversEveryVolume) {
  Reader& r = Start();
  viewer::ShowVolume(r, 1);
  m().Keys("Wall.txt\r");
  output::SendToFile(r);
  std::string want = "\r\n\r\n";
  for (int i = 1; i <= 60; ++i)
    want += "One " + std::to_string(i) + (i == 5 ? " needle" : "") + "\r\n";
  for (int i = 1; i <= 50; ++i)
    want += "Two " + std::to_string(i) + (i == 30 ? " needle" : "") + "\r\n";
  for (int i = 1; i <= 40; ++i)
    want += "Three " + std::to_string(i) + (i == 12 ? " needle" : "") + "\r\n";
  EXPECT_EQ(m().File("C:\\ALL.TXT"), want);
  EXPECT_EQ(r.volumes.loaded, 1) << "the volume shown is back in place";
}

TEST_F(BookOfVolumes, TheOtherRangesLieInTheirVolume) {
  Reader& r = Start();
  viewer::ShowVolume(r, 1);
  r.nav.topLine = 48;
  viewer::DrawPage(r);
  m().Keys("Ssection.txt\r");
  output::SendToFile(r);
  // The file begins with two empty lines, 4 bytes, which substr skips; the 16 bytes after them are
  // two lines of 8. The section goes out from its first line, 20, though the top line is 48.
  EXPECT_EQ(m().File("C:\\SECTION.TXT").value_or("").substr(4, 16), "Two 20\r\nTwo 21\r\n");
  m().Keys("Cscreen.txt\r");
  output::SendToFile(r);
  EXPECT_EQ(m().File("C:\\SCREEN.TXT"), "\r\n\r\nTwo 48\r\nTwo 49\r\nTwo 50\r\n");
}

TEST_F(BookOfVolumes, ABlockStaysInItsVolume) {
  Reader& r = Start();
  Keys(r, {scan::kPgDn});
  m().Key('B');  // from the last visible line, 45
  Run(r);
  Keys(r, {scan::kPgDn, scan::kPgDn});
  EXPECT_EQ(At(r), std::make_pair(2, 1));
  EXPECT_EQ(r.block.blockStart, 45);
  EXPECT_EQ(r.block.blockEnd, 60) << "the free end stops at its volume's last line";
  EXPECT_NE(m().AttrAt(1, 2), r.colours.blockColour) << "not drawn over another volume's lines";
  // Output of the marked text comes from the block's own volume.
  m().Keys("Mblock.txt\r");
  // Volume 2 is on the screen at this point, so the output has to fetch volume 1 for the marked
  // lines.
  output::SendToFile(r);
  std::string want = "\r\n\r\n";
  for (int i = 45; i <= 60; ++i) want += "One " + std::to_string(i) + "\r\n";
  EXPECT_EQ(m().File("C:\\BLOCK.TXT"), want);
  Keys(r, {scan::kUp});
  EXPECT_EQ(At(r), std::make_pair(1, 38));
  EXPECT_EQ(m().AttrAt(1, 9), r.colours.blockColour) << "line 45 of its volume again";
}

TEST_F(BookOfVolumes, PrintingTheWholeTextCoversEveryVolumeAndNumbersItsPages) {
  Reader& r = Start();
  viewer::ShowVolume(r, 2);
  // Epson, whole text, page length 66 (54 text lines a page), no pause, no other lines.
  m().Keys("EW");
  m().Key(kEnter);
  m().Keys("\r\r");
  output::PrintText(r);
  const std::string& printed = m().Printed();
  const std::string texts[] = {"One 1\r\n", "One 60\r\nTwo 1\r\n", "Two 50\r\nThree 1\r\n",
                               "Three 40\r\n", std::string(72, ' ') + "3."};
  for (const std::string& text : texts) {
    EXPECT_NE(printed.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(printed.find(std::string(72, ' ') + "4."), std::string::npos) << "150 lines, 3 pages";
  EXPECT_EQ(r.volumes.loaded, 2);
}

TEST_F(BookOfVolumes, TheColourSchemeCounterGoesWithTheReaderIntoEveryVolume) {
  Reader& r = Start();
  const uint8_t scheme = r.record().DefaultScheme();
  Keys(r, {scan::kAltC});
  const uint8_t advanced = r.record().DefaultScheme();
  // If the key changed nothing, the comparisons after End would hold even with nothing carried
  // over, so the test stops here.
  ASSERT_NE(advanced, scheme);
  const uint8_t text = r.colours.textColour;
  Keys(r, {scan::kEnd});
  EXPECT_EQ(r.record().DefaultScheme(), advanced);
  EXPECT_EQ(r.colours.textColour, text);
  Keys(r, {scan::kAltC});
  const uint8_t again = r.record().DefaultScheme();
  ASSERT_NE(again, advanced);
  Keys(r, {scan::kHome});
  EXPECT_EQ(r.record().DefaultScheme(), again);
}

// --- A book still being bound ------------------------------------------------
// Its first volume is shown while the rest comes, a step at a time, at the
// idle points; every command that needs the whole book waits for it.

// The volumes to come, one a step (an image in place of the last where it
// grew), as a binding hands them over; held, it waits for its input.
class StepSupply : public pc::VolumeSupply {
 public:
  struct Next {
    std::vector<uint8_t> image;
    bool inPlaceOfLast = false;
  };
  // The menu entry count is for the whole book and is known in advance; the cut note is held back
  // until the last step is given.
  StepSupply(std::vector<Next> next, std::size_t menuEntries, std::string cut = {})
      : next_(std::move(next)), menuEntries_(menuEntries), cut_(std::move(cut)) {}
  bool BindStep(std::vector<std::vector<uint8_t>>& volumes, int /*waitMs*/) override {
    // Counted before the refusal below, so steps tells how often the supply was asked, not how
    // much it gave.
    ++steps;
    // False means that nothing came this time; Done() tells an end from a wait. Its check here
    // also keeps the index below within next_.
    if (held || Done() || allowed == 0) return false;
    --allowed;
    const Next& n = next_[given_++];
    // A grown volume replaces the last one, so the number of volumes stays the same and its lines
    // are not there twice. The list must already hold a volume, which the fixture sees to.
    if (n.inPlaceOfLast) {
      volumes.back() = n.image;
    } else {
      volumes.push_back(n.image);
    }
    return true;
  }
  bool Done() const override { return given_ == next_.size(); }
  std::size_t MenuEntries() const override { return menuEntries_; }
  std::string CutNote() const override { return Done() ? cut_ : std::string(); }

  std::size_t Given() const { return given_; }
  bool held = false;
  int steps = 0;
  // After this many more, it waits as if held.
  std::size_t allowed = SIZE_MAX;

 private:
  std::vector<Next> next_;
  std::size_t given_ = 0;
  std::size_t menuEntries_;
  std::string cut_;
};

// Three volumes of 60, 50 and 40 lines without sections, as a text has them.
std::vector<std::vector<uint8_t>> PlainVolumes() {
  // Without sections no menu opens at the start, so the reader does not wait for the whole book
  // before the first page.
  return {Volume("Vols", "One", 60, {}, {5}), Volume("Vols", "Two", 50, {}, {30}),
          Volume("Vols", "Three", 40, {}, {12})};
}

// Puts one volume on the machine and leaves the others to a StepSupply. A test steers it through
// supply_: held stops it, allowed lets a given number of steps through, and Given() and steps tell
// what was handed over and how often it was asked.
class BookBeingBound : public BookOfVolumes {
 protected:
  // The first volume (or `first`) there at the start, the others to come.
  Reader& StartBinding(std::vector<std::vector<uint8_t>> volumes = PlainVolumes(),
                       std::size_t menuEntries = 0, std::string cut = {},
                       std::optional<std::vector<uint8_t>> first = std::nullopt) {
    machine_ = std::make_unique<Recording>();
    std::vector<StepSupply::Next> next;
    // An opening part is followed first by the whole of volume 1 in its place, then by the other
    // volumes. Without one, volume 1 is complete and the steps begin with volume 2.
    if (first) next.push_back({volumes.front(), true});
    for (std::size_t v = 1; v < volumes.size(); ++v) next.push_back({volumes[v]});
    first_ = first.value_or(volumes.front());
    m().Pc().SetVolumes({first_});
    auto supply = std::make_unique<StepSupply>(std::move(next), menuEntries, std::move(cut));
    supply_ = supply.get();
    m().Pc().SetVolumeSupply(std::move(supply));
    if (menuEntries > 1) m().Key('C');
    return StartReader(m(), first_);
  }
  // A key that comes after a while, so that the idle points bind meanwhile.
  void Later(uint8_t character) { m().Script({pc::Keystroke(0, character), false, 100}); }
  bool Said(const std::string& text) {
    for (const std::string& b : m().bottoms)
      if (b.find(text) != std::string::npos) return true;
    return false;
  }
  StepSupply* supply_ = nullptr;
};

TEST_F(BookBeingBound, TheFirstVolumeIsShownAndTheRestComesWhileNoKeyWaits) {
  Reader& r = StartBinding();
  EXPECT_EQ(supply_->steps, 0) << "nothing is bound before the first frame";
  EXPECT_TRUE(r.volumes.binding);
  EXPECT_ROW(m(), 2, "One 1");
  EXPECT_ROW(m(), 1, "Vols") << "the volume count is not known yet";
  EXPECT_EQ(Status(), " L:   23      ") << "nor the percentage of the whole book";
  // Keys that are there come first: the binding is looked at only once
  // none is left (here it waits for its input).
  supply_->held = true;
  // The top goes 1, 23, 45 and back to 23. One look at the supply after three keys shows that no
  // key waited for the binding.
  Keys(r, {scan::kPgDn, scan::kPgDn, scan::kPgUp});
  EXPECT_EQ(supply_->steps, 1);
  EXPECT_EQ(At(r), std::make_pair(1, 23));
  // While the reader waits, the rest is bound; the frame rows show the book.
  supply_->held = false;
  Later('x');
  Run(r);
  EXPECT_FALSE(r.volumes.binding);
  EXPECT_EQ(r.volumes.count, 3);
  EXPECT_EQ(r.volumes.bookLines, 150u);
  EXPECT_ROW(m(), 1, "Vols 1/3");
  EXPECT_EQ(Status(), " L:   45  30% ");
}

TEST_F(BookBeingBound, CommandsThatNeedTheWholeBookWaitForIt) {
  {
    Reader& r = StartBinding();
    Keys(r, {scan::kEnd});
    EXPECT_EQ(At(r), std::make_pair(3, 18)) << "End is the end of the whole book";
    EXPECT_ROW(m(), 24, "Three 40");
    EXPECT_EQ(Status(), " L:   40 100% ");
  }
  {
    Reader& r = StartBinding();
    m().Keys("Fneedle\rG");
    Run(r);
    // The search looks at the keyboard as it goes: each repeat on its own.
    for (int i = 0; i < 2; ++i) {
      m().Key('R');
      Run(r);
    }
    EXPECT_EQ(At(r), std::make_pair(3, 2)) << "the search covers the volumes not yet bound";
    EXPECT_ROW(m(), 12, "Three 12 needle");
  }
  {
    Reader& r = StartBinding();
    m().Keys("Fneedle\rGL");
    Run(r);
    EXPECT_NE(Row(11).find(" 3 lines hold \"needle\" "), std::string::npos) << "and the hit list";
  }
  {
    Reader& r = StartBinding();
    // SendToFile is called outside the main loop, so no idle point of the loop has bound anything:
    // it has to bring in the rest itself.
    m().Keys("Wall.txt\r");
    output::SendToFile(r);
    const std::string all = m().File("C:\\ALL.TXT").value_or("");
    EXPECT_NE(all.find("One 60\r\nTwo 1\r\n"), std::string::npos);
    EXPECT_NE(all.find("Three 40\r\n"), std::string::npos) << "the whole text goes out";
  }
}

TEST_F(BookBeingBound, PagingPastTheVolumesThereBindsTheNext) {
  Reader& r = StartBinding();
  // One step lets volume 2 come and keeps volume 3 back, which tells binding what is needed from
  // binding everything.
  supply_->allowed = 1;
  Keys(r, {scan::kPgDn, scan::kPgDn, scan::kPgDn});
  EXPECT_EQ(At(r), std::make_pair(2, 1));
  EXPECT_ROW(m(), 2, "Two 1");
  EXPECT_EQ(supply_->Given(), 1u) << "the next volume came";
  EXPECT_TRUE(r.volumes.binding);
  Keys(r, {scan::kUp});
  EXPECT_EQ(At(r), std::make_pair(1, 38));
}

TEST_F(BookBeingBound, TheSectionMenuAtTheStartListsEveryVolume) {
  Reader& r = StartBinding(ThreeVolumes(), 5);
  EXPECT_FALSE(r.volumes.binding) << "the menu of the whole book waits for the whole book";
  m().Key('M');
  Run(r);
  EXPECT_NE(Row(10).find(" 5 sections in 3 volumes "), std::string::npos);
  EXPECT_EQ(Cols(m(), 16, 35, 46), "3/3  Epsilon");
}

TEST_F(BookBeingBound, AWaitForInputSaysSoAndEscGivesItUp) {
  Reader& r = StartBinding();
  supply_->held = true;
  m().ExtendedKey(scan::kEnd);
  m().Key(kEsc);
  Run(r);
  EXPECT_TRUE(Said("  Reading the rest of the text.  Esc stops.  "));
  // Volume 1 is all there is: 60 - 22 = 38.
  EXPECT_EQ(At(r), std::make_pair(1, 38)) << "End goes to the end of what has come";
  EXPECT_TRUE(r.volumes.binding);
  EXPECT_EQ(Status(), " L:   60      ") << "the status row back";
  // A search given up so does nothing.
  m().Keys("Fneedle\r");
  m().Key(kEsc);
  Run(r);
  EXPECT_EQ(At(r), std::make_pair(1, 38));
  // The Esc comes where G would, and not even the typed text is kept.
  EXPECT_TRUE(r.search.searchText.empty());
}

TEST_F(BookBeingBound, AnOpenVolumeGrowsInPlace) {
  // Volume 1 shown with its first 30 lines, then whole.
  FixtureBuilder part;
  part.Title("Vols").OutputRights(2).MenuStyle(2);
  for (int i = 1; i <= 30; ++i) part.Line("One " + std::to_string(i) + (i == 5 ? " needle" : ""));
  Reader& r = StartBinding(PlainVolumes(), 0, {}, part.Build());
  Keys(r, {scan::kPgDn});
  EXPECT_EQ(At(r), std::make_pair(1, 23));
  EXPECT_ROW(m(), 9, "One 30");
  EXPECT_ROW(m(), 10, "");
  Later('x');
  Run(r);
  EXPECT_ROW(m(), 10, "One 31") << "the lines that came fill the rows after the end";
  EXPECT_EQ(r.core.lineCount, 60);
  // 60 + 50 + 40: the 30 lines shown at first are not counted a second time.
  EXPECT_EQ(r.volumes.bookLines, 150u);
  EXPECT_EQ(At(r), std::make_pair(1, 23));
}

TEST_F(BookBeingBound, DownAtTheEndOfAnOpenVolumeWaitsForWhatComes) {
  FixtureBuilder part;
  part.Title("Vols").OutputRights(2).MenuStyle(2);
  for (int i = 1; i <= 30; ++i) part.Line("One " + std::to_string(i));
  Reader& r = StartBinding(PlainVolumes(), 0, {}, part.Build());
  supply_->allowed = 1;
  Keys(r, {scan::kPgDn, scan::kDown});
  EXPECT_EQ(At(r), std::make_pair(1, 24)) << "the lines waited for are there";
  EXPECT_EQ(supply_->Given(), 1u) << "the volume grew, the next is still to come";
}

TEST_F(BookBeingBound, ABookCutShortSaysSoOnTheStatusRowUntilAKey) {
  const std::string note = "only its first 3 volumes are shown, the most a book holds";
  Reader& r = StartBinding(PlainVolumes(), 0, note);
  Later('x');
  Run(r);
  EXPECT_TRUE(Said("  The text is cut: " + note + ".  "));
  Keys(r, {scan::kDown});
  EXPECT_EQ(Status(), " L:   24  16% ") << "the next key gives the status row back";
  m().bottoms.clear();
  Keys(r, {scan::kEnd});
  m().Key('x');
  Run(r);
  EXPECT_TRUE(Said("  The text is cut: ")) << "and the end of the book says it again";
}

TEST_F(BookBeingBound, ABookThatEndsInItsFirstVolumeReadsAsABookOfOne) {
  machine_ = std::make_unique<Recording>();
  std::vector<uint8_t> one = Volume("One", "Only", 10, {}, {});
  m().Pc().SetVolumes({one});
  // The supply has nothing to give and is done from the start, so the percentage can be shown at
  // once: these 10 lines are the whole book.
  m().Pc().SetVolumeSupply(std::make_unique<StepSupply>(std::vector<StepSupply::Next>{}, 0));
  Reader& r = StartReader(m(), one);
  EXPECT_FALSE(viewer::MultiVolume(r));
  EXPECT_ROW(m(), 1, "One");
  EXPECT_EQ(Status(), " L:   10 100% ");
}

}  // namespace
}  // namespace quire::testing
