/*
 * Tests the path from a program line to a finished child run: splitting the line into options,
 * program and arguments, searching the directories, handing the screen over, waiting for a key and
 * drawing the page again. Run() queues X and the later keys, then plays them on a simulated
 * machine. With no later key a test sees the screen as the wait or the failure message left it;
 * with one it sees the page drawn again. The child programs are records of memory need, load error
 * and an optional callback, so outcomes can be set up without real files.
 */
#include "launcher/running_a_program.h"

#include <gtest/gtest.h>

#include "pc/console.h"
#include "support/fixture_builder.h"
#include "support/screen_assertions.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

using Program = pc::SimulatedMachine::Program;

// One program line in the first screen, with the page around it.
std::vector<uint8_t> BookWith(const std::string& programLine) {
  FixtureBuilder b;
  b.Title("Runs");
  b.Line("Before the program");
  b.Line(programLine);
  b.NumberedLines(60, "After ");
  return b.Build();
}

// Joins each row's characters and attributes into one string, so that comparing two results finds
// a changed colour as well as a changed character.
std::vector<std::string> RowsOf(const pc::SimulatedMachine& m, int rows) {
  std::vector<std::string> all;
  for (int row = 1; row <= rows; ++row) all.push_back(m.RowText(row) + m.RowAttrs(row));
  return all;
}

struct Parsed {
  const char* line;
  const char* program;
  const char* args;
  bool noPause, noSwap;
};

TEST(ParseProgramLine, OptionsCommandAndArguments) {
  const Parsed cases[] = {
      {"[X:EDIT NOTES.TXT]Edit", "EDIT", "NOTES.TXT", false, false},
      {"[X -P:EDIT NOTES.TXT]Edit", "EDIT", "NOTES.TXT", true, false},
      {"[X-s:edit]x", "EDIT", "", false, true},
      {"[X -p -S:Tool Mixed Case]x", "TOOL", "Mixed Case", true, true},
      {"[X  -S  -P  :a]", "A", "", true, true},
      {"[X -Q:a]", "A", "", false, false},       // another letter: no effect
      {"[X -P -Q -S:a]", "A", "", true, false},  // a third field is not read
      {"[X:prog    many   blanks ]", "PROG", "many   blanks ", false, false},
      {"[X:prog   ]", "PROG", "", false, false},        // blanks only after the program
      {"[X: prog arg]", "", "prog arg", false, false},  // an empty program part
      {"[X skipped text:run]x", "RUN", "", false, false},
      {"[X:]]x", "]", "", false, false},    // the character after ":" is never the "]"
      {"[X:run", "RUN", "", false, false},  // no "]": to the end of the line
      {"[X run]x", "", "", false, false},   // no ":": no program
      {"[X:", "", "", false, false},
      {"[X -P", "", "", true, false},
  };
  for (const Parsed& c : cases) {
    pc::SimulatedMachine m;
    Reader& r = StartReader(m, BookWith("x"));
    // The options and args start with wrong values, so a case passes only if the parser sets or
    // clears them itself, even for a line with no options or no colon. `line` is both input and
    // output: the whole program line goes in and the program's name in capitals comes out.
    r.launcher.run.runWithoutPause = r.launcher.run.runWithoutSwap = true;
    String255 line(c.line);
    String80 args("stale");
    EXPECT_TRUE(launcher::ParseProgramLine(r, line, args)) << c.line;
    EXPECT_EQ(line.view(), c.program) << c.line;
    EXPECT_EQ(args.view(), c.args) << c.line;
    EXPECT_EQ(r.launcher.run.runWithoutPause, c.noPause) << c.line;
    EXPECT_EQ(r.launcher.run.runWithoutSwap, c.noSwap) << c.line;
  }
}

TEST(ParseProgramLine, ACommandTextOver80CharactersIsRefused) {
  pc::SimulatedMachine m;
  Reader& r = StartReader(m, BookWith("x"));
  for (std::size_t length : {80u, 81u, 200u}) {
    // "TOOL " takes 5 characters, so `length` is the size of everything between the colon and the
    // bracket: 80 is accepted, 81 refused. The name is still put into `line` on a refusal, and the
    // "Cannot execute" message shows it.
    std::string command = "TOOL " + std::string(length - 5, 'a');
    String255 line(std::string("[X:") + command + "]caption");
    String80 args;
    EXPECT_EQ(launcher::ParseProgramLine(r, line, args), length <= 80) << length;
    EXPECT_EQ(line.view(), "TOOL");
  }
}

