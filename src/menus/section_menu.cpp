#include "menus/section_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/reader.h"
#include "menus/paged_list.h"
#include "menus/selection_list.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/block_marking.h"
#include "viewer/page_rendering.h"
#include "viewer/status_line.h"
#include "viewer/volumes.h"

namespace quire::menus {

namespace {

constexpr uint8_t kCancelled = 27;
constexpr uint8_t kLastStyle = 50;
constexpr MenuColours kMonochrome{0x0F, 0x70};

// By the menu style's units digit, 0 read as 10; digit 1 takes the
// publication's own attributes.
constexpr MenuColours kDigitColours[] = {
    {0x07, 0x30},  // 2: light grey on black, black on cyan
    {0x07, 0x40},  // 3: light grey on black, black on red
    {0x4F, 0x30},  // 4: white on red, black on cyan
    {0x2F, 0x02},  // 5: white on green, green on black
    {0x02, 0x70},  // 6: green on black, black on light grey
    {0x02, 0x20},  // 7: green on black, black on green
    {0x6F, 0xE0},  // 8: white on brown, black on yellow
    {0x9F, 0x0F},  // 9: white on light blue, white on black
    {0x9F, 0xF0},  // 10: white on light blue, black on white
};

// A menu entry of a book of several volumes: its volume and its number there.
struct BookEntry {
  uint8_t volume;
  uint8_t entry;  // from 1
};

FixedString<publication::kCaptionCapacity> StoredCaption(const Reader& r, const BookEntry& e) {
  auto caption = viewer::StoredRecord(r, e.volume).MenuEntry(e.entry);
  std::size_t n = caption.size();
  while (n > 0 && caption[n - 1] == ' ') --n;
  caption.Resize(n);
  return caption;
}

// The section menu of a book of several volumes: the captions of every
// volume, each after its volume's number, in one column paged as the hit
// list pages; an entry chosen shows its volume from the section's first line.
void BookSectionMenu(Reader& r, const MenuColours& colours) {
  std::vector<BookEntry> entries;
  std::size_t width = 0;
  for (uint8_t v = 0; v < r.volumes.count; ++v) {
    for (uint8_t i = 1; i <= r.volumes.menuCount[v]; ++i) {
      entries.push_back({v, i});
      width = std::max(width, StoredCaption(r, entries.back()).size());
    }
  }
  const String80 count = String80(std::to_string(r.volumes.count));
  PagedEntries list;
  list.count = entries.size();
  list.width = static_cast<uint8_t>(2 * count.size() + 3 + width);
  list.caption = String255(" ");
  list.caption.Append(std::to_string(entries.size()));
  list.caption.Append(" sections in ");
  list.caption.Append(count);
  list.caption.Append(" volumes ");
  list.entry = [&](std::size_t k) {
    String255 e = viewer::NumberToText(static_cast<uint16_t>(entries[k].volume + 1),
                                       static_cast<uint8_t>(count.size()));
    e.Append('/');
    e.Append(count);
    e.Append("  ");
    e.Append(StoredCaption(r, entries[k]));
    while (e.size() < list.width) e.Append(' ');
    return e;
  };
  std::size_t selection = std::min<std::size_t>(r.volumes.menuEntry, entries.size() - 1);
  const uint8_t fg = colours.normal & 0x0F, bg = colours.normal >> 4;
  bool accepted = PickFromPages(r, list, fg, bg, colours.highlight, selection);
  r.volumes.menuEntry = static_cast<uint16_t>(selection);
  if (accepted) {
    viewer::ShowVolume(r, entries[selection].volume);
    r.nav.topLine = r.record().SectionTable(entries[selection].entry);
  }
}

}  // namespace

uint8_t LongestCaption(Reader& r) {
  return r.pub.record.TrimMenuEntries();
}

void PadCaptions(Reader& r) {
  r.menu.captionWidth = r.pub.record.PadMenuEntries();
}

MenuColours ChooseMenuColours(Reader& r) {
  if (!screen::IsColour(r)) return kMonochrome;
  publication::PublicationRecord& record = r.pub.record;
  if (record.MenuStyle() > kLastStyle) record.SetMenuStyle(1);
  int digit = record.MenuStyle() % 10;
  if (digit == 0) digit = 10;
  if (digit == 1) return {record.MenuNormalAttr(), record.MenuHighlightAttr()};
  return kDigitColours[digit - 2];
}

void SectionMenu(Reader& r) {
  // The menu lists the sections of every volume: a book being bound is bound to its end first.
  if (!viewer::CompleteBook(r)) return;
  screen::BlinkOff(r, r.screen.adapterClass);
  const MenuColours colours = ChooseMenuColours(r);
  const uint8_t fg = colours.normal & 0x0F, bg = colours.normal >> 4;
  screen::FillArea(r, 1, 1, 80, r.core.screenRows, fg, bg, ' ');
  if (viewer::MultiVolume(r)) {
    BookSectionMenu(r, colours);
  } else {
    SelectFromList(r, fg, bg, colours.highlight);
    if (r.core.lastPromptKey != kCancelled) {
      r.nav.topLine = r.record().SectionTable(r.menu.menuSelection);
    }
  }
  viewer::DrawStatusLine(r);
  viewer::UpdateBlock(r);
  viewer::DrawPage(r);
}

}  // namespace quire::menus
