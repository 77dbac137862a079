#include "output/printing.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/reader.h"
#include "output/output_range.h"
#include "output/send_to_file.h"
#include "pc/runtime_files.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/colour_schemes.h"
#include "viewer/prompt_line.h"
#include "viewer/status_line.h"
#include "viewer/volumes.h"

namespace quire::output {

namespace {

using Code = FixedString<7>;

constexpr uint8_t kFormFeed = 12, kLineEnd = 13, kTab = 9;
// The mask keeps bits 7, 5, 4 and 3; ready means 7 and 4 set, 5 and 3 clear. So 0xD0 passes, since
// 0xD0 & 0xB8 is 0x90, but 0xB0 does not.
constexpr uint8_t kReadyMask = 0xB8, kReadyStatus = 0x90;
constexpr uint8_t kBannerAttr = 0x1E;  // yellow on blue
// 13 is the shortest page that still holds a text line once 12 are taken for header and footer;
// 199 still fits the single byte in which the Epson set gets the length.
constexpr int16_t kDefaultPageLength = 66, kShortestPage = 13, kLongestPage = 199;
constexpr uint16_t kHeaderAndFooterLines = 12, kHeaderLines = 6;

// The control strings of the two command sets.
struct PrinterCodes {
  std::string_view boldOn, boldOff, italicOn, italicOff, underlineOn, underlineOff, pageLength;
};
constexpr PrinterCodes kHewlettPackard{"\x1b(s5B", "\x1b(s0B", "\x1b(s1S", "\x1b(s0S",
                                       "\x1b&dD",  "\x1b&d@",  ""};
// The literals are split because a hex escape takes in every hex digit that follows: "\x1bE" would
// be one escape, not Esc and E. The two underline strings give their length of 3, as the zero byte
// would otherwise end the second one early.
constexpr PrinterCodes kEpson{
    "\x1b"
    "E",
    "\x1b"
    "F",
    "\x1b"
    "4",
    "\x1b"
    "5",
    std::string_view("\x1b-\x01", 3),
    std::string_view("\x1b-\x00", 3),
    "\x1b"
    "C"};

// Line-drawing bytes and what the alternative characters make of them.
struct LineChar {
  uint8_t c;
  uint8_t alternative;
};
constexpr std::array<LineChar, 18> kLineChars = {{
    {0xC4, '-'},
    {0xCD, '-'},  // horizontal lines
    {0xB3, '|'},
    {0xBA, '|'},  // vertical lines
    {0xBF, '+'},
    {0xBB, '+'},
    {0xDA, '+'},
    {0xC9, '+'},
    {0xC0, '+'},  // corners,
    {0xC8, '+'},
    {0xD9, '+'},
    {0xBC, '+'},
    {0xC5, '+'},
    {0xCE, '+'},  // crossings,
    {0xCC, '+'},
    {0xB9, '+'},
    {0xC3, '+'},
    {0xB4, '+'},  // left and right junctions
}};

// Fetches the outcome of the last printer write; a failure is dropped for now
// and told once the printout is over.
void Fetch(Reader& r) {
  CheckIO(r);
  // The flag is only ever raised here, so a later good write cannot hide an earlier failure.
  if (r.output.ioError) r.print.writeFailed = true;
}

void Send(Reader& r, const uint8_t* data, std::size_t count) {
  if (count > 0) pc::WriteToPrinter(r.m(), data, count);
}

void SendByte(Reader& r, uint8_t byte) {
  Send(r, &byte, 1);
}

void SendLineEnd(Reader& r) {
  static constexpr uint8_t kCrLf[] = {13, 10};
  Send(r, kCrLf, 2);
}

// Ends the sheet and opens the next one. When the user declines to go on, it returns without a
// header and with printoutEnded set, so whoever can reach this method must test that flag before
// sending more.
void NewPage(Reader& r) {
  PrintState& p = r.print;
  SendByte(r, kFormFeed);
  Fetch(r);
  ++p.pageNo;
  if (p.pauseEachPage) {
    AskYesNo(r, String255("Continue with next page"), p.continueNextPage);
    if (!p.continueNextPage) {
      p.printoutEnded = true;
      return;
    }
    // The question has put the status line back over the banner.
    ShowPrintingBanner(r);
  }
  PrintPageHeader(r);
  p.linesOnPage = 0;
}

// The printer kind: 'E', 'H' or Esc.
uint8_t AskPrinterKind(Reader& r) {
  const uint8_t row = r.core.screenRows;
  screen::PlaceCursor(r, 1, row);
  r.m().Con().SetAttr(r.colours.promptAttr);
  viewer::WriteHere(
      r, String255(" <H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E "));
  screen::PlaceCursor(r, static_cast<uint8_t>(screen::CursorColumn(r) - 2), row);
  screen::ShowCursor(r);
  uint8_t k = ReadOfferedKey(r, "EH\r\x1b");
  screen::HideCursor(r);
  viewer::UseTextColour(r);
  viewer::DrawStatusLine(r);
  // Enter comes back as 13, not as 'E'; PrintText treats whatever is not 'H' as Epson, which
  // agrees with the default shown.
  return k;
}

// The range and the page length, until the length is one to print with; false when cancelled.
bool AskRangeAndPageLength(Reader& r) {
  PrintState& p = r.print;
  for (;;) {
    AskOutputRange(r);
    if (r.core.lastPromptKey == kEsc) return false;
    String255 answer;
    viewer::PromptLine(r, answer, String255("Printing page length: "),
                       String255(std::to_string(p.pageLength)));
    if (r.core.lastPromptKey == kEsc) return false;
    answer.Resize(std::min<std::size_t>(answer.size(), 8));
    int16_t value = 0;
    if (!ParsePageLength(answer, value)) {
      p.pageLength = kDefaultPageLength;
      continue;
    }
    p.pageLength = value;
    if (value >= kShortestPage && value <= kLongestPage) return true;
  }
}

// Sends each line of the range; false when Esc or the between-pages question stopped it.
bool PrintLines(Reader& r) {
  PrintState& p = r.print;
  const uint16_t textLines = static_cast<uint16_t>(p.pageLength - kHeaderAndFooterLines);
  return ForEachOutputLine(r, [&](uint16_t i) {
    if (r.m().Con().KeyPressed() && screen::ReadKeyCode(r) == kEsc) return false;
    if (p.linesOnPage == textLines) {
      NewPage(r);
      if (p.printoutEnded) return false;
    }
    String255 decoded;
    publication::DecodeLine(r.pub, i, decoded, true);
    if (!r.pub.kind.isRunLine && decoded.view().substr(0, 3) == "-C-") return true;
    String255 line;
    line.Append(r.core.marginText);
    line.Append(decoded);
    for (std::size_t k = 0; k < line.size(); ++k) {
      PrintChar(r, line[k], i);
      if (p.printoutEnded) return false;
    }
    PrintChar(r, kLineEnd, i);
    ++p.linesOnPage;
    return true;
  });
}

// "Printer not ready", and why where the machine can tell: as much of the
// reason as the status row holds, its end (which says why) kept.
void PrinterNotReady(Reader& r) {
  r.m().Con().Write("\a");
  String255 message("Printer not ready");
  std::string fault = r.m().PrinterFault();
  // The row holds 80: two blanks before, ".  Press any key.  " after.
  constexpr std::size_t kRoom = 80 - 2 - 19;
  if (!fault.empty()) {
    std::size_t room = kRoom - message.size() - 2;
    if (fault.size() > room) fault = "..." + fault.substr(fault.size() - (room - 3));
    message.Append(": ");
    message.Append(std::string_view(fault));
  }
  viewer::PressAnyKey(r, message);
}

// The printout is over: a spooler gets the end of its job, and a printout
// that did not reach the printer is not passed off as printed.
void FinishPrintout(Reader& r) {
  r.m().NoteIOOutcome(r.m().PrintoutDone());
  Fetch(r);
  if (!r.print.writeFailed) return;
  PrinterNotReady(r);
}

}  // namespace

// On false, value is left untouched. A negative number is accepted here, and "-5" gives -5; the
// caller's range test turns it down.
bool ParsePageLength(const String255& text, int16_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int32_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
    // Checked after each digit, which keeps n far from overflowing 32 bits. 32768 itself passes
    // because -32768 fits; the positive one is refused below.
    if (n > 32768) return false;  // beyond 16 bits
  }
  if (negative) n = -n;
  if (n > INT16_MAX) return false;
  value = static_cast<int16_t>(n);
  return true;
}

