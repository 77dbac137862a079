#include "launcher/program_list.h"

#include "core/reader.h"
#include "launcher/running_a_program.h"
#include "publication/line_decoding.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/page_rendering.h"
#include "viewer/status_line.h"

namespace quire::launcher {

namespace {

constexpr uint8_t kEnter = 13, kEsc = 27, kChoose = 'X';
constexpr std::string_view kPrompt =
    " Select program to execute with arrow keys, Press Enter or X to execute, or Esc ";
static_assert(kPrompt.size() == 80, "the prompt covers the whole status row");

uint8_t PromptColour(Reader& r) {
  return screen::IsColour(r) ? screen::MakeAttr(14, 4) : screen::MakeAttr(0, 7);
}

uint8_t BarColour(Reader& r) {
  return screen::IsColour(r) ? screen::MakeAttr(0, 3) : screen::MakeAttr(0, 7);
}

uint16_t LastLine(const Reader& r) {
  return static_cast<uint16_t>(r.nav.topLine + r.core.screenRows - 3);
}

uint8_t RowOf(const Reader& r, uint16_t line) {
  return static_cast<uint8_t>(line - r.nav.topLine + 2);
}

// The whole row recoloured; its characters stay.
void Highlight(Reader& r, uint16_t line) {
  uint8_t row = RowOf(r, line);
  uint8_t attr = BarColour(r);
  for (uint8_t column = 1; column <= 80; ++column) {
    String255 cell;
    cell.Append(screen::ReadCharAt(r, column, row));
    screen::WriteAt(r, column, row, attr, cell);
  }
}

// The highlight bar over the program lines until a key ends the choice;
// true when the highlighted line is to run.
bool ChooseWithBar(Reader& r, uint16_t& sel) {
  screen::WriteAt(r, 1, r.core.screenRows, PromptColour(r), kPrompt);
  sel = static_cast<uint16_t>(r.nav.topLine - 1);
  StepProgramSelection(r, sel, true);
  bool chosen = false;
  uint8_t k = 0;
  // The end test looks at the code alone: an extended key with scan code 13,
  // 27 or 88 (Shift-F5) ends the choice too, running nothing, like Esc.
  do {
    k = screen::UpperKey(screen::ReadKeyCode(r));
    if (r.keys.extendedKey) {
      if (k == screen::scan::kUp || k == screen::scan::kLeft) StepProgramSelection(r, sel, false);
      if (k == screen::scan::kDown || k == screen::scan::kRight) StepProgramSelection(r, sel, true);
    } else if (k == kEnter || k == kChoose) {
      chosen = true;
    }
  } while (k != kEnter && k != kEsc && k != kChoose);
  return chosen;
}

}  // namespace

bool IsProgramLine(Reader& r, uint16_t line) {
  String255 s;
  publication::DecodeLine(r.pub, line, s, true);
  return !r.pub.kind.isRunLine && s.size() >= 2 && s[0] == '[' && s[1] == 'X';
}

// Needs at least one program line in the window, since the search goes round until it meets one.
// The old line is redrawn first, which takes the bar off it.
void StepProgramSelection(Reader& r, uint16_t& sel, bool down) {
  const uint16_t top = r.nav.topLine, last = LastLine(r);
  if (sel >= top) viewer::DrawLine(r, sel, RowOf(r, sel));
  do {
    if (down) {
      sel = sel == last ? top : static_cast<uint16_t>(sel + 1);
    } else {
      sel = sel == top ? last : static_cast<uint16_t>(sel - 1);
    }
  } while (!IsProgramLine(r, sel));
  Highlight(r, sel);
}

void ProgramList(Reader& r) {
  const uint16_t top = r.nav.topLine, last = LastLine(r);
  int count = 0;
  for (uint32_t n = top; n <= last; ++n)
    if (IsProgramLine(r, static_cast<uint16_t>(n))) ++count;
  uint16_t sel = top;
  bool run = false;
  if (count > 1) {
    run = ChooseWithBar(r, sel);
  } else if (count == 1) {
    while (!IsProgramLine(r, sel)) ++sel;
    run = true;
  }
  if (run) {
    String255 line;
    publication::DecodeLine(r.pub, sel, line, true);
    RunProgramLine(r, line);
  }
  viewer::DrawStatusLine(r);
  viewer::DrawPage(r);
}

}  // namespace quire::launcher
