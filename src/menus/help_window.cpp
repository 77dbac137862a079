#include "menus/help_window.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/reader.h"
#include "pc/text_file.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/page_rendering.h"
#include "viewer/status_line.h"

namespace quire::menus {

namespace {

constexpr uint8_t kYellow = 14;
constexpr uint8_t kTextColumn = 2;
// The last column inside the frame: longer lines are cut there, so that the
// frame stays whole and nothing is written past the screen's edge.
constexpr uint8_t kLastTextColumn = 79;
constexpr uint8_t kColon = ':';

// Characters of `s` from `from` (0-based) that fit from `column` to the frame.
String255 Fitting(const String255& s, std::size_t from, int column) {
  String255 part;
  for (std::size_t k = from; k < s.size() && column <= kLastTextColumn; ++k, ++column)
    part.Append(s[k]);
  return part;
}

void ShowHelpLine(Reader& r, const String255& line, uint8_t row, uint8_t fg, uint8_t bg) {
  std::size_t p = 0;  // characters up to and including the first colon
  for (std::size_t k = 0; k < line.size(); ++k) {
    if (line[k] == kColon) {
      p = k + 1;
      break;
    }
  }
  if (p > 0) {
    String255 head = Fitting(line, 0, kTextColumn);
    head.Resize(std::min(head.size(), p));
    screen::WriteAt(r, kTextColumn, row, screen::MakeAttr(kYellow, bg), head);
  }
  const int restColumn = kTextColumn + static_cast<int>(p);
  String255 rest = Fitting(line, p, restColumn);
  if (!rest.empty())
    screen::WriteAt(r, static_cast<uint8_t>(restColumn), row, screen::MakeAttr(fg, bg), rest);
}

}  // namespace

void DialogColours(Reader& r, uint8_t& fg, uint8_t& bg) {
  if (screen::IsColour(r)) {
    fg = 15;
    bg = 1;
  } else {
    fg = 7;
    bg = 0;
  }
}

// A full path longer than the name's room would name another file once cut:
// the machine gives a name that fits and opens the same file, or it counts as
// not found.
void LookForHelpFile(Reader& r) {
  if (r.help.helpLookedFor) return;
  r.help.helpLookedFor = true;
  r.help.helpAvailable = false;
  r.help.helpFileName.clear();
  // The "path" variable, whatever the case of its name (the machine's lookup ignores case).
  const std::string path = r.m().GetEnv("path").value_or(std::string{});
  std::optional<std::string> found = r.m().FindFileAlong("HELP.DOC", ".;" + path);
  // Only after the search list: the user's own HELP.DOC comes first.
  if (!found) found = r.m().FindOwnFile("HELP.DOC");
  if (found) found = r.m().FittingName(*found, r.help.helpFileName.capacity());
  if (!found) return;
  r.help.helpAvailable = true;
  r.help.helpFileName.Append(*found);
}

void HelpWindow(Reader& r) {
  const String255 missing("Cannot find HELP.DOC");
  LookForHelpFile(r);
  if (!r.help.helpAvailable) {
    viewer::PressAnyKey(r, missing);
    return;
  }
  uint8_t fg = 0, bg = 0;
  DialogColours(r, fg, bg);
  pc::TextFile file;
  if (!file.Open(r.m(), std::string(r.help.helpFileName.view()))) {
    viewer::PressAnyKey(r, missing);
    return;
  }
  const uint8_t rows = r.core.screenRows;
  const uint8_t yellow = screen::MakeAttr(kYellow, bg);
  screen::FillArea(r, 1, 1, 80, rows, fg, bg, ' ');
  screen::DrawBox(r, 1, 1, 80, rows, fg, bg, 1);
  viewer::CentreText(r, 1, 80, 1, yellow, String255(" Help "));
  int n = 0;
  String255 line;
  while (!file.AtEnd() && n <= rows - 5) {
    if (!file.ReadLine(line)) break;
    ++n;
    ShowHelpLine(r, line, static_cast<uint8_t>(n + 2), fg, bg);
  }
  file.Close();
  viewer::CentreText(r, 1, 80, rows, yellow, String255(" Press any key "));
  screen::ReadKeyCode(r);
  viewer::DrawStatusLine(r);
  viewer::DrawPage(r);
}

}  // namespace quire::menus