bool PrinterReady(Reader& r) {
  return (r.m().PrinterStatus() & kReadyMask) == kReadyStatus;
}

void SetPrinterCodes(Reader& r) {
  PrintState& p = r.print;
  const PrinterCodes& codes = p.printerIsHP ? kHewlettPackard : kEpson;
  p.boldOnCode = Code(codes.boldOn);
  p.boldOffCode = Code(codes.boldOff);
  p.italicOnCode = Code(codes.italicOn);
  p.italicOffCode = Code(codes.italicOff);
  p.underlineOnCode = Code(codes.underlineOn);
  p.underlineOffCode = Code(codes.underlineOff);
  p.pageLengthCode = Code(codes.pageLength);
  // Overwrites any earlier length, so this must run before the page length is asked for.
  p.pageLength = kDefaultPageLength;
}

void AskYesNo(Reader& r, const String255& prompt, bool& answer) {
  const uint8_t row = r.core.screenRows;
  String255 question(" ");
  question.Append(prompt);
  question.Append(" ? (Y/N) ");
  question.Append(answer ? "Y " : "N ");
  r.m().Con().SetAttr(r.colours.promptAttr);
  screen::PlaceCursor(r, 1, row);
  viewer::WriteHere(r, question);
  screen::PlaceCursor(r, static_cast<uint8_t>(screen::CursorColumn(r) - 2), row);
  screen::ShowCursor(r);
  uint8_t k = ReadOfferedKey(r, "YN\r");
  // On entry answer holds the default, and Enter leaves it as it was. Esc is not among the offered
  // keys and is ignored.
  if (k != kEnter) answer = k == 'Y';
  screen::HideCursor(r);
  viewer::UseTextColour(r);
  viewer::DrawStatusLine(r);
}

