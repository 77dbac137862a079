/*
 * Shows the publication's info lines in a framed pop-up until a key is pressed, then puts back the
 * screen region it covered.
 */
#include "menus/info_screen.h"

#include "core/reader.h"
#include "menus/help_window.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/colour_schemes.h"

namespace quire::menus {

namespace {
constexpr uint8_t kLeft = 8, kTop = 6, kRight = 72, kBottom = 20;
constexpr uint8_t kTextLeft = 10, kTextRight = 70, kFirstRowBefore = 7;
}  // namespace

void InfoScreen(Reader& r) {
  uint8_t fg = 0, bg = 0;
  DialogColours(r, fg, bg);
  screen::SaveRegion(r, kLeft, kTop, kRight, kBottom, fg, bg, 1);
  r.m().Con().SetAttr(screen::MakeAttr(fg, bg));
  // The first line goes to row 8, two rows below the top of the frame.
  for (uint8_t i = 1; i <= r.record().InfoLineCount(); ++i) {
    String255 line;
    line.Append(r.record().InfoLine(i));
    screen::ShowMessage(r, kTextLeft, kTextRight, static_cast<uint8_t>(i + kFirstRowBefore), fg, bg,
                        line);
  }
  screen::ReadKeyCode(r);
  screen::RestoreRegion(r);
  // Takes the place of the dialog attribute that SetAttr gave the console.
  viewer::UseTextColour(r);
}

}  // namespace quire::menus
