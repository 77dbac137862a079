#include "viewer/volumes.h"

#include <algorithm>
#include <cstring>

#include "publication/layout.h"
#include "publication/line_decoding.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "viewer/page_rendering.h"
#include "viewer/status_line.h"

namespace quire::viewer {

namespace {

// The image of volume `v` in the reader's copy, and the copy's own changes with it.
void LoadVolume(Reader& r, uint8_t v) {
  if (r.volumes.loaded == v) return;
  publication::PublicationRecord& record = r.pub.record;
  const uint8_t scheme = record.DefaultScheme(), style = record.MenuStyle();
  std::memcpy(r.m().MemoryAt(kPublicationAt), r.m().Volume(v).data(), publication::kImageSize);
  record.SetDefaultScheme(scheme);
  record.SetMenuStyle(style);
  r.menu.captionWidth = record.PadMenuEntries();
  r.core.lineCount = record.LineCount();
  publication::ClearLineKind(r.pub);
  r.volumes.loaded = v;
}

// What volumes [from, to) hold, their lines added to the book's.
void CountVolumes(Reader& r, uint8_t from, uint8_t to) {
  VolumeState& v = r.volumes;
  for (uint8_t i = from; i < to; ++i) {
    const publication::PublicationRecord record = StoredRecord(r, i);
    v.lineCount[i] = record.LineCount();
    v.menuCount[i] = record.MenuCount();
    v.bookLines += v.lineCount[i];
  }
  v.count = to;
}

// The host finds at most kMaxVolumes; the state has room for no more.
uint8_t VolumesThere(const Reader& r) {
  return static_cast<uint8_t>(std::min(r.m().VolumeCount(), publication::kMaxVolumes));
}

// The section-menu entries of every volume; while the book is being bound,
// those the whole book will have.
void CountEntries(Reader& r) {
  VolumeState& v = r.volumes;
  v.bookEntries = 0;
  for (uint8_t i = 0; i < v.count; ++i)
    v.bookEntries = static_cast<uint16_t>(v.bookEntries + v.menuCount[i]);
  if (v.binding) v.bookEntries = static_cast<uint16_t>(r.m().SuppliedMenuEntries());
}

constexpr uint8_t kEsc = 27;

// A note about the binding, the whole status row in the prompt colours.
void StatusRowNote(Reader& r, String255 note) {
  while (note.size() < 80) note.Append(' ');
  screen::WriteAt(r, 1, r.core.screenRows, r.colours.promptAttr, note);
}

// `loaded` when the reader's copy is to be made again.
constexpr uint8_t kNoVolume = 0xFF;

}  // namespace

void InitVolumes(Reader& r) {
  VolumeState& v = r.volumes;
  const uint8_t count = VolumesThere(r);
  v = VolumeState{};
  v.binding = r.m().BindingVolumes();
  // A book bound to its end before the start says at once if it is cut short.
  v.notePending = !v.binding && !r.m().CutNote().empty();
  if (count <= 1 && !v.binding) return;
  CountVolumes(r, 0, count);
  CountEntries(r);
}

VolumeNews TakeUpVolumes(Reader& r) {
  VolumeState& v = r.volumes;
  VolumeNews news;
  if (!v.binding) return news;
  // The last volume taken up may have been open, and have grown since.
  if (v.count > 0) {
    const uint8_t last = static_cast<uint8_t>(v.count - 1);
    const uint16_t lines = StoredRecord(r, last).LineCount();
    if (lines != v.lineCount[last]) {
      v.bookLines = v.bookLines - v.lineCount[last] + lines;
      v.lineCount[last] = lines;
      news.shownGrew = last == v.shown;
      if (v.loaded == last) {
        v.loaded = kNoVolume;
        LoadVolume(r, last);
      }
    }
  }
  CountVolumes(r, v.count, VolumesThere(r));
  v.binding = r.m().BindingVolumes();
  CountEntries(r);
  if (v.binding) return news;
  v.notePending = !r.m().CutNote().empty();
  news.complete = true;
  return news;
}

void ShowBindingNews(Reader& r) {
  const uint16_t before = r.core.lineCount;
  const VolumeNews news = TakeUpVolumes(r);
  // Lines that came into an open volume show in the rows after its end.
  const bool roomBelow = r.nav.topLine + r.core.screenRows - 3 > before;
  if (news.shownGrew && roomBelow) DrawPage(r);
  if (news.complete) {
    DrawStatusLine(r);
  } else if (news.shownGrew) {
    ShowPosition(r);
  }
  if (!r.volumes.notePending) return;
  r.volumes.notePending = false;
  r.volumes.noteShown = true;
  String255 note("  The text is cut: ");
  note.Append(r.m().CutNote());
  note.Append('.');
  StatusRowNote(r, note);
}

namespace {

// Binds on while `wanted` does not hold and there is more to bind; false
// when an Esc or Ctrl-Break gave the wait up. Keys typed while the binding
// gets on wait for the command (an Esc at their head gives up); once it
// waits for its input, which the status row says, they are taken as the
// long commands take them: only Esc does anything.
template <typename Wanted>
bool BindUntil(Reader& r, Wanted wanted) {
  VolumeState& v = r.volumes;
  if (!v.binding || wanted()) return true;
  bool waiting = false;
  pc::Machine& m = r.m();
  while (v.binding && !wanted()) {
    const bool gotOn = m.BindVolumes(0);
    if (!gotOn && !waiting) {
      StatusRowNote(r, String255("  Reading the rest of the text.  Esc stops."));
      waiting = true;
    }
    // The wait ends with a key or with input.
    if (!gotOn && !m.Con().KeyBuffered()) m.Idle();
    TakeUpVolumes(r);
    if (!m.Con().KeyPressed()) continue;
    const std::optional<uint16_t> next = m.NextKeystroke();
    const bool esc = next && (*next & 0xFF) == kEsc;
    bool stop = m.BreakWaiting();
    if (!stop && (esc || waiting)) stop = screen::ReadKeyCode(r) == kEsc && !r.keys.extendedKey;
    if (stop) {
      DrawStatusLine(r);
      return false;
    }
  }
  // The frame rows of the book as it is now: its volume count once complete.
  DrawStatusLine(r);
  return true;
}

}  // namespace

bool BindVolumesTo(Reader& r, uint8_t wanted) {
  VolumeState& v = r.volumes;
  if (!BindUntil(r, [&] { return wanted != kWholeBook && v.count > wanted; })) return false;
  return wanted == kWholeBook || v.count > wanted;
}

bool BindPastLine(Reader& r, uint16_t line) {
  VolumeState& v = r.volumes;
  const uint8_t shown = v.shown;
  auto more = [&] { return VolumeLines(r, shown) > line || v.count > shown + 1; };
  return BindUntil(r, more) && more();
}

void ShowVolume(Reader& r, uint8_t v) {
  LoadVolume(r, v);
  r.volumes.shown = v;
}

VolumeVisit::VolumeVisit(Reader& r, uint8_t v) : r_(r) {
  LoadVolume(r_, v);
}

VolumeVisit::~VolumeVisit() {
  LoadVolume(r_, r_.volumes.shown);
}

void VolumeVisit::Move(uint8_t v) {
  LoadVolume(r_, v);
}

BookLines::BookLines(Reader& r) : r_(r), visit_(r, r.volumes.shown), volume_(r.volumes.shown) {
  before_ = LinesBefore(r_, volume_);
}

uint16_t BookLines::At(uint32_t bookLine) {
  if (!MultiVolume(r_)) return static_cast<uint16_t>(bookLine);
  if (bookLine <= before_ || bookLine > before_ + r_.volumes.lineCount[volume_]) {
    uint16_t line = 0;
    VolumeOfBookLine(r_, bookLine, volume_, line);
    before_ = bookLine - line;
    visit_.Move(volume_);
  }
  return static_cast<uint16_t>(bookLine - before_);
}

publication::PublicationRecord StoredRecord(const Reader& r, uint8_t v) {
  // The view only reads; the cast serves its one constructor.
  return publication::PublicationRecord(const_cast<uint8_t*>(r.m().Volume(v).data()));
}

uint16_t VolumeLines(const Reader& r, uint8_t v) {
  return MultiVolume(r) ? r.volumes.lineCount[v] : r.core.lineCount;
}

uint32_t LinesBefore(const Reader& r, uint8_t v) {
  uint32_t lines = 0;
  for (uint8_t i = 0; i < v && i < r.volumes.count; ++i) lines += r.volumes.lineCount[i];
  return lines;
}

uint32_t BookLine(const Reader& r, uint8_t v, uint16_t line) {
  return LinesBefore(r, v) + line;
}

void VolumeOfBookLine(const Reader& r, uint32_t bookLine, uint8_t& v, uint16_t& line) {
  v = 0;
  while (v + 1 < r.volumes.count && bookLine > r.volumes.lineCount[v]) {
    bookLine -= r.volumes.lineCount[v];
    ++v;
  }
  line = static_cast<uint16_t>(bookLine);
}

uint16_t MenuEntries(const Reader& r) {
  return MultiVolume(r) ? r.volumes.bookEntries : r.record().MenuCount();
}

String80 VolumeLabel(const Reader& r) {
  String80 label(" ");
  label.Append(std::to_string(r.volumes.shown + 1));
  label.Append('/');
  label.Append(std::to_string(r.volumes.count));
  return label;
}

}  // namespace quire::viewer
