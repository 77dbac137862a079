#include "app/main_loop.h"

#include <array>

#include "base/program_end.h"
#include "core/reader.h"
#include "launcher/program_list.h"
#include "menus/help_window.h"
#include "menus/info_screen.h"
#include "menus/section_menu.h"
#include "output/printing.h"
#include "output/send_to_file.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "search/hit_list.h"
#include "search/text_search.h"
#include "viewer/block_marking.h"
#include "viewer/colour_schemes.h"
#include "viewer/navigation.h"
#include "viewer/page_rendering.h"
#include "viewer/status_line.h"
#include "viewer/video_setup.h"
#include "viewer/volumes.h"

namespace quire::app {

namespace {

constexpr uint8_t kEnter = 13, kEsc = 27, kQuit = 'Q';
constexpr uint8_t kRightsPrint = 1, kRightsFile = 2, kRightsBlockOnly = 3;

// --- Commands of other subsystems -------------------------------------------

using launcher::ProgramList;
using menus::HelpWindow;
using menus::InfoScreen;
using menus::SectionMenu;
using output::PrintText;
using output::SendToFile;
using search::TextSearch;
using namespace viewer;  // the view's own commands: navigation, colours, the bookmark

void RepeatSearch(Reader& r) {
  if (r.search.searchText.empty()) return;
  r.search.repeatSearch = true;
  TextSearch(r);
  r.search.repeatSearch = false;
}

// Rights above 3 mean nothing and grant nothing.
void ToFileKey(Reader& r) {
  uint8_t rights = r.record().OutputRights();
  if (rights >= kRightsFile && rights <= kRightsBlockOnly) SendToFile(r);
}

void PrintKey(Reader& r) {
  uint8_t rights = r.record().OutputRights();
  if (rights >= kRightsPrint && rights <= kRightsBlockOnly) PrintText(r);
}

void MenuKey(Reader& r) {
  if (MenuEntries(r) > 1) SectionMenu(r);
}

void EscKey(Reader& r) {
  if (MenuEntries(r) > 1) {
    SectionMenu(r);
  } else {
    AskQuit(r);
  }
}

void ToggleMarkingKey(Reader& r) {
  viewer::ToggleMarking(r);
}

struct KeyBinding {
  uint8_t code;  // after upper-casing
  Command command;
};

// Extended keys, by scan code after upper-casing (Alt-F1 68h arrives as 48h).
constexpr std::array kExtendedKeys = {
    KeyBinding{0x48, LineUp},            // Up; Alt-F1
    KeyBinding{0x50, LineDown},          // Down; Alt-F9
    KeyBinding{0x4B, ColumnLeft},        // Left; Alt-F4
    KeyBinding{0x4D, ColumnRight},       // Right; Alt-F6
    KeyBinding{0x54, ShiftRight},        // Ctrl-Right; Shift-F1
    KeyBinding{0x53, ShiftLeft},         // Ctrl-Left; Del
    KeyBinding{0x0F, ShiftLeft},         // Shift-Tab
    KeyBinding{0x51, PageDown},          // PgDn; Alt-F10
    KeyBinding{0x49, PageUp},            // PgUp; Alt-F2
    KeyBinding{0x47, GoToTop},           // Home; Ctrl-F10
    KeyBinding{0x84, GoToTop},           // Ctrl-PgUp
    KeyBinding{0x4F, GoToEnd},           // End; Alt-F8
    KeyBinding{0x56, GoToEnd},           // Ctrl-PgDn; Shift-F3
    KeyBinding{0x2E, NextColourScheme},  // Alt-C
    KeyBinding{0x3B, HelpWindow},        // F1
};

// Plain keys, by character code after upper-casing.
constexpr std::array kPlainKeys = {
    KeyBinding{'I', InfoScreen},       KeyBinding{'F', TextSearch},
    KeyBinding{'R', RepeatSearch},   // also Enter
    KeyBinding{0x0C, RepeatSearch},  // Ctrl-L
    KeyBinding{'T', ToFileKey},        KeyBinding{'P', PrintKey},
    KeyBinding{'M', MenuKey},  // also F10
    KeyBinding{'X', ProgramList},      KeyBinding{'H', HelpWindow},
    KeyBinding{'B', ToggleMarkingKey}, KeyBinding{'+', NextSection},
    KeyBinding{'-', PreviousSection},  KeyBinding{' ', LineDown},
    KeyBinding{0x09, ShiftRight},                                       // Tab
    KeyBinding{'S', SetBookmark},      KeyBinding{0x13, GoToBookmark},  // Ctrl-S
    KeyBinding{'L', search::HitList},  // every hit of the last search, listed
    KeyBinding{kEsc, EscKey},
    // "Q" has no command: the loop ends after it.
};

template <std::size_t N>
Command Find(const std::array<KeyBinding, N>& table, uint8_t code) {
  for (const KeyBinding& binding : table) {
    if (binding.code == code) return binding.command;
  }
  return nullptr;
}

}  // namespace

Command ExtendedKeyCommand(uint8_t code) {
  return Find(kExtendedKeys, code);
}
Command PlainKeyCommand(uint8_t code) {
  return Find(kPlainKeys, code);
}

void TakeUpRowCount(Reader& r) {
  pc::Console& console = r.m().Con();
  if (console.RowCount() == r.core.screenRows) return;
  // The screen changed under the reader (a resized terminal): take up its rows
  // as after a program run, and draw the frame rows and the page again.
  console.SetWindow(1, 1, 80, console.RowCount());
  r.core.screenRows = console.RowCount();
  ClassifyAdapter(r);
  screen::HideCursor(r);
  DrawStatusLine(r);
  DrawPage(r);
}

void MainLoop(Reader& r) {
  bool& extended = r.keys.extendedKey;
  uint8_t k = 0;
  do {
    // Wait for the key here, so that a new row count is taken up while waiting.
    // The idle call shows the screen and waits for what comes: no look first.
    // A book being bound is bound on there, and what that brings is shown.
    for (TakeUpRowCount(r); !r.m().Con().KeyBuffered(); TakeUpRowCount(r)) {
      ShowBindingNews(r);
      r.m().Idle();
    }
    k = screen::UpperKey(screen::ReadKeyCode(r));
    if (extended && k == screen::scan::kF10) {
      extended = false;
      k = 'M';
    }
    if (!extended && k == kEnter) k = 'R';
    Command command = extended ? ExtendedKeyCommand(k) : PlainKeyCommand(k);
    if (command != nullptr) command(r);
    // The note of a book cut short stood on the status row until this key.
    if (r.volumes.noteShown) {
      r.volumes.noteShown = false;
      DrawStatusLine(r);
    }
    ShowPosition(r);
  } while (extended || k != kQuit);
}

void AskQuit(Reader& r) {
  const uint8_t row = r.core.screenRows;
  screen::PlaceCursor(r, 1, row);
  r.m().Con().SetAttr(0x07);
  WriteHere(r, String255("  Quit? (Y/N) Y  "));
  screen::PlaceCursor(r, static_cast<uint8_t>(screen::CursorColumn(r) - 3), row);
  screen::ShowCursor(r);
  uint8_t k = 0;
  // Only the code counts here, not whether the key was an extended one.
  do {
    k = screen::UpperKey(screen::ReadKeyCode(r));
  } while (k != kEnter && k != kEsc && k != 'N' && k != 'Y');
  if (k == kEnter || k == 'Y') {
    ShutDown(r);
    throw ProgramEnd{0};
  }
  screen::HideCursor(r);
  UseTextColour(r);
  DrawStatusLine(r);
}

}  // namespace quire::app
