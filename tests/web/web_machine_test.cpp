// The reader on the web machine: the same screens as on the simulated
// machine, the screen handed to the page row by row, send to file as
// downloads, printouts as pages, the place kept in the page's storage.
#include "web/web_machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "base/program_end.h"
#include "pc/simulated_machine.h"
#include "support/fixture_builder.h"
#include "web/recording_page.h"
#include "web/web_environment.h"

namespace quire::testing {
namespace {

// Scan codes of keys that have no character. They travel in the high byte of a keystroke with a
// low byte of zero, so PgDn is 5100h.
constexpr uint8_t kPgDn = 0x51, kDown = 0x50, kF1 = 0x3B, kF10 = 0x44;

std::vector<uint8_t> Book() {
  FixtureBuilder b;
  b.Title("Web Book").LeftMargin(1).OutputRights(2).InfoLine("About the web book");
  // 200 lines are more than the tallest screen holds, so paging has somewhere to go. Every ninth
  // line mixes in control bytes, a tab and line-drawing characters, so that more than plain text
  // is compared.
  for (int i = 1; i <= 200; ++i)
    b.Line(i % 9 == 0 ? "\x06the bold\x05 line " + std::to_string(i) + "\t\xC4\xC4\xC4"
                      : "line " + std::to_string(i) + " of the web book");
  b.Section(1).MenuEntry("First part").Section(80).MenuEntry("Second part");
  // The last line of the book, which the ProgramNotFound script reaches with the End key. It names
  // a program that neither machine has.
  b.Line("[X:NOTHERE]A program line");
  return b.Build();
}

web::WebSettings Settings(std::string_view parameters = "") {
  std::string refusal;
  auto settings = web::ReadWebSettings(parameters, refusal);
  EXPECT_TRUE(settings) << refusal;
  return *settings;
}

// The initial values stand for a run that used up its keys before the reader ended.
struct Outcome {
  bool ended = false;
  int code = -1;
};

// Runs the reader until it ends or waits for a key the script does not have. Each machine throws
// its own OutOfKeys, and both are an expected way to stop: the page and the machine keep their
// last state for the test to examine. Another exception is not caught and fails the test.
Outcome RunOn(pc::Machine& m, const std::vector<uint8_t>& image) {
  try {
    return {true, app::RunProgram(m, image)};
  } catch (const RecordingPage::OutOfKeys&) {
  } catch (const pc::SimulatedMachine::OutOfKeys&) {
  }
  return {};
}

// One script of keys: a character, or 0 and a scan code.
using Script = std::vector<uint16_t>;
Script Text(std::string_view s) {
  Script keys;
  // The cast to an unsigned byte keeps a character from 80h up from being sign-extended into the
  // high byte, where it would look like a scan code.
  for (char c : s) keys.push_back(static_cast<uint8_t>(c));
  return keys;
}
Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Script Scan(uint8_t scan) {
  return {static_cast<uint16_t>(scan << 8)};
}

// The settings are NAME=VALUE lines separated by line feeds, the form that ReadWebSettings takes.
struct ScriptCase {
  const char* name;
  Script keys;
  const char* settings = "";
};

// GoogleTest finds this function by its name and signature and uses it to show a failing case by
// name.
void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.name;
}

class SameScreens : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SameScreens, AsOnTheSimulatedMachine) {
  const ScriptCase& c = GetParam();
  web::WebSettings settings = Settings(c.settings);
  RecordingPage page;
  // The web machine takes the settings whole, while the simulated one below is given video,
  // options and parameters one at a time. Both must start alike, or a difference in setup would
  // show up as a difference in screens.
  web::WebMachine web(page, settings);
  web.Disk().AddReadOnlyFile("HELP.DOC", {'H', 'e', 'l', 'p', '\r', '\n'});
  pc::SimulatedMachine sim(settings.video);
  sim.Pc().Opts() = settings.options;
  sim.Pc().SetParams(settings.params);
  sim.Pc().Ems().Configure(2048);
  // The same bytes as on the web machine's disk, since the Help script brings this file to the
  // screen.
  sim.AddFile("C:\\HELP.DOC", "Help\r\n");
  for (uint16_t key : c.keys) {
    // Both queues get the same keystrokes up front, but a key is delivered only once the reader
    // waits for it, so neither run depends on timing.
    page.Key(key);
    sim.Script({key, false, 1});
  }
  std::vector<uint8_t> image = Book();
  Outcome onWeb = RunOn(web, image), onSim = RunOn(sim, image);
  // Most scripts stop for lack of keys, and then both sides must report not ended and -1. If one
  // machine asked for more keys than the other, it would show here.
  EXPECT_EQ(onWeb.ended, onSim.ended);
  EXPECT_EQ(onWeb.code, onSim.code);
  int rows = sim.Pc().Video().State().rows;
  // Rows count from 1 because the simulated machine's RowText does; the byte offset into the page
  // takes the 1 off again.
  for (int row = 1; row <= rows; ++row) {
    // The string is built with its length, so zero bytes do not cut it short. It holds characters
    // and attributes, so a wrong colour fails as well as a wrong letter.
    std::string webRow(reinterpret_cast<const char*>(web.Pc().DisplayedPage()) + (row - 1) * 160,
                       160);
    std::string simRow(reinterpret_cast<const char*>(sim.Pc().DisplayedPage()) + (row - 1) * 160,
                       160);
    EXPECT_EQ(webRow, simRow) << "row " << row << "\n web: "
                              << web::RowText(web.Pc().DisplayedPage() + (row - 1) * 160)
                              << "\n sim: " << sim.RowText(row);
  }
}

