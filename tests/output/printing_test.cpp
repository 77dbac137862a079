/*
 * Tests the print command by running it on a simulated machine and comparing the bytes that reach
 * the printer with a stream put together from Header, NumberedLines and Times. FixtureBuilder
 * makes a small book image, StartReader opens it, and the answers to the questions are queued as
 * keystrokes before PrintText runs. When the queue runs dry, the machine throws OutOfKeys; several
 * tests leave out a key on purpose, so that the prompt stays on row 25 and can be read. Keys for a
 * question asked during printing go through Later, because the poll between lines would otherwise
 * take them.
 */
#include "output/printing.h"

#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "support/fixture_builder.h"
#include "viewer/block_marking.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

using output::PrintText;

// The literal is cut in three because a hex escape runs on for as long as hex digits follow:
// "\x1bC" would be read as one oversized escape. The last byte is the page length itself, 0x42 =
// 66.
const std::string kEpsonLength66 =
    "\x1b"
    "C"
    "\x42";
const std::string kCrLf = "\r\n";

// A key that arrives only once the reader waits for one, so that the poll
// between printed lines does not take it.
void Later(pc::SimulatedMachine& m, std::string_view keys) {
  for (char k : keys) m.Script({pc::Keystroke(0, static_cast<uint8_t>(k)), false, 1});
}

// A count of zero or less gives an empty string.
std::string Times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The top of a page: its number right-aligned in 73 columns, a full stop and
// five empty lines; for a marked block two empty lines only.
std::string Header(int page) {
  // Page 1 gives 72 spaces, "1" and the full stop. With the five empty lines a header takes 6
  // lines of the page, a figure that the expected line counts below rest on.
  std::string number = std::to_string(page);
  return std::string(73 - number.size(), ' ') + number + "." + kCrLf + Times(5, kCrLf);
}
const std::string kMarkedHeader = kCrLf + kCrLf;

// Both ends are included, and the text must match what FixtureBuilder::NumberedLines puts into the
// image, since the tests compare byte for byte.
std::string NumberedLines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "Line " + std::to_string(i) + kCrLf;
  return out;
}

// GoogleTest builds a new fixture for each TEST_F, so m starts with no keys, screen text or
// printout from another test. Tests that loop over cases create a machine per case for the same
// reason.
class Printing : public ::testing::Test {
 protected:
  Reader& Start(const std::vector<uint8_t>& image) {
    image_ = image;
    return StartReader(m, image_);
  }
  // Printer kind, range letter, page length as typed (Enter alone keeps the
  // offered one), pause and alternative-line answers.
  void Answers(std::string_view kind, std::string_view range, std::string_view length = "",
               std::string_view pause = "\r", std::string_view alt = "\r") {
    // The keys are queued in the order in which PrintText asks its questions. The length is typed
    // text and needs Enter to end it; the other answers are single keys.
    m.Keys(kind);
    m.Keys(range);
    m.Keys(length);
    m.Key(13);
    m.Keys(pause);
    m.Keys(alt);
  }
  // Answers has to be called first: PrintText reads its keys from the queue and does not return if
  // they run out.
  std::string Print(const std::vector<uint8_t>& image) {
    Reader& r = Start(image);
    PrintText(r);
    return m.Printed();
  }

  pc::SimulatedMachine m;
  std::vector<uint8_t> image_;
};

std::vector<uint8_t> Hundred() {
  return FixtureBuilder().Title("Book").NumberedLines(100).OutputRights(1).Build();
}

TEST_F(Printing, TheChannelIsOpenFromProgramStart) {
  EXPECT_FALSE(m.PrinterOpened());
  Start(Hundred());
  EXPECT_TRUE(m.PrinterOpened());
  EXPECT_EQ(m.Printed(), "") << "nothing is sent before a print command";
}

TEST_F(Printing, EpsonStreamOfAHundredLinesOnPagesOf66) {
  Answers("e", "W");
  Reader& r = Start(Hundred());
  // Saved before the questions overwrite the row, to show afterwards that printing puts it back.
  const std::string status = m.RowText(25);
  PrintText(r);
  // Of the 66 lines on a page, 6 go to the header and 6 stay free at the foot, which leaves 54 for
  // text. Page 1 ends with a form feed instead of filling. Page 2 has 6 + 46 lines, so 14 empty
  // ones complete the 66.
  EXPECT_EQ(m.Printed(), kEpsonLength66 + Header(1) + NumberedLines(1, 54) + "\f" + Header(2) +
                             NumberedLines(55, 100) + Times(14, kCrLf));
  EXPECT_EQ(m.PrintoutsDone(), 1);
  EXPECT_EQ(m.RowText(25), status);
  EXPECT_EQ(m.KeysLeft(), 0u);
}

