#pragma once
// A book of several volumes: each volume a whole publication image, kept with
// the machine; the one the reader shows is copied into the reader's own image,
// with the changes the reader makes to its copy of the record (the scheme
// counter, the menu style, the padded captions) carried over. Lines are also
// counted through the whole book ("book lines", from 1), so that a position,
// a range or a percentage can span volumes. Every operation here leaves a
// book of one image as it is.
#include <cstdint>

#include "base/fixed_string.h"
#include "core/reader.h"
#include "publication/publication_record.h"

namespace quire::viewer {

// A book still being bound counts as one of several volumes from the start:
// its text goes on past the volume there is.
inline bool MultiVolume(const Reader& r) {
  return r.volumes.count > 1 || r.volumes.binding;
}

// At start-up, with the first volume in place: what each volume holds.
void InitVolumes(Reader& r);

// A book still being bound: the volumes bound since the last look are taken
// up (their lines counted into the book's), and the last one again where it
// was open and has grown (the reader's copy of it made again).
struct VolumeNews {
  bool complete = false;   // the book has come to its end
  bool shownGrew = false;  // the volume shown has more lines
};
VolumeNews TakeUpVolumes(Reader& r);
// What the reader shows of the binding while it waits for a key: the frame
// rows again once the book is complete (the volume count and the
// percentage), and the note of a book cut short of its text.
void ShowBindingNews(Reader& r);
// Binds the book until volume `v` (from 0) is there, or to its end (the
// default); a command that needs it waits so, as the book will be once
// complete. Keys are looked at meanwhile: an Esc gives the wait up. False
// when the volume is not there (given up, or the book has no such volume).
inline constexpr uint8_t kWholeBook = 0xFF;
bool BindVolumesTo(Reader& r, uint8_t v = kWholeBook);
inline bool CompleteBook(Reader& r) {
  return BindVolumesTo(r, kWholeBook);
}
// Binds until the book has lines after line `line` of the shown volume: the
// volume, still open, grows past it, or the next volume comes. False when
// it has none (the end of the book, or an Esc).
bool BindPastLine(Reader& r, uint16_t line);
// The text window moves to volume `v` (from 0): its image is put in place.
// The caller sets TopLine and draws.
void ShowVolume(Reader& r, uint8_t v);

// Volume `v` in place for a look at its lines (a search, an output); the
// shown volume comes back when the visit ends, on every way out.
class VolumeVisit {
 public:
  VolumeVisit(Reader& r, uint8_t v);
  ~VolumeVisit();
  VolumeVisit(const VolumeVisit&) = delete;
  VolumeVisit& operator=(const VolumeVisit&) = delete;
  // Puts volume `v` in place instead.
  void Move(uint8_t v);

 private:
  Reader& r_;
};

// Book lines walked in order (or in any order), each line's volume put in
// place; for a book of one the book line is the line itself and nothing
// moves. The shown volume comes back at the end.
class BookLines {
 public:
  explicit BookLines(Reader& r);
  // Book line `bookLine` as a line of its volume, which is now in place.
  uint16_t At(uint32_t bookLine);
  uint8_t Volume() const { return volume_; }

 private:
  Reader& r_;
  VolumeVisit visit_;
  uint8_t volume_ = 0;
  uint32_t before_ = 0;  // book lines before volume_
};

// The record of volume `v` as the book holds it, for reading only.
publication::PublicationRecord StoredRecord(const Reader& r, uint8_t v);

// Lines of volume `v`, and of every volume before it.
uint16_t VolumeLines(const Reader& r, uint8_t v);
uint32_t LinesBefore(const Reader& r, uint8_t v);
// Line `line` of volume `v` counted through the whole book, and back.
uint32_t BookLine(const Reader& r, uint8_t v, uint16_t line);
void VolumeOfBookLine(const Reader& r, uint32_t bookLine, uint8_t& v, uint16_t& line);

// The section-menu entries that decide whether there is a menu: the
// record's, or those of every volume.
uint16_t MenuEntries(const Reader& r);

// " 2/3": the shown volume and the count, as the title row names them.
String80 VolumeLabel(const Reader& r);

}  // namespace quire::viewer
