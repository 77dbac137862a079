/*
 * Tests the help window that H or F1 opens over the whole screen: its frame, how lines of HELP.DOC
 * are cut and coloured, how the file is found and what a missing or unreadable file gives.
 * RunUntilKeysEnd plays the queued keys and leaves the reader waiting. ContinueLoop goes on with
 * the same reader after more keys are queued, which lets a test compare the screen before and
 * after the window. The last test reads the bundled HELP.DOC from the source tree and holds it
 * against the main loop's key tables.
 */
#include "menus/help_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "menus/menu_harness.h"
#include "screen/keyboard.h"

namespace quire::testing {
namespace {

const std::string kHelpPath = "C:\\BOOK\\HELP.DOC";
const std::string kMissing = "  Cannot find HELP.DOC.  Press any key.  ";

std::vector<uint8_t> Page() {
  return FixtureBuilder().Title("Help test").NumberedLines(100).Build();
}

// A machine whose current directory holds HELP.DOC with `contents`.
void WithHelp(pc::SimulatedMachine& m, const std::string& contents) {
  m.SetCurrentDirectory("C:\\BOOK");
  m.AddFile(kHelpPath, contents);
}

std::string NumberedHelp(int lines) {
  std::string s;
  for (int i = 1; i <= lines; ++i) s += "Help line " + std::to_string(i) + "\r\n";
  return s;
}

TEST(HelpWindow, FrameTitleAndPromptOfAnEmptyFile) {
  struct Case {
    const char* name;
    pc::VideoConfig video;
    int rows;
    uint8_t window, yellow;
  };
  const Case cases[] = {
      {"colour", {}, 25, 0x1F, 0x1E},
      {"monochrome", Mono(), 25, 0x07, 0x0E},
      {"50 rows", Rows50(), 50, 0x1F, 0x1E},
  };
  for (const Case& c : cases) {
    // Key 0 stands for F1, which has no character of its own and is sent as an extended key.
    for (uint8_t key : {uint8_t{'h'}, uint8_t{'H'}, uint8_t{0}}) {
      pc::SimulatedMachine m(c.video);
      WithHelp(m, "");
      if (key == 0) {
        m.ExtendedKey(screen::scan::kF1);
      } else {
        m.Key(key);
      }
      RunUntilKeysEnd(m, Page());
      const std::string name = std::string(c.name) + ", key " + std::to_string(key);
      // The frame takes 80 columns: 1 + 36 + 6 + 36 + 1 at the top, so the title is in columns 38
      // to 43, and 1 + 31 + 15 + 32 + 1 at the bottom, so the prompt is in columns 33 to 47. The
      // bytes are line-drawing characters of code page 437.
      EXPECT_EQ(m.RowText(1),
                "\xDA" + std::string(36, '\xC4') + " Help " + std::string(36, '\xC4') + "\xBF")
          << name;
      EXPECT_EQ(m.RowText(c.rows), "\xC0" + std::string(31, '\xC4') + " Press any key " +
                                       std::string(32, '\xC4') + "\xD9")
          << name;
      for (int row = 2; row < c.rows; ++row) {
        EXPECT_EQ(m.RowText(row), "\xB3" + Blanks(78) + "\xB3") << name << ", row " << row;
        EXPECT_EQ(RowAttr(m, row, 1, 80), c.window) << name << ", row " << row;
      }
      EXPECT_EQ(RowAttr(m, 1, 38, 43), c.yellow) << name;
      EXPECT_EQ(RowAttr(m, 1, 1, 37), c.window) << name;
      EXPECT_EQ(RowAttr(m, c.rows, 33, 47), c.yellow) << name;
      EXPECT_EQ(m.AttrAt(80, c.rows), c.window) << name;
    }
  }
}

struct LineCase {
  const char* name;
  std::string line;
  std::string yellowPart;  // from column 2
};

TEST(HelpWindow, TextUpToTheFirstColonInYellow) {
  const LineCase cases[] = {
      {"key and word", "F1: help", "F1:"},
      {"two colons", "a:b:c", "a:"},
      {"starting with a colon", ":x", ":"},
      {"only a colon", ":", ":"},
      {"no colon", "plain text", ""},
      {"control characters as glyphs", "\x01\x09:\x1B", "\x01\x09:"},
  };
  for (const LineCase& c : cases) {
    pc::SimulatedMachine m;
    WithHelp(m, c.line + "\r\n");
    m.Key('H');
    RunUntilKeysEnd(m, Page());
    const int n = static_cast<int>(c.line.size());
    EXPECT_EQ(Cols(m, 3, 1, n + 2), "\xB3" + c.line + " ") << c.name;
    const int yellow = static_cast<int>(c.yellowPart.size());
    // A span is empty when there is no colon or nothing follows it, and its check is then left
    // out, as the column range would end before it begins. For "F1: help", n is 8 and yellow is 3:
    // columns 2 to 4 are 0x1E and columns 5 to 9 are 0x1F.
    if (yellow > 0) {
      EXPECT_EQ(RowAttr(m, 3, 2, 1 + yellow), 0x1E) << c.name;
    }
    if (yellow < n) {
      EXPECT_EQ(RowAttr(m, 3, 2 + yellow, 1 + n), 0x1F) << c.name;
    }
    EXPECT_EQ(RowAttr(m, 3, 2 + n, 79), 0x1F) << c.name;
  }
}

TEST(HelpWindow, AsManyLinesAsTheScreenHolds) {
  // The text starts on row 3 and ends two rows above the bottom frame, so rows - 4 lines fit: 21
  // on 25 rows, 46 on 50. The file's 100 lines are too many for both.
  for (auto [video, rows, shown] : {std::tuple{pc::VideoConfig{}, 25, 21}, {Rows50(), 50, 46}}) {
    pc::SimulatedMachine m(video);
    WithHelp(m, NumberedHelp(100));
    m.Key('h');
    RunUntilKeysEnd(m, Page());
    EXPECT_EQ(m.RowText(2), "\xB3" + Blanks(78) + "\xB3") << rows;
    for (int i = 1; i <= shown; ++i) {
      std::string text = "Help line " + std::to_string(i);
      EXPECT_EQ(Cols(m, i + 2, 1, 80),
                "\xB3" + text + Blanks(78 - static_cast<int>(text.size())) + "\xB3")
          << rows << " rows, line " << i;
    }
    EXPECT_EQ(m.RowText(rows - 1), "\xB3" + Blanks(78) + "\xB3") << rows;
    EXPECT_EQ(m.OpenInputFiles(), 0);
  }
}

TEST(HelpWindow, FileEndsAtCtrlZAndLinesEndAsTheyMay) {
  pc::SimulatedMachine m;
  // CR LF, LF alone and CR alone each end a line, and Ctrl-Z (0x1A) ends the file even in the
  // middle of one, keeping "five". In the literal the letter after \x1A must not be a hex digit,
  // or it would be read as part of the escape.
  WithHelp(m, "one\r\ntwo\nthree\rfour\r\nfive\x1Asix\r\nseven\r\n");
  m.Key('h');
  RunUntilKeysEnd(m, Page());
  const char* rows[] = {"one", "two", "three", "four", "five"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Cols(m, i + 3, 2, 7), (rows[i] + Blanks(6)).substr(0, 6));
  EXPECT_EQ(Cols(m, 8, 2, 79), Blanks(78));
}

TEST(HelpWindow, LongLinesAreCutAtTheFrame) {
  pc::SimulatedMachine m;
  const std::string longLine(200, 'x');
  // The colon is at offset 90, past the 78 columns inside the frame, so the whole visible part
  // counts as text before the colon and is yellow.
  const std::string lateColon = std::string(90, 'k') + ": rest";
  const std::string overlong(300, 'y');  // more than a line holds: the rest is skipped
  WithHelp(m, longLine + "\r\n" + lateColon + "\r\n" + overlong + "\r\nnext\r\n");
  m.Key('h');
  RunUntilKeysEnd(m, Page());
  EXPECT_EQ(m.RowText(3), "\xB3" + std::string(78, 'x') + "\xB3");
  EXPECT_EQ(m.RowText(4), "\xB3" + std::string(78, 'k') + "\xB3");
  EXPECT_EQ(RowAttr(m, 4, 2, 79), 0x1E);
  EXPECT_EQ(m.RowText(5), "\xB3" + std::string(78, 'y') + "\xB3");
  // The tail of the overlong line is dropped up to its line end; taken as a line of its own, it
  // would fill row 6 and push "next" down.
  EXPECT_EQ(Cols(m, 6, 1, 6), "\xB3next ");
  EXPECT_EQ(m.AttrAt(80, 3), 0x1F);
}

TEST(HelpWindow, AfterTheKeyThePageAndStatusLineAreAsBefore) {
  pc::SimulatedMachine m;
  WithHelp(m, NumberedHelp(5));
  m.ExtendedKey(0x51);
  Reader& r = RunUntilKeysEnd(m, Page());
  const Screen before = Snapshot(m, 25);
  m.ExtendedKey(screen::scan::kF1);
  m.ExtendedKey(screen::scan::kPgDn);  // closes the window and does nothing else
  ContinueLoop(r);
  EXPECT_TRUE(Snapshot(m, 25) == before);
  EXPECT_EQ(r.nav.topLine, 23);
  EXPECT_EQ(Cols(m, 1, 61, 80), Blanks(4) + " <H>elp, <I>nfo ");
}

TEST(HelpWindow, MissingOrUnopenableFileGivesTheMessage) {
  // A missing file is a machine left as it is; an unopenable one is a file that the search finds
  // but that cannot be read. Hence helpAvailable is true in the second case, yet the same message
  // comes up.
  auto machine = [](pc::SimulatedMachine& m, bool unopenable) {
    if (!unopenable) return;
    WithHelp(m, NumberedHelp(3));
    m.SetUnreadable(kHelpPath);
  };
  for (bool unopenable : {false, true}) {
    pc::SimulatedMachine first;
    machine(first, unopenable);
    RunUntilKeysEnd(first, Page());
    const Screen page = Snapshot(first, 24);
    for (bool f1 : {false, true}) {
      for (bool keyAfter : {false, true}) {
        pc::SimulatedMachine m;
        machine(m, unopenable);
        if (f1) {
          m.ExtendedKey(screen::scan::kF1);
        } else {
          m.Key('h');
        }
        if (keyAfter) m.Key('x');
        Reader& r = RunUntilKeysEnd(m, Page());
        const std::string name = std::string(unopenable ? "unopenable" : "missing") +
                                 (f1 ? ", F1" : ", H") + (keyAfter ? ", key after" : "");
        EXPECT_EQ(r.help.helpAvailable, unopenable) << name;
        EXPECT_TRUE(Snapshot(m, 24).text == page.text) << name;
        EXPECT_TRUE(Snapshot(m, 24).attrs == page.attrs) << name;
        EXPECT_EQ(m.OpenInputFiles(), 0) << name;
        if (keyAfter) {
          EXPECT_EQ(Cols(m, 25, 1, 14), " L:   23  23% ") << name;
        } else {
          EXPECT_EQ(Cols(m, 25, 1, 41), kMissing) << name;
          EXPECT_EQ(RowAttr(m, 25, 1, 41), r.colours.promptAttr) << name;
        }
      }
    }
  }
}

TEST(HelpWindow, AReadFailingPartWayKeepsTheLinesReadSoFar) {
  pc::SimulatedMachine m;
  WithHelp(m, NumberedHelp(10));
  m.FailReadsAfter(kHelpPath, 30);  // inside line 3
  m.Key('h');
  RunUntilKeysEnd(m, Page());
  EXPECT_EQ(Cols(m, 3, 2, 12), "Help line 1");
  EXPECT_EQ(Cols(m, 4, 2, 12), "Help line 2");
  EXPECT_EQ(Cols(m, 5, 2, 79), Blanks(78));
  EXPECT_EQ(Cols(m, 25, 33, 47), " Press any key ");
  EXPECT_EQ(m.OpenInputFiles(), 0);
}

// A book without menus shows nothing of HELP.DOC until a help key, so it is
// looked for then, once in a run: a file made after the start is found, and
// after a first "not found" a file made later is not.
TEST(HelpWindow, WithoutMenusTheFirstHelpKeyLooks) {
  for (bool missingFirst : {false, true}) {
    const std::string name = missingFirst ? "missing at the first key" : "made after the start";
    pc::SimulatedMachine m;
    m.SetCurrentDirectory("C:\\BOOK");
    // A key that does not ask for help takes the loop past its start, so the flag below shows that
    // starting alone does not look for the file.
    m.Key('x');
    Reader& r = RunUntilKeysEnd(m, Page());
    EXPECT_FALSE(r.help.helpLookedFor) << name;
    if (missingFirst) {
      m.Key('h');
      ContinueLoop(r);
      EXPECT_EQ(Cols(m, 25, 1, 41), kMissing) << name;
      m.Key('x');
    }
    m.AddFile(kHelpPath, "Made after the start\r\n");
    m.Key('h');
    ContinueLoop(r);
    if (missingFirst) {
      EXPECT_EQ(Cols(m, 25, 1, 41), kMissing) << name;
    } else {
      EXPECT_EQ(Cols(m, 3, 2, 21), "Made after the start") << name;
    }
  }
}

TEST(HelpWindow, FoundThroughThePathUnderAnotherCase) {
  pc::SimulatedMachine m;
  m.SetCurrentDirectory("C:\\BOOK");
  // Neither the variable's name nor the file's is in capitals, and the first directory does not
  // hold the file. The name kept is the full path with the file's own spelling, not HELP.DOC in
  // capitals.
  m.SetEnv("Path", "C:\\DOS;C:\\TOOLS");
  m.AddFile("C:\\TOOLS\\help.doc", "Found: on the path\r\n");
  m.Key('h');
  Reader& r = RunUntilKeysEnd(m, Page());
  EXPECT_EQ(std::string(r.help.helpFileName.view()), "C:\\TOOLS\\help.doc");
  EXPECT_EQ(Cols(m, 3, 2, 19), "Found: on the path");
}

}  // namespace
}  // namespace quire::testing