TEST_F(Printing, HewlettPackardStreamSendsNothingBeforeTheHeader) {
  Answers("H", "W");
  EXPECT_EQ(Print(Hundred()), Header(1) + NumberedLines(1, 54) + "\f" + Header(2) +
                                  NumberedLines(55, 100) + Times(14, kCrLf));
  EXPECT_TRUE(m.Bells() == 0);
}

TEST_F(Printing, PageLength13GivesOneTextLinePerPage) {
  // Enter at the first question takes the offered kind, E. A length of 13 less the 12 lines for
  // header and foot leaves one line of text, and the last page adds up as 6 + 1 + 6 = 13.
  Answers("\r", "W", "13");
  std::vector<uint8_t> image = FixtureBuilder().NumberedLines(3).OutputRights(1).Build();
  EXPECT_EQ(Print(image),
            "\x1b"
            "C"
            "\x0d" +
                Header(1) + NumberedLines(1, 1) + "\f" + Header(2) + NumberedLines(2, 2) + "\f" +
                Header(3) + NumberedLines(3, 3) + Times(6, kCrLf));
}

// A rejected length brings the range question back, and the prompt then
// offers the rejected value, or 66 for text that is no number.
TEST_F(Printing, RejectedPageLengthsAskAgain) {
  struct Case {
    std::string typed, offered;
  } cases[] = {{"12", "12"}, {"200", "200"}, {"-5", "-5"},  {"0", "0"},
               {"ab", "66"}, {"13 ", "66"},  {"1x3", "66"}, {"99999", "66"}};
  for (const Case& c : cases) {
    pc::SimulatedMachine machine;
    std::vector<uint8_t> image = Hundred();
    Reader& r = StartReader(machine, image);
    machine.Keys("EW");
    machine.Keys(c.typed);
    machine.Keys("\rW");
    EXPECT_THROW(PrintText(r), pc::SimulatedMachine::OutOfKeys);
    // One column more than the offer is compared and must be blank, so an offer of "120" could not
    // pass for "12".
    std::string want = " Printing page length: " + c.offered;
    EXPECT_EQ(Cols(machine, 25, 1, static_cast<int>(want.size()) + 1), want + " ") << c.typed;
    EXPECT_EQ(machine.Printed(), "") << c.typed;
  }
}

