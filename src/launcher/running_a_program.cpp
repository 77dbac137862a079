/*
 * Takes one program line apart, leaves the reader's screen, runs the program and brings the screen
 * back. RunProgramLine leads: ParseProgramLine splits the line and stores the options in the
 * launcher's run state, RunProgram looks for the file and loads it through the swap operations or
 * through RunPlain, and the outcome comes back in runResult. That result decides between
 * ShowFailure and the pause for a key. Video is set up again on both paths before RecoverRows
 * compares the row counts.
 */
#include "launcher/running_a_program.h"

#include <optional>
#include <string>

#include "core/reader.h"
#include "launcher/memory_swapping.h"
#include "pc/console.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/start_up.h"
#include "viewer/status_line.h"

namespace quire::launcher {

namespace {

constexpr uint8_t kBlank = ' ';

// Character i (counted from 1) of `s`, or 0 beyond its end.
uint8_t At(const String255& s, std::size_t i) {
  // The 0 beyond the end stops the parser's blank-skipping loop, and no option or bracket test
  // matches it.
  return i >= 1 && i <= s.size() ? s[i - 1] : 0;
}

String255 Piece(const String255& s, std::size_t from, std::size_t count) {
  String255 piece;
  for (std::size_t i = from; i < from + count && i <= s.size(); ++i) piece.Append(s[i - 1]);
  return piece;
}

std::string Text(const String80& s) {
  return std::string(s.view());
}

String80 Cut80(std::string_view s) {
  return String80(s.substr(0, 80));
}

bool HasDot(const String80& s) {
  return s.view().find('.') != std::string_view::npos;
}

// The runtime's path search for `name`: as written, then along "path". A hit
// longer than the reader's 80 characters would name another file once cut,
// so it counts as not found.
std::optional<std::string> Search(Reader& r, const std::string& name) {
  std::string path = r.m().GetEnv("PATH").value_or(std::string{});
  std::optional<std::string> found = r.m().FindFileAlong(name, ".;" + path);
  if (found && found->size() > 80) return std::nullopt;
  return found;
}

void ShowFailure(Reader& r, const String255& prog) {
  viewer::SetupVideo(r);
  screen::FillArea(r, 1, 1, 80, r.core.screenRows, 7, 0, kBlank);
  auto show = [&](uint8_t row, const String255& text) {
    screen::ShowMessage(r, 1, 80, row, 14, 0, text);
  };
  switch (r.launcher.run.runResult) {
    case kNotFound: {
      String255 text = prog;
      text.Append(" not found.  ");
      text.Append("Press any key.");
      show(10, text);
      break;
    }
    case kNoMemory:
      show(10, String255("Not enough memory to run program."));
      show(11, String255("Consider increasing the availability of"));
      show(12, String255("either EMS memory or disk space on current drive."));
      show(13, String255("Press any key."));
      break;
    default: {
      String255 text("Cannot execute ");
      text.Append(prog);
      text.Append("   ");
      text.Append("Press any key.");
      show(10, text);
      break;
    }
  }
  screen::ReadKeyCode(r);
}

// A program that left fewer rows than the reader had in 43 or 50 rows: the
// 8 x 8 font again, in the mode the console last set or found.
void RecoverRows(Reader& r, uint8_t savedRows) {
  // Acts only after a loss of rows: 50 before and 25 now sets the font, 43 before and 50 now does
  // not.
  if (r.core.screenRows >= savedRows || (savedRows != 43 && savedRows != 50)) return;
  pc::Console& con = r.m().Con();
  con.SetTextMode(static_cast<uint16_t>((con.LastMode() & 0xFF) + pc::kFont8x8));
  r.core.screenRows = con.RowCount();
  viewer::ClassifyAdapter(r);
  screen::HideCursor(r);
  viewer::DrawStatusLine(r);
}

}  // namespace

bool ParseProgramLine(Reader& r, String255& line, String80& args) {
  RunState& run = r.launcher.run;
  run.runWithoutPause = false;
  run.runWithoutSwap = false;
  args.clear();
  // Position 3 is the character after "[X". In "[X-P:EDIT A.TXT]Edit" the option is at 3 and 4,
  // the colon at 5, and the command text runs from 6 to 15, which gives EDIT and A.TXT.
  std::size_t i = 3;
  // Two rounds, so P and S may come in either order; another letter after "-" is passed over.
  for (int field = 0; field < 2; ++field) {
    while (At(line, i) == kBlank) ++i;
    if (At(line, i) == '-') {
      ++i;
      uint8_t option = At(line, i);
      if (option == 'P' || option == 'p') run.runWithoutPause = true;
      if (option == 'S' || option == 's') run.runWithoutSwap = true;
      ++i;
    }
  }
  // A line without ":" names no program: its command text is empty.
  while (i <= line.size() && At(line, i) != ':') ++i;
  ++i;
  // The character right after ":" is never the closing "]"; without a "]"
  // the command text runs to the end of the line.
  std::size_t j = i + 1;
  while (j <= line.size() && At(line, j) != ']') ++j;
  String255 command = j > i ? Piece(line, i, j - i) : String255();
  // Measured before the split, so program, blanks and arguments together must keep to 80
  // characters.
  bool fits = command.size() <= 80;
  std::size_t blank = command.view().find(' ');
  if (blank != std::string_view::npos) {
    std::size_t from = blank + 1;
    while (from < command.size() && command[from] == kBlank) ++from;
    args = Cut80(command.view().substr(from));
    command.Resize(blank);
  }
  // Only the program part is put in capitals; the arguments keep their case.
  line = screen::UpperCase(command);
  return fits;
}

void RunProgram(Reader& r, String80 prog, const String80& tail, bool noSwap) {
  RunState& run = r.launcher.run;
  // A dot anywhere counts, in a directory part too: "..\TOOL" is looked for only as written.
  const bool noExt = !HasDot(prog);
  if (!r.m().FindFirst(Text(prog))) {
    std::optional<std::string> found = Search(r, Text(prog));
    if (!found && noExt) found = Search(r, Text(prog) + ".com");
    if (!found && noExt) found = Search(r, Text(prog) + ".exe");
    if (!found) {
      run.runResult = kNotFound;
    } else {
      std::string expanded = r.m().ExpandFileName(*found);
      String255 upper = screen::UpperCase(String255(expanded));
      prog = Cut80(upper.view());
    }
  }
  // An empty program part, as from a line without ":", ends here, before a swap path is chosen or
  // the vectors are exchanged.
  if (prog.empty()) {
    run.runResult = kNotFound;
    return;
  }
  // The swap file's path is chosen even for a run without swapping.
  String80 swapPath = ChooseSwapPath(r);
  const SwapOperations& swap = run.swap;
  // The tests run left to right: prepare is called only when swapping is wanted and connected, and
  // when it returns false the program runs without swapping. Only prepare is tested for null, so
  // exec and cleanup must be set along with it.
  if (!noSwap && swap.prepare != nullptr && swap.prepare(r, r.heap.top, swapPath)) {
    r.m().SwapVectors();
    run.runResult = swap.exec(r, prog, tail);
    // The second exchange comes before cleanup, so that cleanup runs with the reader's own vectors
    // again.
    r.m().SwapVectors();
    swap.cleanup(r);
  } else {
    RunPlain(r, prog, tail);
  }
}

void RunPlain(Reader& r, const String80& prog, const String80& tail) {
  r.m().SwapVectors();
  r.launcher.run.runResult = r.m().LoadAndExecute(Text(prog), Text(tail));
  r.m().SwapVectors();
}

void RunProgramLine(Reader& r, String255& line) {
  const uint8_t savedRows = r.core.screenRows;
  String80 args;
  bool fits = ParseProgramLine(r, line, args);
  viewer::ShutDown(r);
  pc::Console& con = r.m().Con();
  con.Write("Executing ");
  con.Write(line.data(), line.size());
  con.WriteLine();
  if (fits) {
    RunProgram(r, Cut80(line.view()), args, r.launcher.run.runWithoutSwap);
  } else {
    r.launcher.run.runResult = kCommandTooLong;
  }
  if (r.launcher.run.runResult != kRunOk) {
    ShowFailure(r, line);
  } else {
    screen::HideCursor(r);
    if (!r.launcher.run.runWithoutPause) {
      viewer::CentreText(r, 1, 80, savedRows, screen::MakeAttr(14, 0),
                         String255("Press any key to return to text viewer"));
      screen::ReadKeyCode(r);
    }
    // Comes after the pause, so that the program's output stays on screen until a key is pressed.
    viewer::SetupVideo(r);
    viewer::DrawStatusLine(r);
  }
  RecoverRows(r, savedRows);
}

}  // namespace quire::launcher