// Every script but Menu opens with Enter, which takes the first entry of the book's menu. The
// names become part of the test names, so they must be unique and made of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(
    WebMachine, SameScreens,
    ::testing::Values(ScriptCase{"Paging", Text("\r") + Scan(kPgDn) + Scan(kPgDn) + Scan(kDown)},
                      ScriptCase{"Menu", Scan(kDown) + Text("\r") + Scan(kF10) + Text("\r")},
                      ScriptCase{"Search", Text("\rfbold\rgr")},
                      ScriptCase{"SearchNotFound", Text("\rfzzz\rg")},
                      ScriptCase{"Marking", Text("\rb") + Scan(kDown) + Scan(kDown) + Text("b")},
                      ScriptCase{"Info", Text("\ri")}, ScriptCase{"Help", Text("\r") + Scan(kF1)},
                      ScriptCase{"Colours", Text("\r") + Script{0x2E00, 0x2E00}},
                      ScriptCase{"ProgramNotFound", Text("\r") + Scan(0x4F) + Text("x\r")},
                      ScriptCase{"Quit", Text("\rq")},
                      ScriptCase{"Rows50", Text("\r") + Scan(kPgDn), "rows=50\nscheme=5"},
                      ScriptCase{"Mono", Text("\rb") + Scan(kDown), "adapter=mda"},
                      ScriptCase{"Cga", Text("\r") + Scan(kPgDn), "adapter=cga\nrows=50"}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST(WebMachine, ShowsOnlyTheRowsWrittenAndTheirText) {
  RecordingPage page;
  web::WebMachine m(page, Settings());
  page.Key('\r');
  page.Extended(kDown);
  // The run stops when the reader asks for a third key, after the screen that Down produced has
  // been handed over.
  RunOn(m, Book());
  ASSERT_EQ(page.picture.width, 720);
  ASSERT_EQ(page.picture.height, 400);
  // The whole first screen and the change after a key need at least two paints. ASSERT, because
  // front() below needs one to exist.
  ASSERT_GE(page.paints.size(), 2u);
  // The first frame is the whole screen.
  EXPECT_EQ(page.paints.front().first, 0);
  // The end line is exclusive: 25 rows of 16 lines give 400.
  EXPECT_EQ(page.paints.front().end, 400);
  // The page is told only of rows that changed, so a change that was missed would leave old text
  // in one of these rows.
  for (int row = 0; row < 25; ++row)
    EXPECT_EQ(page.rowText[row], web::RowText(m.Pc().DisplayedPage() + row * 160)) << "row " << row;
  EXPECT_NE(page.rowText[1].find("line 2 of the web book"), std::string::npos) << page.rowText[1];
}

TEST(WebMachine, SendToFileIsOneDownloadOfTheFileAsWritten) {
  RecordingPage page;
  web::WebMachine m(page, Settings());
  // The screen to OUT.TXT, then the screen appended: two downloads, the second of the whole file.
  page.Keys("\rtcout.txt\r");
  // No name is typed the second time: Enter accepts the one offered, and a answers the question
  // about the existing file with append.
  page.Keys("tc\ra");
  RunOn(m, Book());
  ASSERT_EQ(page.downloads.size(), 2u);
  EXPECT_EQ(page.downloads[0].first, "out.txt");
  std::string once = page.downloads[0].second;
  EXPECT_EQ(once.substr(0, 4), "\r\n\r\n");
  EXPECT_NE(once.find(" line 1 of the web book\r\n"), std::string::npos);
  // The second download holds both screens, not just the part added, because the browser cannot
  // append to a file it has already saved.
  EXPECT_EQ(page.downloads[1].second, once + once);
  // The disk keeps the file under its full DOS name in capitals, while the download carries the
  // name as it was typed.
  auto kept = m.Disk().Contents("C:\\OUT.TXT");
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::string(kept->begin(), kept->end()), once + once);
}

