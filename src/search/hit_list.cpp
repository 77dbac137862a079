#include "search/hit_list.h"

#include <algorithm>

#include "core/program_end.h"
#include "core/reader.h"
#include "menus/section_menu.h"
#include "menus/selection_list.h"
#include "output/block_marking.h"
#include "publication/line_decoding.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/main_loop.h"
#include "viewer/page_rendering.h"
#include "viewer/start_up.h"
#include "viewer/status_line.h"

namespace quire::search {

namespace {

constexpr uint8_t kEnter = 13, kEsc = 27, kCancel = 'C', kQuit = 'Q';
constexpr uint8_t kAccepted = 0, kCancelled = 27;
constexpr uint32_t kFailurePauseMs = 1500;
constexpr uint8_t kNumberWidth = 5;
constexpr std::size_t kTextWidth = kHitEntryWidth - kNumberWidth - 2;
// Characters kept in view before a match that lies beyond the entry's width.
constexpr int kContextBefore = 20;
// Lists up to this long stand where the section menu's one column stands.
constexpr std::size_t kMenuColumnMost = 16;

// Where the entries stand: entry i of the page in row topRow + 1 + i.
struct HitLayout {
  uint8_t x = 0;
  uint8_t captionRow = 0;
  uint8_t topRow = 0;
  std::size_t perPage = 0;
};

HitLayout LayOut(const Reader& r, std::size_t n) {
  HitLayout l;
  l.x = static_cast<uint8_t>(41 - kHitEntryWidth / 2);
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

class HitPicker {
 public:
  HitPicker(Reader& r, const std::vector<Hit>& hits, uint8_t fg, uint8_t bg, uint8_t highlight)
      : r_(r),
        hits_(hits),
        fg_(fg),
        bg_(bg),
        normal_(screen::MakeAttr(fg, bg)),
        highlight_(highlight),
        layout_(LayOut(r, hits.size())) {}

  // The selection list's key loop over the hits; true when one was accepted.
  bool Pick(std::size_t& selection) {
    selection_ = selection;
    for (;;) {
      DrawAll();
      uint8_t k = 0;
      for (;;) {
        k = viewer::UpperKey(screen::ReadKeyCode(r_));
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
      menus::QuitDialog(r_, fg_, bg_);
    }
  }

 private:
  std::size_t PageStart() const { return selection_ / layout_.perPage * layout_.perPage; }

  uint8_t RowOf(std::size_t i) const {
    return static_cast<uint8_t>(layout_.topRow + 1 + (i - PageStart()));
  }

  void DrawEntry(std::size_t i, uint8_t attr) {
    screen::WriteAt(r_, layout_.x, RowOf(i), attr, HitEntry(r_, hits_[i]));
  }

  void DrawPage() {
    const std::size_t start = PageStart();
    const std::size_t end = std::min(hits_.size(), start + layout_.perPage);
    for (std::size_t i = start; i < end; ++i) DrawEntry(i, i == selection_ ? highlight_ : normal_);
    // The last page's empty rows, blank where a fuller page stood.
    if (end - start < layout_.perPage) {
      screen::FillArea(r_, layout_.x, static_cast<uint8_t>(RowOf(start) + (end - start)),
                       static_cast<uint8_t>(layout_.x + kHitEntryWidth - 1),
                       static_cast<uint8_t>(layout_.topRow + layout_.perPage), fg_, bg_, ' ');
    }
  }

  void DrawAll() {
    menus::DrawFrameAndHeader(r_, fg_, bg_);
    String255 caption(" ");
    caption.Append(viewer::NumberToText(static_cast<uint16_t>(hits_.size()), 1));
    caption.Append(hits_.size() == 1 ? " line holds \"" : " lines hold \"");
    caption.Append(r_.search.searchText);
    caption.Append("\" ");
    viewer::CentreText(r_, 2, 79, layout_.captionRow, normal_, caption);
    DrawPage();
    r_.m().Con().SetAttr(normal_);
    viewer::CentreText(r_, 1, 80, r_.core.screenRows, normal_, String255(menus::kSelectMessage));
  }

  // The selection list's moves in one column (Up and Down wrap around), and
  // PgUp and PgDn a page at a time; the page is drawn anew when it changes.
  void Move(uint8_t scan) {
    const std::size_t n = hits_.size(), s = selection_;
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
  const std::vector<Hit>& hits_;
  const uint8_t fg_, bg_, normal_, highlight_;
  const HitLayout layout_;
  std::size_t selection_ = 0;
};

// The entry of the hit last shown by a search, so that the list opens where
// the reader is in it; else the first.
std::size_t FirstSelection(const std::vector<Hit>& hits, uint16_t lastFound) {
  auto it = std::lower_bound(hits.begin(), hits.end(), lastFound - 1,
                             [](const Hit& h, int line) { return h.line < line; });
  if (lastFound == 0 || it == hits.end() || it->line != lastFound - 1) return 0;
  return static_cast<std::size_t>(it - hits.begin());
}

// The menu's colours, without the lasting change the menu makes of a style
// above 50 when it opens: the list leaves the publication as it found it.
menus::MenuColours ListColours(Reader& r) {
  const uint8_t style = r.record().MenuStyle();
  menus::MenuColours colours = menus::ChooseMenuColours(r);
  r.pub.record.SetMenuStyle(style);
  return colours;
}

void NothingFound(Reader& r) {
  viewer::ClearStatusRow(r);
  ReportSearchFailure(r);
  r.m().Con().Delay(kFailurePauseMs);
  viewer::DrawStatusLine(r);
}

}  // namespace

std::vector<Hit> FindAllHits(Reader& r) {
  const SearchState& s = r.search;
  std::vector<Hit> hits;
  String255 line;
  for (uint32_t l = s.searchFirst; l <= s.searchLast; ++l) {
    publication::DecodeLine(r.pub, static_cast<uint16_t>(l), line, false);
    if (uint16_t p = FindFolded(line, s.searchKey); p > 0)
      hits.push_back({static_cast<uint16_t>(l), p});
  }
  publication::ClearLineKind(r.pub);
  return hits;
}

String255 HitEntry(Reader& r, const Hit& hit) {
  String255 line;
  publication::DecodeLine(r.pub, hit.line, line, false);
  const int hidden = HiddenWidth(r, line);
  publication::ClearLineKind(r.pub);
  const std::string_view shown = line.view().substr(std::min<std::size_t>(hidden, line.size()));
  const int matchEnd = hit.position - hidden + static_cast<int>(r.search.searchText.size()) - 1;
  std::size_t from = 0;
  if (matchEnd > static_cast<int>(kTextWidth)) {
    const int before = std::max(0, hit.position - hidden - 1 - kContextBefore);
    const int latest = std::max(0, static_cast<int>(shown.size()) - static_cast<int>(kTextWidth));
    from = static_cast<std::size_t>(std::min(before, latest));
  }
  String255 entry = viewer::NumberToText(hit.line, kNumberWidth);
  entry.Append("  ");
  entry.Append(shown.substr(from, kTextWidth));
  while (entry.size() < kHitEntryWidth) entry.Append(' ');
  return entry;
}

void HitList(Reader& r) {
  if (r.search.searchText.empty()) return;
  const std::vector<Hit> hits = FindAllHits(r);
  if (hits.empty()) return NothingFound(r);
  screen::BlinkOff(r, r.screen.adapterClass);
  const menus::MenuColours colours = ListColours(r);
  const uint8_t fg = colours.normal & 0x0F, bg = colours.normal >> 4;
  screen::FillArea(r, 1, 1, 80, r.core.screenRows, fg, bg, ' ');
  std::size_t selection = FirstSelection(hits, r.search.lastFound);
  if (HitPicker(r, hits, fg, bg, colours.highlight).Pick(selection)) {
    String255 line;
    publication::DecodeLine(r.pub, hits[selection].line, line, false);
    ShowHit(r, hits[selection], line);
    publication::ClearLineKind(r.pub);
  } else {
    output::UpdateBlock(r);
    viewer::DrawPage(r);
  }
  viewer::DrawStatusLine(r);
}

}  // namespace quire::search
