#include "app/start_up.h"

#include "app/main_loop.h"
#include "core/reader.h"
#include "menus/help_window.h"
#include "menus/section_menu.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/colour_schemes.h"
#include "viewer/page_rendering.h"
#include "viewer/remembered_place.h"
#include "viewer/status_line.h"
#include "viewer/video_setup.h"
#include "viewer/volumes.h"

namespace quire::app {

namespace {

constexpr uint8_t kMonoHighlight = 0x70, kColourHighlight = 0x30;
constexpr uint8_t kMonoPrompt = 0x0F;
constexpr uint8_t kStartBlock = 0x70, kPlainBlock = 0x07;

void SetAttentionColours(Reader& r) {
  if (screen::IsColour(r)) {
    r.search.highlightAttr = kColourHighlight;
    viewer::SetPromptAttr(r);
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
  viewer::ShutDown(r);
}

void StartUp(Reader& r) {
  r.core.savedConsoleAttr = r.m().Con().Attr();
  viewer::SetupVideo(r);
  r.search.globalSearch = true;
  r.nav.bookmark = viewer::Bookmark{};
  // The read-only views of the two blocks were taken when the reader was laid out.
  viewer::ReadSchemeParameter(r);
  r.core.lineCount = r.record().LineCount();
  viewer::InitVolumes(r);
  r.search.searchText.clear();
  r.output.fileName.clear();
  r.nav.leftColumn = 0;
  viewer::UseTextColour(r);
  SetAttentionColours(r);
  // The title row of a book with menus names F1 only where there is help,
  // so HELP.DOC is looked for now; in any other book nothing shows whether
  // it is there until a help key asks, and the search waits for that key.
  r.help.helpLookedFor = false;
  if (viewer::MenuEntries(r) > 0) menus::LookForHelpFile(r);
  screen::FillArea(r, 1, 1, 80, r.core.screenRows, 7, 0, ' ');
  screen::HideCursor(r);
  r.nav.topLine = 1;
  r.menu.menuSelection = 1;
  viewer::TakeUpRememberedPlace(r);
  BuildMarginText(r);
  menus::PadCaptions(r);
  // The section menu draws the frame rows and the page when it is left.
  if (viewer::MenuEntries(r) > 1) {
    menus::SectionMenu(r);
  } else {
    viewer::DrawStatusLine(r);
    viewer::DrawPage(r);
  }
}

}  // namespace quire::app