TEST(WebMachine, ASendStoppedAtTheQuestionOrRefusedDownloadsNothing) {
  RecordingPage page;
  web::WebMachine m(page, Settings());
  m.Disk().AddReadOnlyFile("HELP.DOC", {'H', 'e', 'l', 'p'});
  page.Keys("\rtcone.txt\r");  // written: one download
  page.Keys("tc\r");           // exists: the question
  page.Key(27);                // Esc: nothing touched
  // The file exists, so the same question comes up, and o answers it with overwrite. The refusal
  // comes only after that.
  page.Keys("tchelp.doc\ro");  // the page's own file cannot be written
  RunOn(m, Book());
  // Three sends were started and only the first wrote a file.
  ASSERT_EQ(page.downloads.size(), 1u);
  EXPECT_EQ(page.downloads[0].first, "one.txt");
  // The script ends right after the refusal, so the message is still on the bottom row, index 24.
  EXPECT_NE(page.rowText[24].find("Cannot create help.doc"), std::string::npos) << page.rowText[24];
}

TEST(WebMachine, AnEscWhileWritingRemovesTheFileAndItsDownload) {
  RecordingPage page;
  web::WebDisk d(page);
  // No reader runs here. The DOS calls are made directly on a machine that has the web disk, in
  // the order a stopped send would make them.
  pc::Machine m({}, {nullptr, &d});
  pc::DosFiles& dos = m.Dos();
  int16_t handle = -1;
  uint16_t done = 0;
  ASSERT_EQ(dos.Open("stop.txt", pc::OpenMode::Overwrite, handle), 0);
  const uint8_t bytes[] = {'a', 'b'};
  EXPECT_EQ(dos.Write(handle, bytes, 2, done), 0);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(dos.Close(handle), 0);
  // The name is given in capitals although the file was created in small letters: DOS names ignore
  // case.
  EXPECT_EQ(dos.Delete("STOP.TXT"), 0);
  // Closing a written file does not download it yet; that happens in Settle. This leaves time for
  // the delete to cancel it, and a download made at Close would show up in the check below.
  d.Settle();
  EXPECT_TRUE(page.downloads.empty());
  // Opened for reading and closed: the existence test of a send is no download either.
  ASSERT_EQ(dos.Open("kept.txt", pc::OpenMode::Overwrite, handle), 0);
  dos.Close(handle);
  d.Settle();
  ASSERT_EQ(dos.Open("kept.txt", pc::OpenMode::Read, handle), 0);
  dos.Close(handle);
  d.Settle();
  // The one download comes from the first Settle, even though the file is empty. Opening it for
  // reading and settling again adds none.
  EXPECT_EQ(page.downloads.size(), 1u);
}

TEST(WebMachine, APrintoutGoesToThePrintDialogOnce) {
  RecordingPage page;
  web::WebMachine m(page, Settings());
  // Epson, the screen, 66 lines, no pause, line drawings as they are.
  page.Keys("\rp\rc\r\r\r");
  RunOn(m, Book());
  // The script never quits the reader, so the printout has to reach the page without waiting for
  // the program's end.
  ASSERT_EQ(page.printouts.size(), 1u);
  EXPECT_EQ(page.printouts[0].rfind("<pre class=\"sheet\">", 0), 0u);
  EXPECT_NE(page.printouts[0].find("line 1 of the web book"), std::string::npos);
}

TEST(WebMachine, ThePlaceIsKeptInThePageStorage) {
  RecordingPage page;
  std::string topRow;
  {
    // The block destroys this machine before the storage is examined. The storage belongs to the
    // page and outlives it.
    web::WebMachine m(page, Settings("remember=1"));
    page.Key('\r');
    page.Extended(kPgDn);
    page.Extended(kPgDn);
    page.Key('q');
    // The reader must really quit with q here, not just run out of keys.
    EXPECT_TRUE(RunOn(m, Book()).ended);
  }
  ASSERT_EQ(page.storage.size(), 1u);
  EXPECT_EQ(page.storage.begin()->first.rfind("quire/", 0), 0u);
  EXPECT_NE(page.storage.begin()->second.find("top 45"), std::string::npos)
      << page.storage.begin()->second;
  // Without remember=1 the reader neither reads nor writes it.
  web::WebMachine fresh(page, Settings());
  page.Key('q');
  RunOn(fresh, Book());
  EXPECT_EQ(page.storage.size(), 1u);
}