struct RunTest : ::testing::Test {
  pc::SimulatedMachine m;
  RunTest() : RunTest(pc::VideoConfig()) {}
  explicit RunTest(const pc::VideoConfig& video) : m(video) {
    m.SetCurrentDirectory("C:\\BOOK");
    // One entry ends in a backslash and the other does not, so joining a file name to them has to
    // work for both forms.
    m.SetEnv("PATH", "C:\\DOS;C:\\TOOLS\\");
  }
  std::string RanPath() const {
    return m.ChildRuns().empty() ? std::string("(nothing)") : m.ChildRuns().back().path;
  }
  // Runs `programLine` by key X with `after` the keys that follow.
  Outcome Run(const std::string& programLine, std::string_view after = "") {
    m.Key('X');
    m.Keys(after);
    return RunScript(m, BookWith(programLine));
  }
};

TEST_F(RunTest, SearchOrderAndExtensions) {
  struct Case {
    std::vector<std::string> files;
    const char* command;
    const char* runs;
  };
  // The cases put .COM before .EXE whatever the directory, and within one extension the current
  // directory before the PATH. With C:\TOOLS\EDIT.COM and C:\DOS\EDIT.EXE the .COM wins, though
  // C:\DOS comes first in the PATH. A file named just EDIT beats EDIT.COM beside it.
  const Case cases[] = {
      {{"C:\\DOS\\EDIT.COM", "C:\\DOS\\EDIT.EXE"}, "EDIT", "C:\\DOS\\EDIT.COM"},
      {{"C:\\TOOLS\\EDIT.COM", "C:\\DOS\\EDIT.EXE"}, "EDIT", "C:\\TOOLS\\EDIT.COM"},
      {{"C:\\DOS\\EDIT.EXE"}, "edit", "C:\\DOS\\EDIT.EXE"},
      {{"C:\\BOOK\\EDIT.EXE", "C:\\DOS\\EDIT.COM"}, "EDIT", "C:\\DOS\\EDIT.COM"},
      {{"C:\\BOOK\\EDIT.COM", "C:\\DOS\\EDIT.COM"}, "EDIT", "C:\\BOOK\\EDIT.COM"},
      {{"C:\\DOS\\EDIT", "C:\\DOS\\EDIT.COM"}, "EDIT", "C:\\DOS\\EDIT"},
      {{"C:\\TOOLS\\VIEW.BAT", "C:\\TOOLS\\VIEW.EXE"}, "view.exe", "C:\\TOOLS\\VIEW.EXE"},
      {{"C:\\TOOLS\\SUB\\RUN.COM"}, "..\\TOOLS\\SUB\\RUN.COM", "C:\\TOOLS\\SUB\\RUN.COM"},
      // A path written in the name: the extensions are tried there too.
      {{"C:\\TOOLS\\RUN.COM"}, "C:\\TOOLS\\RUN", "C:\\TOOLS\\RUN.COM"},
      {{"C:\\TOOLS\\RUN.EXE"}, "\\TOOLS\\RUN", "C:\\TOOLS\\RUN.EXE"},
  };
  for (const Case& c : cases) {
    pc::SimulatedMachine sm;
    sm.SetCurrentDirectory("C:\\BOOK");
    // In small letters here and in capitals in the fixture; the search finds the directories both
    // ways.
    sm.SetEnv("path", "C:\\DOS;C:\\TOOLS\\");
    for (const std::string& file : c.files) sm.AddProgram(file, {});
    sm.Key('X');
    RunScript(sm, BookWith(std::string("[X:") + c.command + "]Run"));
    ASSERT_EQ(sm.ChildRuns().size(), 1u) << c.command;
    EXPECT_EQ(sm.ChildRuns()[0].path, c.runs) << c.command;
  }
}

TEST_F(RunTest, TheProgramRunsHandedOverWithItsArgumentsAndTheScreenComesBack) {
  std::string seenAtStart;
  // The callback runs in the child's place, so it sees the screen just as it is handed over: the
  // message on row 1 and the cursor below it on row 2.
  m.AddProgram("C:\\DOS\\EDIT.COM", {0, 0, [&](pc::SimulatedMachine& sm, const std::string&) {
                                       seenAtStart = sm.RowText(1);
                                       EXPECT_EQ(sm.Pc().Con().WhereY(), 2);
                                       sm.Pc().Con().WriteLine("edit's own output");
                                     }});
  m.Pc().Con().SetAttr(0x1E);  // the console's attribute before the reader
  m.Key('X');
  RunScript(m, BookWith("[X:edit Notes.Txt]Edit the notes"));
  ASSERT_EQ(m.ChildRuns().size(), 1u);
  EXPECT_EQ(m.ChildRuns()[0].tail, "Notes.Txt");
  EXPECT_TRUE(m.ChildRuns()[0].vectorsExchanged);
  EXPECT_FALSE(m.Pc().VectorsExchanged());
  // The screen as the reader leaves it at its end, and the program's name in capitals.
  EXPECT_EQ(seenAtStart, "Executing EDIT" + Blanks(66));
  EXPECT_NE(m.ConsoleTranscript().find("Executing EDIT\r\n"), std::string::npos);
  // Waiting for the key to return: the program's output and the prompt on the bottom row.
  EXPECT_ROW(m, 2, "edit's own output");
  EXPECT_EQ(Cols(m, 25, 22, 59), "Press any key to return to text viewer");
  EXPECT_EQ(RowAttr(m, 25, 22, 59), 0x0E);
  EXPECT_TRUE(m.Pc().Video().CursorHidden());
}

