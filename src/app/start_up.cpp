#include "viewer/start_up.h"

#include "core/reader.h"
#include "menus/help_window.h"
#include "menus/section_menu.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/colour_schemes.h"
#include "viewer/main_loop.h"
#include "viewer/page_rendering.h"
#include "viewer/remembered_place.h"
#include "viewer/status_line.h"
#include "viewer/volumes.h"

namespace quire::viewer {

namespace {

constexpr uint8_t kLastTextMode = 7;
constexpr uint16_t kColourTextMode = 3;
constexpr uint8_t kMonoHighlight = 0x70, kColourHighlight = 0x30;
constexpr uint8_t kMonoPrompt = 0x0F;
constexpr uint8_t kStartBlock = 0x70, kPlainBlock = 0x07;

void SetAttentionColours(Reader& r) {
  if (screen::IsColour(r)) {
    r.search.highlightAttr = kColourHighlight;
    SetPromptAttr(r);
  } else {
    r.search.highlightAttr = kMonoHighlight;
    r.colours.promptAttr = kMonoPrompt;
  }
  // A marked block must stand out from the text around it.
  r.colours.blockColour = kStartBlock;
  if ((r.colours.blockColour & 0xF0) == (r.colours.textColour & 0xF0)) {
    r.colours.blockColour = kPlainBlock;
  }
}

void BuildMarginText(Reader& r) {
  r.core.marginText.clear();
  for (int i = 0; i < r.record().LeftMargin(); ++i) r.core.marginText.Append(' ');
}

}  // namespace

void RunReader(Reader& r) {
  StartUp(r);
  MainLoop(r);
  ShutDown(r);
}

void StartUp(Reader& r) {
  r.core.savedConsoleAttr = r.m().Con().Attr();
  SetupVideo(r);
  r.search.globalSearch = true;
  r.nav.bookmark = Bookmark{};
  // The read-only views of the two blocks were taken when the reader was laid out.
  ReadSchemeParameter(r);
  r.core.lineCount = r.record().LineCount();
  InitVolumes(r);
  r.search.searchText.clear();
  r.output.fileName.clear();
  r.nav.leftColumn = 0;
  UseTextColour(r);
  SetAttentionColours(r);
  // The title row of a book with menus names F1 only where there is help,
  // so HELP.DOC is looked for now; in any other book nothing shows whether
  // it is there until a help key asks, and the search waits for that key.
  r.help.helpLookedFor = false;
  if (MenuEntries(r) > 0) menus::LookForHelpFile(r);
  screen::FillArea(r, 1, 1, 80, r.core.screenRows, 7, 0, ' ');
  screen::HideCursor(r);
  r.nav.topLine = 1;
  r.menu.menuSelection = 1;
  TakeUpRememberedPlace(r);
  BuildMarginText(r);
  menus::PadCaptions(r);
  // The section menu draws the frame rows and the page when it is left.
  if (MenuEntries(r) > 1) {
    menus::SectionMenu(r);
  } else {
    DrawStatusLine(r);
    DrawPage(r);
  }
}

void ShutDown(Reader& r) {
  screen::BlinkOn(r, r.screen.adapterClass);
  screen::ShowCursor(r);
  pc::Console& con = r.m().Con();
  con.SetAttr(r.core.savedConsoleAttr);
  con.Clear();
  con.GotoXY(1, 1);
}

void SetupVideo(Reader& r) {
  if (screen::CurrentVideoMode(r) > kLastTextMode) r.m().Con().SetTextMode(kColourTextMode);
  r.core.screenRows = r.m().Con().RowCount();
  ClassifyAdapter(r);
  screen::HideCursor(r);
}

void ClassifyAdapter(Reader& r) {
  uint8_t adapterClass = 1;
  if (screen::IsColour(r)) adapterClass = screen::HasEgaOrVga(r) ? 3 : 2;
  r.screen.adapterClass = adapterClass;
  screen::BlinkOff(r, adapterClass);
}

}  // namespace quire::viewer