TEST(WebMachine, CtrlBreakEndsTheReaderWith255) {
  RecordingPage page;
  web::WebMachine m(page, Settings());
  page.Key('\r');
  // This entry has the break flag set and no keystroke.
  page.CtrlBreak();
  Outcome run = RunOn(m, Book());
  // The break must come back as an ordinary return from RunProgram with its exit code, not as an
  // exception that leaves the run unfinished.
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.code, kBreakExitCode);
}

TEST(WebMachine, APauseWaitsInThePage) {
  RecordingPage page;
  web::WebMachine m(page, Settings());
  // Searches for text the book does not have. The recording page's clock moves only when Pause is
  // called, so the time checked below is the sum of the pauses asked for, and the test itself does
  // not wait.
  page.Keys("\rfzzz\rg");
  RunOn(m, Book());
  // The pause after a search that finds nothing passes on the page's clock.
  EXPECT_GE(page.clock, 1500);
}

struct SettingCase {
  const char* parameters;
  pc::Adapter adapter;
  bool colour;
  uint8_t rows;
  bool remember;
  pc::TextForm form;
  std::vector<std::string> params;
};

TEST(WebSettings, FromTheUrlParameters) {
  using pc::Adapter;
  // A row count the adapter cannot show is lowered, not refused: 50 becomes 43 on an EGA and 25 on
  // an MDA. Adapter names may be in capitals. Names that are not settings, such as those that
  // links add to an address, are ignored, and scheme=99 is handed on to the reader unchecked.
  const SettingCase cases[] = {
      {"", Adapter::Vga, true, 25, false, pc::TextForm::Cp437, {}},
      {"rows=50", Adapter::Vga, true, 50, false, pc::TextForm::Cp437, {}},
      {"rows=43", Adapter::Vga, true, 43, false, pc::TextForm::Cp437, {}},
      {"adapter=ega\nrows=50", Adapter::Ega, true, 43, false, pc::TextForm::Cp437, {}},
      {"adapter=CGA\nrows=43", Adapter::Cga, true, 25, false, pc::TextForm::Cp437, {}},
      {"adapter=mda\nrows=50", Adapter::Mda, false, 25, false, pc::TextForm::Cp437, {}},
      {"adapter=vga-mono", Adapter::Vga, false, 25, false, pc::TextForm::Cp437, {}},
      {"scheme=7\nremember=1\nexport=utf8",
       Adapter::Vga,
       true,
       25,
       true,
       pc::TextForm::Utf8,
       {"7"}},
      {"scheme=99", Adapter::Vga, true, 25, false, pc::TextForm::Cp437, {"99"}},
      {"utm_source=mail\nfbclid=x", Adapter::Vga, true, 25, false, pc::TextForm::Cp437, {}},
  };
  for (const SettingCase& c : cases) {
    std::string refusal;
    auto s = web::ReadWebSettings(c.parameters, refusal);
    ASSERT_TRUE(s) << c.parameters << ": " << refusal;
    EXPECT_EQ(s->video.adapter, c.adapter) << c.parameters;
    EXPECT_EQ(s->video.colourDisplay, c.colour) << c.parameters;
    // Mode 3 is the PC's 80-column colour text mode and mode 7 the monochrome one, so the mode has
    // to follow the display.
    EXPECT_EQ(s->video.mode, c.colour ? 3 : 7) << c.parameters;
    EXPECT_EQ(s->video.rows, c.rows) << c.parameters;
    EXPECT_EQ(s->options.rememberPlace, c.remember) << c.parameters;
    EXPECT_EQ(s->options.exportForm, c.form) << c.parameters;
    EXPECT_EQ(s->params, c.params) << c.parameters;
  }
}

// Unlike a row count that is merely too high for the adapter, a value outside the list gives no
// settings at all. The message names the setting, the value and the choices.
TEST(WebSettings, AValueNotKnownIsRefusedInOneLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"adapter=tandy",
       "quire: the page's setting adapter=tandy is not one of vga, ega, cga, mda, "
       "vga-mono"},
      {"rows=24", "quire: the page's setting rows=24 is not one of 25, 43, 50"},
      {"remember=yes", "quire: the page's setting remember=yes is not one of 0, 1"},
      {"export=latin1", "quire: the page's setting export=latin1 is not one of cp437, utf8"},
  };
  for (const auto& [parameters, message] : cases) {
    std::string refusal;
    EXPECT_FALSE(web::ReadWebSettings(parameters, refusal)) << parameters;
    EXPECT_EQ(refusal, message);
  }
}

}  // namespace
}  // namespace quire::testing