TEST_F(RunTest, AfterTheKeyThePageIsDrawnAgainCellForCell) {
  m.AddProgram("C:\\DOS\\EDIT.COM", {});
  std::vector<std::string> before;
  {
    pc::SimulatedMachine first;
    RunScript(first, BookWith("[X:EDIT]Edit"));
    before = RowsOf(first, 25);
  }
  Outcome out = Run("[X:EDIT]Edit", " ");
  ASSERT_FALSE(out.ended);
  EXPECT_EQ(m.ChildRuns().size(), 1u);
  // Space was taken by the wait, not by the text: the same page as before the run.
  EXPECT_EQ(RowsOf(m, 25), before);
}

TEST_F(RunTest, OptionPSkipsTheWaitAfterASuccessOnly) {
  m.AddProgram("C:\\DOS\\EDIT.COM", {});
  Outcome out = Run("[X -p:EDIT]Edit");
  ASSERT_FALSE(out.ended);
  EXPECT_EQ(m.ChildRuns().size(), 1u);
  EXPECT_ROW(m, 2, "Before the program");  // back at the page without a key
  pc::SimulatedMachine missing;
  missing.Key('X');
  RunScript(missing, BookWith("[X -P:NOSUCH]Missing"));
  // -P does not suppress a failure message, which still waits for a key. Its 33 characters stand
  // after (80 - 33) / 2 = 23 blanks, and 23 is the zero-based position found here.
  EXPECT_EQ(Cols(missing, 10, 1, 80).find("NOSUCH not found."), 23u);
}

TEST_F(RunTest, TheThreeFailureMessages) {
  struct Case {
    std::string line;
    Program program;
    std::vector<std::pair<int, std::string>> rows;
  };
  const std::string notFound = "NOSUCH not found.  Press any key.";
  const std::vector<Case> cases = {
      {"[X:nosuch arg]x", {}, {{10, notFound}}},
      {"[X: arg]x", {}, {{10, " not found.  Press any key."}}},
      {"[X:BIG]x",
       {700000, 0, {}},
       {{10, "Not enough memory to run program."},
        {11, "Consider increasing the availability of"},
        {12, "either EMS memory or disk space on current drive."},
        {13, "Press any key."}}},
      {"[X:BAD]x", {0, 11, {}}, {{10, "Cannot execute BAD   Press any key."}}},
      {"[X:LOCKED]x", {0, 5, {}}, {{10, "Cannot execute LOCKED   Press any key."}}},
      {std::string("[X:LONG ") + std::string(80, 'a') + "]x",
       {},
       {{10, "Cannot execute LONG   Press any key."}}},
  };
  for (const Case& c : cases) {
    pc::SimulatedMachine sm;
    sm.SetEnv("PATH", "C:\\DOS");
    // The same record goes to the four names, but a line asks for one program at most, so only
    // that one's memory need or load error counts. LONG gets the plain record, which would run, so
    // it fails for its length alone: "LONG " and 80 letters make 85 characters, over the limit of
    // 80.
    for (const char* name : {"BIG", "BAD", "LOCKED", "LONG"})
      sm.AddProgram(std::string("C:\\DOS\\") + name + ".EXE", c.program);
    sm.Key('X');
    Outcome out = RunScript(sm, BookWith(c.line));
    ASSERT_FALSE(out.ended);
    for (int row = 1; row <= 25; ++row) {
      std::string want;
      for (const auto& [r, text] : c.rows)
        if (r == row) want = text;
      std::string got = sm.RowText(row);
      if (want.empty()) {
        EXPECT_EQ(got, Blanks(80)) << c.line << " row " << row;
        continue;
      }
      std::size_t column = (80 - want.size()) / 2;
      EXPECT_EQ(got, Blanks(int(column)) + want + Blanks(int(80 - column - want.size())))
          << c.line << " row " << row;
      EXPECT_EQ(RowAttr(sm, row, int(column) + 1, int(column + want.size())), 0x0E);
    }
    EXPECT_EQ(RowAttr(sm, 1, 1, 80), 0x07) << c.line;
    // Only the programs that could be loaded ran.
    EXPECT_TRUE(sm.ChildRuns().empty()) << c.line;
  }
}