// Parsing covers the whole 16-bit range, with leading spaces and a sign allowed but nothing after
// the digits. Whether the length suits a page is decided separately: -7 parses here, while -5 is
// turned down at the prompt above.
TEST_F(Printing, PageLengthText) {
  struct Case {
    std::string text;
    bool valid;
    int value;
  } cases[] = {{"66", true, 66},    {"  13", true, 13},     {"+20", true, 20},
               {"-7", true, -7},    {"32767", true, 32767}, {"-32768", true, -32768},
               {"32768", false, 0}, {"", false, 0},         {"-", false, 0},
               {"66 ", false, 0},   {"6 6", false, 0},      {"0x10", false, 0}};
  for (const Case& c : cases) {
    int16_t value = 0;
    EXPECT_EQ(output::ParsePageLength(String255(c.text), value), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST_F(Printing, AMarkedBlockHasTwoEmptyLinesAndNoFilling) {
  Reader& r = Start(Hundred());
  // Marking takes the bottom text line of the screen, 22 below the top one: 11 + 22 = 33 starts
  // the block and 40 + 22 = 62 ends it.
  r.nav.topLine = 11;
  viewer::ToggleMarking(r);  // line 33
  r.nav.topLine = 40;
  viewer::UpdateBlock(r);  // lines 33 to 62: 30 lines
  Answers("E", "M");
  PrintText(r);
  EXPECT_EQ(m.Printed(), kEpsonLength66 + kMarkedHeader + NumberedLines(33, 62));
}

TEST_F(Printing, StyleRunsBecomePrinterCodes) {
  std::vector<uint8_t> image = FixtureBuilder()
                                   .LeftMargin(2)
                                   .OutputRights(1)
                                   .Line(Bytes({'a', 6, 'b', 5, 16, 'i', 17, 3, 'u', 4, 'z'}))
                                   .Build();
  // The last part of the E string contains a zero byte, so it is built with an explicit length of
  // 8; as a plain literal it would end there. The other breaks after \x1b keep E, F, 4 and 5 from
  // being read as further hex digits.
  struct Case {
    std::string kind, want;
  } cases[] = {
      {"E",
       "  a\x1b"
       "Eb\x1b"
       "F\x1b"
       "4i\x1b"
       "5" +
           std::string("\x1b-\x01u\x1b-\x00z", 8)},
      {"H", "  a\x1b(s5Bb\x1b(s0B\x1b(s1Si\x1b(s0S\x1b&dDu\x1b&d@z"},
  };
  for (const Case& c : cases) {
    pc::SimulatedMachine machine;
    Reader& r = StartReader(machine, image);
    machine.Keys(c.kind + "W\r\r\r");
    PrintText(r);
    std::string printed = machine.Printed();
    // Kind E sends its page length before the header and kind H does not, so the text is located
    // by searching for the header.
    std::size_t at = printed.find(Header(1));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(printed.substr(at + Header(1).size(), c.want.size() + 2), c.want + kCrLf) << c.kind;
  }
}

TEST_F(Printing, AlternativeLineCharactersKeepTheTJunctions) {
  // With alternative characters, the junctions 0xC2, 0xCB, 0xC1 and 0xCA go out unchanged, while
  // the sideways ones 0xC3, 0xB4, 0xCC and 0xB9 become "+". The last two bytes, 0xD5 and 0xB0, are
  // not replaced either.
  const std::string box =
      Bytes({0xDA, 0xC4, 0xC2, 0xBF, 0xC9, 0xCD, 0xCB, 0xBB, 0xB3, 0xBA, 0xC3, 0xB4,
             0xCC, 0xB9, 0xC5, 0xCE, 0xC0, 0xC1, 0xD9, 0xC8, 0xCA, 0xBC, 0xD5, 0xB0});
  std::vector<uint8_t> image = FixtureBuilder().OutputRights(1).Line(box).Build();
  for (bool alt : {true, false}) {
    pc::SimulatedMachine machine;
    Reader& r = StartReader(machine, image);
    machine.Keys(alt ? "HW\r\ry" : "HW\r\r\r");
    PrintText(r);
    std::string want = alt ? "+-\xC2++-\xCB+||+++++++\xC1++\xCA+\xD5\xB0" : box;
    EXPECT_EQ(machine.Printed().substr(Header(1).size(), want.size()), want) << alt;
    EXPECT_EQ(r.print.altLineChars, alt) << "kept for the next print command";
  }
}

TEST_F(Printing, PageBreaksByTheCharacterAndByFormFeed) {
  constexpr uint8_t kBreak = 0x14;
  std::vector<uint8_t> image = FixtureBuilder()
                                   .OutputRights(1)
                                   .PageBreakChar(kBreak)
                                   .Line(Bytes({'A', kBreak}))  // first text line of a page
                                   .Line("B")
                                   .Line(Bytes({'C', kBreak}))  // the line before section 1
                                   .Line(Bytes({'D', kBreak, 'E'}))
                                   .Line("F")
                                   .Line(Bytes({12, 'G'}))
                                   .Line("-C-not printed, not counted")
                                   .Line(Bytes({'H', 12, 'I'}))
                                   .Section(4)
                                   .Build();
  Answers("H", "W");
  // The break characters after A and C start no page, as the first stands on a page's first text
  // line and the second just before a section. The one inside the D line does, and so do both form
  // feeds. The last page holds the header and "I", so 66 - 6 - 1 = 59 empty lines follow.
  EXPECT_EQ(Print(image), Header(1) + "A\r\nB\r\nC\r\nD\f" + Header(2) + "E\r\nF\r\n\f" +
                              Header(3) + "G\r\nH\f" + Header(4) + "I\r\n" + Times(59, kCrLf));
}

TEST_F(Printing, TheQuestionsAsTheyStand) {
  Reader& r = Start(Hundred());
  EXPECT_THROW(PrintText(r), pc::SimulatedMachine::OutOfKeys);
  EXPECT_EQ(Cols(m, 25, 1, 73),
            " <H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E ");
  // The cursor rests on the offered letter, the last but one of the 73 columns.
  EXPECT_EQ(m.Pc().Con().WhereX(), 72);
  EXPECT_EQ(RowAttr(m, 25, 1, 73), r.colours.promptAttr);

  pc::SimulatedMachine machine;
  Reader& r2 = StartReader(machine, Hundred());
  machine.Keys("EW\r");
  EXPECT_THROW(PrintText(r2), pc::SimulatedMachine::OutOfKeys);
  EXPECT_EQ(Cols(machine, 25, 1, 33), " Pause after each page ? (Y/N) N ");
  EXPECT_EQ(machine.Pc().Con().WhereX(), 32);
  EXPECT_FALSE(machine.Pc().Video().CursorHidden());
}

TEST_F(Printing, PauseBetweenPages) {
  std::vector<uint8_t> image = FixtureBuilder().NumberedLines(3).OutputRights(1).Build();
  // "Y" at the pause question, then the between-pages question after each form feed.
  for (const char* answers : {"y", "\r", "n"}) {
    pc::SimulatedMachine machine;
    Reader& r = StartReader(machine, image);
    // In order: kind, range, length 13 with Enter, "y" to pause, and Enter for the line
    // characters. Three lines at one per page make two pauses, so an answer that goes on is queued
    // twice and "n" once.
    machine.Keys("HW13\ry\r");
    Later(machine, answers);
    if (std::string(answers) != "n") Later(machine, answers);
    PrintText(r);
    if (std::string(answers) == "n") {
      EXPECT_EQ(machine.Printed(), Header(1) + NumberedLines(1, 1) + "\f")
          << "stops after the form feed";
      EXPECT_FALSE(r.print.continueNextPage) << "offered as the default next time";
    } else {
      EXPECT_EQ(machine.Printed(), Header(1) + NumberedLines(1, 1) + "\f" + Header(2) +
                                       NumberedLines(2, 2) + "\f" + Header(3) +
                                       NumberedLines(3, 3) + Times(6, kCrLf));
    }
    EXPECT_EQ(machine.KeysLeft(), 0u) << answers;
  }
  // The question, and the banner after "Y".
  pc::SimulatedMachine machine;
  Reader& r = StartReader(machine, image);
  machine.Keys("HW13\ry\r");
  EXPECT_THROW(PrintText(r), pc::SimulatedMachine::OutOfKeys);
  EXPECT_EQ(Cols(machine, 25, 1, 35), " Continue with next page ? (Y/N) Y ");
}

// Records the status row at the moment a text line starts to go out, which cannot be seen once
// PrintText has returned. A single byte "L" marks the start of each "Line n", so this relies on
// text being sent byte by byte. The byte is then passed on, and the printout stays the same.
class BannerWatcher : public pc::SimulatedMachine {
 public:
  uint16_t Write(const uint8_t* data, std::size_t count) override {
    if (count == 1 && data[0] == 'L') rows.push_back(RowText(25).substr(0, 34));
    return SimulatedPrinter::Write(data, count);
  }
  std::vector<std::string> rows;
};

TEST_F(Printing, TheBannerStandsWhilePrintingAndComesBackAfterThePause) {
  BannerWatcher machine;
  std::vector<uint8_t> image = FixtureBuilder().NumberedLines(2).OutputRights(1).Build();
  Reader& r = StartReader(machine, image);
  machine.Keys("HW13\ry\r");
  Later(machine, "y");
  PrintText(r);
  // One row comes from each page: the first before the pause, the second after the question has
  // overwritten the banner.
  ASSERT_EQ(machine.rows.size(), 2u);
  for (const std::string& row : machine.rows) EXPECT_EQ(row, "  PRINTING (press Esc to cancel)  ");
  EXPECT_EQ(machine.AttrAt(1, 25), 0x70) << "the status row afterwards";
}

TEST_F(Printing, EscAtEachQuestionSendsNothing) {
  // The three strings press Esc at the kind, the range and the length question. The page length
  // code is not sent either, and no printout is counted.
  for (const char* keys : {"\x1b", "E\x1b", "EW\x1b"}) {
    pc::SimulatedMachine machine;
    Reader& r = StartReader(machine, Hundred());
    machine.Keys(keys);
    PrintText(r);
    EXPECT_EQ(machine.Printed(), "") << keys;
    EXPECT_EQ(machine.PrintoutsDone(), 0);
    EXPECT_EQ(machine.KeysLeft(), 0u);
  }
}

TEST_F(Printing, EscWhilePrintingStopsWithoutFormFeedOrFilling) {
  Answers("E", "W");
  m.Key('x');  // dropped: one line goes out first
  // Both keys are queued without Later, so that the polls during printing do take them. A
  // cancelled printout still counts as done, unlike one given up at a question.
  m.Key(27);
  EXPECT_EQ(Print(Hundred()), kEpsonLength66 + Header(1) + NumberedLines(1, 1));
  EXPECT_EQ(m.PrintoutsDone(), 1);
}

TEST_F(Printing, APrinterNotReadyRingsAndSaysSo) {
  // The cases show which bits matter: 0x80 and 0x10 must be set, 0x20 and 0x08 must be clear. 0x40
  // and the lowest three bits make no difference, as 0xD0 and 0x97 show.
  struct Case {
    uint8_t status;
    bool ready;
  } cases[] = {{0x90, true},  {0xD0, true},  {0x97, true},  {0x10, false},
               {0x80, false}, {0xB0, false}, {0x98, false}, {0x30, false}};
  for (const Case& c : cases) {
    pc::SimulatedMachine machine;
    Reader& r = StartReader(machine, Hundred());
    machine.SetPrinterStatus(c.status);
    EXPECT_EQ(output::PrinterReady(r), c.ready) << int(c.status);
    if (c.ready) continue;
    EXPECT_THROW(PrintText(r), pc::SimulatedMachine::OutOfKeys);
    EXPECT_EQ(Cols(machine, 25, 1, 38), "  Printer not ready.  Press any key.  ");
    EXPECT_EQ(machine.Bells(), 1);
    EXPECT_EQ(machine.Printed(), "");
  }
}

// A printer that fails part way: printing goes on to the end, and the reader
// is then told that the printout did not reach the printer.
TEST_F(Printing, AFailedWriteIsToldAtTheEnd) {
  for (bool look : {true, false}) {
    pc::SimulatedMachine machine;
    Reader& r = StartReader(machine, Hundred());
    machine.FailPrinterAfter(100);
    machine.Keys("EW\r\r\r");
    if (look) {
      EXPECT_THROW(PrintText(r), pc::SimulatedMachine::OutOfKeys);
      EXPECT_EQ(Cols(machine, 25, 1, 38), "  Printer not ready.  Press any key.  ");
      EXPECT_EQ(machine.Bells(), 1);
    } else {
      // Dismisses the message at the end. Queued as an ordinary key, it would be taken by a poll
      // between lines.
      Later(machine, " ");
      PrintText(r);
      EXPECT_EQ(machine.Printed().size(), 100u);
      EXPECT_EQ(machine.PrintoutsDone(), 1);
      EXPECT_EQ(machine.KeysLeft(), 0u);
    }
  }
}

TEST_F(Printing, OutputRightsOfferTheCommand) {
  struct Case {
    uint8_t rights;
    bool asks;
  } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}};
  for (const Case& c : cases) {
    pc::SimulatedMachine machine;
    machine.Key('p');
    std::vector<uint8_t> image =
        FixtureBuilder().NumberedLines(30).OutputRights(c.rights, 5).Build();
    // The script holds just "p", so when the command is offered the run stops with its first
    // question on the row.
    Outcome out = RunScript(machine, image);
    ASSERT_FALSE(out.ended);
    EXPECT_EQ(Cols(machine, 25, 1, 4) == " <H>", c.asks) << int(c.rights);
  }
}

TEST_F(Printing, BlockOnlyRightsPrintTheBlockWithoutARangeQuestion) {
  std::vector<uint8_t> image = FixtureBuilder().NumberedLines(30).OutputRights(3, 5).Build();
  {
    Reader& r = Start(image);
    viewer::ToggleMarking(r);  // line 23
    // The bottom line would now be 28, making a block of 6 lines from 23; the limit of 5 given to
    // OutputRights ends it at 27.
    r.nav.topLine = 6;
    viewer::UpdateBlock(r);  // 23 to 27: the cap of 5 lines
    // No range letter here: after the kind, the three Enters answer length, pause and line
    // characters.
    m.Keys("E\r\r\r");
    PrintText(r);
    EXPECT_EQ(m.Printed(), kEpsonLength66 + kMarkedHeader + NumberedLines(23, 27));
  }
  // With nothing marked, the message comes straight after the kind question and waits for a key,
  // which is why the call throws.
  pc::SimulatedMachine machine;
  Reader& r = StartReader(machine, image);
  machine.Keys("E");
  EXPECT_THROW(PrintText(r), pc::SimulatedMachine::OutOfKeys);
  EXPECT_EQ(Cols(machine, 25, 1, 26), "  No text has been marked.");
  EXPECT_EQ(machine.Printed(), "");
}

}  // namespace
}  // namespace quire::testing