void ShowPrintingBanner(Reader& r) {
  screen::WriteAt(r, 1, r.core.screenRows, kBannerAttr,
                  std::string_view("  PRINTING (press Esc to cancel)  "));
}

void SendPrinterCode(Reader& r, const Code& s) {
  Send(r, s.data(), s.size());
  Fetch(r);
}

void PrintPageHeader(Reader& r) {
  const PrintState& p = r.print;
  if (!r.output.markedOutput) {
    String255 number = viewer::NumberToText(p.pageNo, 73);
    number.Append('.');
    Send(r, number.data(), number.size());
  }
  SendLineEnd(r);
  Fetch(r);
  // With the line end above this makes 6 lines, as kHeaderLines expects; marked output gets 2 and
  // no page number.
  for (int k = 0; k < (r.output.markedOutput ? 1 : 5); ++k) {
    SendLineEnd(r);
    Fetch(r);
  }
}

void PrintChar(Reader& r, uint8_t c, uint16_t lineNo) {
  PrintState& p = r.print;
  const uint8_t pageBreak = r.record().PageBreakChar();
  const Code* code = c == 3    ? &p.underlineOnCode
                     : c == 4  ? &p.underlineOffCode
                     : c == 16 ? &p.italicOnCode
                     : c == 17 ? &p.italicOffCode
                     : c == 6  ? &p.boldOnCode
                     : c == 5  ? &p.boldOffCode
                               : nullptr;
  const auto line = std::find_if(kLineChars.begin(), kLineChars.end(),
                                 [c](const LineChar& l) { return l.c == c; });
  if (code != nullptr) {
    Send(r, code->data(), code->size());
  } else if (c == kLineEnd) {
    SendLineEnd(r);
  } else if (c == kTab) {
    // Eight blanks whatever the column; there are no tab stops.
    Send(r, reinterpret_cast<const uint8_t*>("        "), 8);
  } else if (line != kLineChars.end()) {
    SendByte(r, p.altLineChars ? line->alternative : c);
  } else if (c == pageBreak) {
    // No break before the first section begins, nor on a page still without text.
    const uint16_t beforeFirstSection = static_cast<uint16_t>(r.record().SectionTable(1) - 1);
    // linesOnPage counts finished lines, so a break within a page's first line is dropped as well.
    // This branch stands before the form feed one, so these conditions also hold when the page
    // break character is 12.
    if (lineNo != beforeFirstSection && p.linesOnPage != 0) NewPage(r);
  } else if (c == kFormFeed) {
    NewPage(r);
  } else {
    SendByte(r, c);
  }
  if (r.m().TakeIOResult() != 0) p.writeFailed = true;
}

void PrintText(Reader& r) {
  PrintState& p = r.print;
  // Output reaches the whole book: one being bound is bound to its end first.
  if (!viewer::CompleteBook(r)) return;
  if (!PrinterReady(r)) {
    PrinterNotReady(r);
    viewer::DrawStatusLine(r);
    return;
  }
  uint8_t kind = AskPrinterKind(r);
  if (kind == kEsc) return;
  p.printerIsHP = kind == 'H';
  SetPrinterCodes(r);
  if (!AskRangeAndPageLength(r)) return;
  viewer::DrawStatusLine(r);
  p.pauseEachPage = false;
  AskYesNo(r, String255("Pause after each page"), p.pauseEachPage);
  AskYesNo(r, String255("Use alternative line drawing characters"), p.altLineChars);
  ShowPrintingBanner(r);

  p.writeFailed = false;
  p.printoutEnded = false;
  SendPrinterCode(r, p.pageLengthCode);
  if (!p.printerIsHP) {
    SendByte(r, static_cast<uint8_t>(p.pageLength));
    Fetch(r);
  }
  p.linesOnPage = 0;
  p.pageNo = 1;
  PrintPageHeader(r);
  if (PrintLines(r) && !r.output.markedOutput) {
    // The last page filled to its length; no form feed follows.
    for (uint32_t k = p.linesOnPage + 1u; k + kHeaderLines <= static_cast<uint32_t>(p.pageLength);
         ++k) {
      SendLineEnd(r);
      Fetch(r);
    }
  }
  FinishPrintout(r);
  viewer::DrawStatusLine(r);
}

}  // namespace quire::output