TEST_F(RunTest, AKeyAfterAFailureReturnsToThePage) {
  Outcome out = Run("[X:NOSUCH]Missing", " ");
  ASSERT_FALSE(out.ended);
  EXPECT_ROW(m, 2, "Before the program");
  EXPECT_ROW(m, 3, "Missing");
}

TEST_F(RunTest, AProgramThatFitsOnlyInTheMemoryLeftRuns) {
  m.AddProgram("C:\\DOS\\SMALL.EXE", {200000, 0, {}});
  Run("[X:SMALL]x");
  EXPECT_EQ(m.ChildRuns().size(), 1u);
  EXPECT_EQ(Cols(m, 25, 22, 59), "Press any key to return to text viewer");
}

struct Rows50Run : RunTest {
  Rows50Run() : RunTest(Rows50()) {}
};

// Sets a text mode with the BIOS, as a program does.
void SetMode(pc::SimulatedMachine& sm, uint8_t mode, bool font8x8 = false) {
  // With AH 0 the BIOS sets the mode in AL, and a uint8_t mode leaves AH at 0. This has to come
  // before the font call, because setting a mode brings back its default font. Function 0x1112
  // loads the 8x8 font: 400 scan lines / 8 = 50 rows instead of 400 / 16 = 25.
  pc::Registers regs;
  regs.ax = mode;
  sm.Pc().Int10(regs);
  if (font8x8) {
    regs.ax = 0x1112;
    regs.bx = 0;
    sm.Pc().Int10(regs);
  }
}

TEST_F(Rows50Run, AProgramThatLeaves25RowsGivesThe50RowsBack) {
  m.AddProgram("C:\\DOS\\EDIT.COM",
               {0, 0, [](pc::SimulatedMachine& sm, const std::string&) { SetMode(sm, 3); }});
  Run("[X:EDIT]x", " ");
  // The child's mode 3 left 25 rows behind. The reader goes back to the 50 it started with, so the
  // text fills rows 2 to 49 and the status line is on row 50.
  EXPECT_EQ(m.Pc().Video().State().rows, 50);
  Reader& r = app::ReaderOf(m);
  EXPECT_EQ(r.core.screenRows, 50);
  EXPECT_EQ(Cols(m, 50, 1, 3), " L:");
  EXPECT_ROW(m, 49, "After 48");
}

TEST_F(Rows50Run, AGraphicsModeLeftBehindGivesTextModeThen50Rows) {
  m.AddProgram("C:\\DOS\\EDIT.COM",
               {0, 0, [](pc::SimulatedMachine& sm, const std::string&) { SetMode(sm, 0x12); }});
  Run("[X:EDIT]x", " ");
  // The child left graphics mode 0x12, so the row count alone is not enough: the text mode has to
  // be back as well before the page can be drawn in 50 rows.
  EXPECT_EQ(m.Pc().Video().State().mode, 3);
  EXPECT_EQ(m.Pc().Video().State().rows, 50);
  EXPECT_EQ(app::ReaderOf(m).core.screenRows, 50);
}

TEST_F(RunTest, AProgramThatLeaves50RowsIsFollowed) {
  m.AddProgram("C:\\DOS\\EDIT.COM",
               {0, 0, [](pc::SimulatedMachine& sm, const std::string&) { SetMode(sm, 3, true); }});
  Run("[X:EDIT]x", " ");
  // The other way round from Rows50Run: a reader started in 25 rows takes over the 50 that the
  // child left and does not go back to 25.
  EXPECT_EQ(app::ReaderOf(m).core.screenRows, 50);
  EXPECT_EQ(Cols(m, 50, 1, 3), " L:");
  EXPECT_ROW(m, 49, "After 48");
}

TEST_F(RunTest, CtrlBreakAtTheWaitEndsTheReaderThroughTheExitProcedures) {
  m.AddProgram("C:\\DOS\\EDIT.COM", {});
  int exits = 0;
  m.Pc().AddExitProcedure([&] { ++exits; });
  m.Key('X');
  // Taken by the wait for a key after the run, where it ends the reader with code 255 instead of
  // returning to the page. The exit procedure counts its calls to show that it runs exactly once.
  m.CtrlBreak();
  Outcome out = RunScript(m, BookWith("[X:EDIT]x"));
  ASSERT_TRUE(out.ended);
  EXPECT_EQ(out.exitCode, 255);
  EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace quire::testing
