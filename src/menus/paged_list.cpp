#include "menus/paged_list.h"

#include <algorithm>

#include "base/program_end.h"
#include "core/reader.h"
#include "menus/selection_list.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/status_line.h"
#include "viewer/video_setup.h"

namespace quire::menus {

namespace {

constexpr uint8_t kEnter = 13, kEsc = 27, kCancel = 'C', kQuit = 'Q';
constexpr uint8_t kAccepted = 0, kCancelled = 27;
// Lists up to this long stand where the section menu's one column stands.
constexpr std::size_t kMenuColumnMost = 16;

// Where the entries stand: entry i of the page in row topRow + 1 + i.
struct PageLayout {
  uint8_t x = 0;
  uint8_t captionRow = 0;
  uint8_t topRow = 0;
  std::size_t perPage = 0;
};

PageLayout LayOut(const Reader& r, std::size_t n, uint8_t width) {
  PageLayout l;
  l.x = static_cast<uint8_t>(41 - width / 2);
  if (n <= kMenuColumnMost) {
    // The selection list's one-column rows.
    l.topRow = static_cast<uint8_t>(14 - n / 2);
    if (n < 7) --l.topRow;
    if (n == kMenuColumnMost) ++l.topRow;
    l.perPage = n;
  } else {
    // Every row between the header's bands and the frame, a blank row kept
    // below the caption and above the frame.
    const uint8_t headers = r.record().HeaderLineCount();
    const uint8_t first = static_cast<uint8_t>(headers > 0 ? headers + 3 : 2);
    l.topRow = static_cast<uint8_t>(first + 1);
    l.perPage = static_cast<std::size_t>(r.core.screenRows - 2 - l.topRow);
  }
  l.captionRow = static_cast<uint8_t>(l.topRow - 1);
  return l;
}

class PagePicker {
 public:
  PagePicker(Reader& r, const PagedEntries& list, uint8_t fg, uint8_t bg, uint8_t highlight)
      : r_(r),
        list_(list),
        fg_(fg),
        bg_(bg),
        normal_(screen::MakeAttr(fg, bg)),
        highlight_(highlight),
        layout_(LayOut(r, list.count, list.width)) {}

  // The selection list's key loop over the entries; true when one was accepted.
  bool Pick(std::size_t& selection) {
    selection_ = selection;
    for (;;) {
      DrawAll();
      uint8_t k = 0;
      for (;;) {
        k = screen::UpperKey(screen::ReadKeyCode(r_));
        if (r_.keys.extendedKey) {
          Move(k);
          continue;
        }
        if (k == kEnter || k == kEsc || k == kCancel || k == kQuit) break;
      }
      selection = selection_;
      if (k == kEnter || k == kCancel) {
        r_.core.lastPromptKey = k == kEnter ? kAccepted : kCancelled;
        screen::HideCursor(r_);
        return k == kEnter;
      }
      if (k == kQuit) {
        viewer::ShutDown(r_);
        throw ProgramEnd{0};
      }
      QuitDialog(r_, fg_, bg_);
    }
  }

 private:
  std::size_t PageStart() const { return selection_ / layout_.perPage * layout_.perPage; }

  uint8_t RowOf(std::size_t i) const {
    return static_cast<uint8_t>(layout_.topRow + 1 + (i - PageStart()));
  }

  void DrawEntry(std::size_t i, uint8_t attr) {
    screen::WriteAt(r_, layout_.x, RowOf(i), attr, list_.entry(i));
  }

  void DrawPage() {
    const std::size_t start = PageStart();
    const std::size_t end = std::min(list_.count, start + layout_.perPage);
    for (std::size_t i = start; i < end; ++i) DrawEntry(i, i == selection_ ? highlight_ : normal_);
    // The last page's empty rows, blank where a fuller page stood.
    if (end - start < layout_.perPage) {
      screen::FillArea(r_, layout_.x, static_cast<uint8_t>(RowOf(start) + (end - start)),
                       static_cast<uint8_t>(layout_.x + list_.width - 1),
                       static_cast<uint8_t>(layout_.topRow + layout_.perPage), fg_, bg_, ' ');
    }
  }

  void DrawAll() {
    DrawFrameAndHeader(r_, fg_, bg_);
    viewer::CentreText(r_, 2, 79, layout_.captionRow, normal_, list_.caption);
    DrawPage();
    r_.m().Con().SetAttr(normal_);
    viewer::CentreText(r_, 1, 80, r_.core.screenRows, normal_, String255(kSelectMessage));
  }

  // The selection list's moves in one column (Up and Down wrap around), and
  // PgUp and PgDn a page at a time; the page is drawn anew when it changes.
  void Move(uint8_t scan) {
    const std::size_t n = list_.count, s = selection_;
    std::size_t next = s;
    switch (scan) {
      case screen::scan::kUp:
        next = s == 0 ? n - 1 : s - 1;
        break;
      case screen::scan::kDown:
        next = s + 1 == n ? 0 : s + 1;
        break;
      case screen::scan::kHome:
        next = 0;
        break;
      case screen::scan::kEnd:
        next = n - 1;
        break;
      case screen::scan::kPgUp:
        next = s >= layout_.perPage ? s - layout_.perPage : 0;
        break;
      case screen::scan::kPgDn:
        next = std::min(n - 1, s + layout_.perPage);
        break;
      default:
        break;
    }
    const std::size_t page = PageStart();
    DrawEntry(s, normal_);
    selection_ = next;
    if (PageStart() != page) {
      DrawPage();
    } else {
      DrawEntry(selection_, highlight_);
    }
  }

  Reader& r_;
  const PagedEntries& list_;
  const uint8_t fg_, bg_, normal_, highlight_;
  const PageLayout layout_;
  std::size_t selection_ = 0;
};

}  // namespace

bool PickFromPages(Reader& r, const PagedEntries& list, uint8_t fg, uint8_t bg, uint8_t highlight,
                   std::size_t& selection) {
  return PagePicker(r, list, fg, bg, highlight).Pick(selection);
}

}  // namespace quire::menus
