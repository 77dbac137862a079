#include "viewer/volumes.h"

#include <algorithm>
#include <cstring>

#include "publication/layout.h"
#include "publication/line_decoding.h"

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

}  // namespace

void InitVolumes(Reader& r) {
  VolumeState& v = r.volumes;
  // The host finds at most kMaxVolumes; the state has room for no more.
  const std::size_t count = std::min(r.m().VolumeCount(), publication::kMaxVolumes);
  v = VolumeState{};
  if (count <= 1) return;
  v.count = static_cast<uint8_t>(count);
  for (uint8_t i = 0; i < v.count; ++i) {
    const publication::PublicationRecord record = StoredRecord(r, i);
    v.lineCount[i] = record.LineCount();
    v.menuCount[i] = record.MenuCount();
    v.bookLines += v.lineCount[i];
    v.bookEntries = static_cast<uint16_t>(v.bookEntries + v.menuCount[i]);
  }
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