namespace quire::testing {
namespace {

// The bundled HELP.DOC, which the reader also carries inside itself, names
// every key the reader has (tests/bind/manual_test.cpp holds it to the window).
TEST(BundledHelp, NamesEveryKey) {
  std::ifstream in(std::string(QUIRE_SOURCE_DIR) + "/books/HELP.DOC", std::ios::binary);
  ASSERT_TRUE(in) << "books/HELP.DOC";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // The keys a line describes: "KEY, KEY: what they do", clauses apart by "; ".
  std::set<std::string> named;
  for (const std::string& line : lines) {
    // Cuts the line at "; ", takes what stands before ": " in each clause and cuts that at ", ".
    // "Up, Alt-F1: back; Q: quit" thus gives Up, Alt-F1 and Q. A clause without ": " names no key.
    // The spelling counts, as names are later looked up letter for letter.
    for (std::size_t from = 0; from <= line.size();) {
      std::size_t end = line.find("; ", from);
      if (end == std::string::npos) end = line.size();
      std::string clause = line.substr(from, end - from);
      from = end + 2;
      std::size_t colon = clause.find(": ");
      if (colon == std::string::npos) continue;
      std::string keys = clause.substr(0, colon);
      for (std::size_t k = 0; k <= keys.size();) {
        std::size_t comma = keys.find(", ", k);
        if (comma == std::string::npos) comma = keys.size();
        named.insert(keys.substr(k, comma - k));
        k = comma + 2;
      }
    }
  }
  // Every key of the main loop's tables, by its code after upper-casing; the
  // loop's own keys (Enter, F10, Q) and the host's (Ctrl-C, Ctrl-Z) besides.
  const std::map<uint8_t, std::vector<std::string>> plain = {
      {'I', {"I"}},     {'F', {"F"}},    {'R', {"R", "Enter"}}, {0x0C, {"Ctrl-L"}},
      {'T', {"T"}},     {'P', {"P"}},    {'M', {"M", "F10"}},   {'X', {"X"}},
      {'H', {"H"}},     {'B', {"B"}},    {'+', {"+"}},          {'-', {"-"}},
      {' ', {"Space"}}, {0x09, {"Tab"}}, {'S', {"S"}},          {0x13, {"Ctrl-S"}},
      {'L', {"L"}},     {0x1B, {"Esc"}},
  };
  const std::map<uint8_t, std::vector<std::string>> extended = {
      {0x48, {"Up", "Alt-F1"}},
      {0x50, {"Down", "Alt-F9"}},
      {0x4B, {"Left", "Alt-F4"}},
      {0x4D, {"Right", "Alt-F6"}},
      {0x54, {"Ctrl-Right", "Shift-F1"}},
      {0x53, {"Ctrl-Left", "Del"}},
      {0x0F, {"Shift-Tab"}},
      {0x51, {"PgDn", "Alt-F10"}},
      {0x49, {"PgUp", "Alt-F2"}},
      {0x47, {"Home", "Ctrl-F10"}},
      {0x84, {"Ctrl-PgUp"}},
      {0x4F, {"End", "Alt-F8"}},
      {0x56, {"Ctrl-PgDn", "Shift-F3"}},
      {0x2E, {"Alt-C"}},
      {0x3B, {"F1"}},
  };
  // Catches a new command that was not entered in the maps above: a code with a command but no
  // entry fails the test. The counter is an int because a uint8_t would wrap from 255 to 0 and
  // never end the loop.
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<uint8_t>(code);
    if (app::PlainKeyCommand(c) != nullptr) {
      EXPECT_TRUE(plain.count(c)) << "plain key " << code
                                  << " has a command: name it here and in HELP.DOC";
    }
    if (app::ExtendedKeyCommand(c) != nullptr) {
      EXPECT_TRUE(extended.count(c))
          << "extended key " << code << " has a command: name it here and in HELP.DOC";
    }
  }
  std::vector<std::string> all = {"Q", "Ctrl-F7", "Ctrl-C", "Ctrl-Z"};
  for (const auto* table : {&plain, &extended})
    for (const auto& [code, keys] : *table) all.insert(all.end(), keys.begin(), keys.end());
  // The loop over the codes ties the program's commands to the two maps, and this one ties the
  // maps to the help text, so a command cannot be added without its key being described.
  for (const std::string& key : all) EXPECT_TRUE(named.count(key)) << key << " is not in HELP.DOC";
}

}  // namespace
}  // namespace quire::testing
