/*
 * Collects the lines of the search range that hold the search text and lets the user pick one from
 * a paged list. HitList drives it: FindAllHits gathers volume, line and position of each hit
 * before the list covers the screen, HitEntry formats an entry when the list asks for it, and the
 * chosen hit goes to ShowHit. Decoding leaves its state in r.pub, so each function that decodes
 * calls ClearLineKind when it is done with its lines.
 */
#include "search/hit_list.h"

#include <algorithm>

#include "core/reader.h"
#include "menus/paged_list.h"
#include "menus/section_menu.h"
#include "publication/line_decoding.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/block_marking.h"
#include "viewer/page_rendering.h"
#include "viewer/status_line.h"
#include "viewer/volumes.h"

namespace quire::search {

namespace {

constexpr uint32_t kFailurePauseMs = 1500;
constexpr uint8_t kNumberWidth = 5;
// In a book of several volumes the number is the volume's and the line's, "12:  345".
constexpr uint8_t kVolumeNumberWidth = kNumberWidth + 3;
// Characters kept in view before a match that lies beyond the entry's width.
constexpr int kContextBefore = 20;

// The entry of the hit last shown by a search, so that the list opens where
// the reader is in it; else the first.
std::size_t FirstSelection(const Reader& r, const std::vector<Hit>& hits) {
  const bool book = viewer::MultiVolume(r);
  const uint32_t lastFound = book ? r.search.bookLastFound : r.search.lastFound;
  auto bookLine = [&](const Hit& h) { return viewer::BookLine(r, h.volume, h.line); };
  // Needs the hits in ascending book order. lastFound is one more than the line, with 0 for none:
  // for hits at 10, 20 and 30, a lastFound of 21 selects index 1, while 22 lands on 30, does not
  // match and gives 0.
  auto it = std::lower_bound(hits.begin(), hits.end(), lastFound - 1,
                             [&](const Hit& h, uint32_t line) { return bookLine(h) < line; });
  if (lastFound == 0 || it == hits.end() || bookLine(*it) != lastFound - 1) return 0;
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
  // Keeps the failure message up for 1.5 seconds before the status line takes the row back.
  r.m().Con().Delay(kFailurePauseMs);
  viewer::DrawStatusLine(r);
}

}  // namespace

std::vector<Hit> FindAllHits(Reader& r) {
  const SearchState& s = r.search;
  std::vector<Hit> hits;
  String255 line;
  uint32_t first = 0, last = 0;
  SearchRange(r, first, last);
  viewer::BookLines lines(r);
  for (uint32_t l = first; l <= last; ++l) {
    // l runs over the whole search range, while DecodeLine takes the volume's own line number;
    // Volume is read after At so that the two belong together.
    const uint16_t number = lines.At(l);
    // Control bytes are dropped here as in HitEntry, so a hit's position counts the same
    // characters in both.
    publication::DecodeLine(r.pub, number, line, false);
    if (uint16_t p = FindFolded(line, s.searchKey); p > 0)
      hits.push_back({number, p, lines.Volume()});
  }
  publication::ClearLineKind(r.pub);
  return hits;
}

String255 HitEntry(Reader& r, const Hit& hit) {
  String255 line;
  int hidden = 0;
  {
    // The visit lasts only for this block; line and hidden are kept outside it for the formatting
    // below.
    viewer::VolumeVisit visit(r, hit.volume);
    publication::DecodeLine(r.pub, hit.line, line, false);
    hidden = HiddenWidth(r, line);
    publication::ClearLineKind(r.pub);
  }
  const bool book = viewer::MultiVolume(r);
  const std::size_t textWidth = kHitEntryWidth - (book ? kVolumeNumberWidth : kNumberWidth) - 2;
  // substr throws on a start past the end, so a hidden width above the line's length is cut to it
  // and leaves an empty text.
  const std::string_view shown = line.view().substr(std::min<std::size_t>(hidden, line.size()));
  // Column of the match's last character in the shown text. With a textWidth of 60, position 85,
  // hidden 5 and 6 characters searched, it is 85, beyond the width; before is 59, but a shown text
  // of 100 limits from to 40, so the entry ends with the line's end.
  const int matchEnd = hit.position - hidden + static_cast<int>(r.search.searchText.size()) - 1;
  std::size_t from = 0;
  if (matchEnd > static_cast<int>(textWidth)) {
    const int before = std::max(0, hit.position - hidden - 1 - kContextBefore);
    const int latest = std::max(0, static_cast<int>(shown.size()) - static_cast<int>(textWidth));
    from = static_cast<std::size_t>(std::min(before, latest));
  }
  String255 entry;
  if (book) {
    // Volumes count from 0 inside and from 1 on screen; two digits are enough for kMaxVolumes.
    entry.Append(viewer::NumberToText(static_cast<uint16_t>(hit.volume + 1), 2));
    entry.Append(':');
  }
  entry.Append(viewer::NumberToText(hit.line, kNumberWidth));
  entry.Append("  ");
  entry.Append(shown.substr(from, textWidth));
  while (entry.size() < kHitEntryWidth) entry.Append(' ');
  return entry;
}

void HitList(Reader& r) {
  if (r.search.searchText.empty() || !viewer::CompleteBook(r)) return;
  const std::vector<Hit> hits = FindAllHits(r);
  if (hits.empty()) return NothingFound(r);
  screen::BlinkOff(r, r.screen.adapterClass);
  const menus::MenuColours colours = ListColours(r);
  // The attribute holds the foreground in its low four bits and the background in the high four:
  // 0x1F gives 15 and 1.
  const uint8_t fg = colours.normal & 0x0F, bg = colours.normal >> 4;
  screen::FillArea(r, 1, 1, 80, r.core.screenRows, fg, bg, ' ');
  menus::PagedEntries list;
  list.count = hits.size();
  list.width = kHitEntryWidth;
  list.caption = String255(" ");
  list.caption.Append(viewer::NumberToText(static_cast<uint16_t>(hits.size()), 1));
  list.caption.Append(hits.size() == 1 ? " line holds \"" : " lines hold \"");
  list.caption.Append(r.search.searchText);
  list.caption.Append("\" ");
  // Captures hits and r by reference, so the list must not be used after this function returns.
  list.entry = [&](std::size_t i) { return HitEntry(r, hits[i]); };
  std::size_t selection = FirstSelection(r, hits);
  if (menus::PickFromPages(r, list, fg, bg, colours.highlight, selection)) {
    const Hit& hit = hits[selection];
    // Comes before the decoding, because hit.line counts within its own volume.
    if (viewer::MultiVolume(r)) viewer::ShowVolume(r, hit.volume);
    String255 line;
    publication::DecodeLine(r.pub, hit.line, line, false);
    ShowHit(r, hit, line);
    publication::ClearLineKind(r.pub);
  } else {
    // Nothing was picked: the list has covered the page, so it is drawn again.
    viewer::UpdateBlock(r);
    viewer::DrawPage(r);
  }
  viewer::DrawStatusLine(r);
}

}  // namespace quire::search
