/*
 * Readies the display for text drawing, keeps its row count and adapter class in the reader's
 * state, and uses that class again when giving the screen back.
 */
#include "viewer/video_setup.h"

#include "core/reader.h"
#include "screen/regions.h"
#include "screen/video.h"

namespace quire::viewer {

namespace {

constexpr uint8_t kLastTextMode = 7;
constexpr uint16_t kColourTextMode = 3;

}  // namespace

void SetupVideo(Reader& r) {
  if (screen::CurrentVideoMode(r) > kLastTextMode) r.m().Con().SetTextMode(kColourTextMode);
  // Read after any mode change, since that can alter the row count.
  r.core.screenRows = r.m().Con().RowCount();
  ClassifyAdapter(r);
  screen::HideCursor(r);
}

void ClassifyAdapter(Reader& r) {
  uint8_t adapterClass = 1;
  // Without colour the class stays 1, even on an EGA or VGA.
  if (screen::IsColour(r)) adapterClass = screen::HasEgaOrVga(r) ? 3 : 2;
  r.screen.adapterClass = adapterClass;
  screen::BlinkOff(r, adapterClass);
}

void ShutDown(Reader& r) {
  screen::BlinkOn(r, r.screen.adapterClass);
  screen::ShowCursor(r);
  pc::Console& con = r.m().Con();
  con.SetAttr(r.core.savedConsoleAttr);
  con.Clear();
  con.GotoXY(1, 1);
}

}  // namespace quire::viewer
