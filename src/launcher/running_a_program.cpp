#include "launcher/running_a_program.h"

#include <optional>
#include <string>

#include "core/reader.h"
#include "launcher/memory_swapping.h"
#include "pc/console.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/status_line.h"
#include "viewer/video_setup.h"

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

// The runtime's path search for `name`: as written, then along "path".
std::optional<std::string> Search(Reader& r, const std::string& name) {
  std::string path = r.m().GetEnv("PATH").value_or(std::string{});
  return r.m().FindProgramAlong(name, ".;" + path);
}

// Capitals where the machine's names have no case ("a" to "z" only).
std::string AsNamed(const Reader& r, std::string name) {
  if (!r.m().NamesHaveCase())
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return name;
}

// The name the program is run by. DOS takes a path of at most 63 characters:
// a longer one goes by a name the machine gives that stands for it. Where it
// has none, a path beyond the reader's 80 characters would name another file
// once cut, so it counts as not found.
std::optional<String80> RunName(Reader& r, const std::string& program) {
  if (auto fitting = r.m().FittingName(program, kMaxProgramPath)) return Cut80(*fitting);
  if (program.size() > String80::capacity()) return std::nullopt;
  return Cut80(program);
}

// Steps 2 to 4 of the search: the name to run, as written or as found; RunResult
// 2 when the search finds nothing (the name as written is run all the same).
String80 FindProgram(Reader& r, const String80& prog) {
  const std::string written = Text(prog);
  std::optional<std::string> found;
  if (r.m().HasProgramEntry(written)) {
    found = written;
  } else {
    const bool noExt = !HasDot(prog);
    found = Search(r, written);
    if (!found && noExt) found = Search(r, written + ".com");
    if (!found && noExt) found = Search(r, written + ".exe");
    if (found) found = AsNamed(r, r.m().ExpandFileName(*found));
  }
  std::optional<String80> name = found ? RunName(r, *found) : std::nullopt;
  if (!name) r.launcher.run.runResult = kNotFound;
  return name ? *name : prog;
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
  std::size_t i = 3;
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
  bool fits = command.size() <= 80;
  std::size_t blank = command.view().find(' ');
  if (blank != std::string_view::npos) {
    std::size_t from = blank + 1;
    while (from < command.size() && command[from] == kBlank) ++from;
    args = Cut80(command.view().substr(from));
    command.Resize(blank);
  }
  line = r.m().NamesHaveCase() ? command : screen::UpperCase(command);
  return fits;
}

void RunProgram(Reader& r, const String80& prog, const String80& tail, bool noSwap) {
  RunState& run = r.launcher.run;
  const String80 name = FindProgram(r, prog);
  if (name.empty()) {
    run.runResult = kNotFound;
    return;
  }
  // The swap file's path is chosen even for a run without swapping.
  String80 swapPath = ChooseSwapPath(r);
  const SwapOperations& swap = run.swap;
  if (!noSwap && swap.prepare != nullptr && swap.prepare(r, r.heap.top, swapPath)) {
    r.m().SwapVectors();
    run.runResult = swap.exec(r, name, tail);
    r.m().SwapVectors();
    swap.cleanup(r);
  } else {
    RunPlain(r, name, tail);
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
