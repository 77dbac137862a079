/*
 * Saves the reading position as a few lines of text and restores it only if every check passes.
 * NoteBook hashes the book into the identity that names the state file; TakeUpRememberedPlace
 * reads that file, moves the reader there and registers KeepPlace to write the position at exit.
 * NoteBook has to run first, since the file name comes from its hash. Reading and writing share
 * the Inside checks, so a place that would be refused on reading is not written either. One-volume
 * and several-volume books use separate text forms, chosen by MultiVolume.
 */
#include "viewer/remembered_place.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/reader.h"
#include "publication/layout.h"
#include "viewer/volumes.h"

namespace quire::viewer {

namespace {

// Handed to %s through data(), so it has to stay a view of a whole null-terminated literal.
constexpr std::string_view kFirstLine = "quire place 1";
// A book of several volumes: a place of another form, which a reader of one
// image never takes for its own.
constexpr std::string_view kBookFirstLine = "quire place 2";
constexpr uint8_t kMaxLeftColumn = 193;  // ShiftRight's furthest

bool Inside(const Place& p, uint16_t lineCount, uint16_t bookmarkLines) {
  return p.topLine >= 1 && p.topLine <= (lineCount == 0 ? 1 : lineCount) &&
         p.leftColumn <= kMaxLeftColumn && p.bookmark.line <= bookmarkLines &&
         p.bookmark.column <= kMaxLeftColumn;
}

bool Inside(const Place& p, uint16_t lineCount) {
  return Inside(p, lineCount, lineCount);
}

// Both volume numbers are tested before they index `lineCounts`; the order of the && terms
// matters. The bookmark is measured against its own volume, which may be longer or shorter than
// the one shown.
bool Inside(const Place& p, std::span<const uint16_t> lineCounts) {
  return p.volume < lineCounts.size() && p.bookmark.volume < lineCounts.size() &&
         Inside(p, lineCounts[p.volume], lineCounts[p.bookmark.volume]);
}

// Takes "key" followed by the given decimal or hex numbers and the line end
// off the front of `text`; false when the text does not read so.
template <typename... Numbers>
bool TakeLine(std::string_view& text, std::string_view key, int base, Numbers&... numbers) {
  if (text.substr(0, key.size()) != key) return false;
  text.remove_prefix(key.size());
  bool ok = true;
  // The fold below calls this from left to right, and after one failure `ok` turns the remaining
  // calls into no-ops. For "bookmark 120 8" it takes " 120", then " 8", leaving the line end.
  [[maybe_unused]] auto takeNumber = [&](auto& value) {
    if (!ok || text.empty() || text.front() != ' ') {
      ok = false;
      return;
    }
    text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, value, base);
    // No sign, no leading blanks, no number cut to fit.
    ok = error == std::errc{} && next != text.data();
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
  };
  (takeNumber(numbers), ...);
  if (!ok || text.empty() || text.front() != '\n') return false;
  text.remove_prefix(1);
  return true;
}

Place CurrentPlace(const Reader& r) {
  return {r.nav.topLine, r.nav.leftColumn, r.nav.bookmark, r.volumes.shown};
}

std::span<const uint16_t> LineCounts(const Reader& r) {
  return {r.volumes.lineCount, r.volumes.count};
}

}  // namespace

// Unsigned overflow in the multiplication is part of the hash. An empty image returns `hash`
// unchanged, and chained calls give the same value as one call over the joined bytes.
uint64_t BookIdentity(std::span<const uint8_t> image, uint64_t hash) {
  for (uint8_t byte : image) {
    hash ^= byte;
    hash *= 0x100000001b3u;
  }
  return hash;
}

// Leading zeros keep the name at a fixed length: identity 0xab gives "00000000000000ab.place".
std::string PlaceFileName(uint64_t identity) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.place", static_cast<unsigned long long>(identity));
  return name;
}

std::string PlaceText(uint64_t identity, const Place& place) {
  char text[160];
  std::snprintf(text, sizeof text, "%s\nbook %016llx\ntop %u\ncolumn %u\nbookmark %u %u\n",
                kFirstLine.data(), static_cast<unsigned long long>(identity),
                unsigned{place.topLine}, unsigned{place.leftColumn}, unsigned{place.bookmark.line},
                unsigned{place.bookmark.column});
  return text;
}

std::string BookPlaceText(uint64_t identity, const Place& place) {
  char text[200];
  std::snprintf(
      text, sizeof text, "%s\nbook %016llx\nvolume %u\ntop %u\ncolumn %u\nbookmark %u %u %u\n",
      kBookFirstLine.data(), static_cast<unsigned long long>(identity), unsigned{place.volume},
      unsigned{place.topLine}, unsigned{place.leftColumn}, unsigned{place.bookmark.volume},
      unsigned{place.bookmark.line}, unsigned{place.bookmark.column});
  return text;
}

std::optional<Place> ParsePlace(std::string_view text, uint64_t identity, uint16_t lineCount) {
  uint64_t book = 0;
  unsigned top = 0, column = 0, markLine = 0, markColumn = 0;
  if (!TakeLine(text, kFirstLine, 10) || !TakeLine(text, "book", 16, book) ||
      !TakeLine(text, "top", 10, top) || !TakeLine(text, "column", 10, column) ||
      !TakeLine(text, "bookmark", 10, markLine, markColumn) || !text.empty())
    return std::nullopt;
  // The ranges are tested before the casts below, which would otherwise wrap: column 256 would
  // become 0 and then pass Inside.
  if (book != identity || top > 0xFFFF || column > 0xFF || markLine > 0xFFFF || markColumn > 0xFF)
    return std::nullopt;
  Place place{static_cast<uint16_t>(top), static_cast<uint8_t>(column),
              Bookmark{static_cast<uint16_t>(markLine), static_cast<uint8_t>(markColumn)}};
  if (!Inside(place, lineCount)) return std::nullopt;
  return place;
}

std::optional<Place> ParseBookPlace(std::string_view text, uint64_t identity,
                                    std::span<const uint16_t> lineCounts) {
  uint64_t book = 0;
  unsigned volume = 0, top = 0, column = 0, markVolume = 0, markLine = 0, markColumn = 0;
  if (!TakeLine(text, kBookFirstLine, 10) || !TakeLine(text, "book", 16, book) ||
      !TakeLine(text, "volume", 10, volume) || !TakeLine(text, "top", 10, top) ||
      !TakeLine(text, "column", 10, column) ||
      !TakeLine(text, "bookmark", 10, markVolume, markLine, markColumn) || !text.empty())
    return std::nullopt;
  if (book != identity || volume > 0xFF || top > 0xFFFF || column > 0xFF || markVolume > 0xFF ||
      markLine > 0xFFFF || markColumn > 0xFF)
    return std::nullopt;
  Place place{static_cast<uint16_t>(top), static_cast<uint8_t>(column),
              Bookmark{static_cast<uint16_t>(markLine), static_cast<uint8_t>(markColumn),
                       static_cast<uint8_t>(markVolume)},
              static_cast<uint8_t>(volume)};
  // Volumes count from 0, so in a book of two, volume 2 is refused here.
  if (!Inside(place, lineCounts)) return std::nullopt;
  return place;
}

void NoteBook(Reader& r, std::span<const uint8_t> image) {
  // Hashing the image costs a little time; only a user who asked for it pays.
  if (!r.m().Opts().rememberPlace) return;
  // With several volumes `image` is ignored and the hash runs through the volumes in order, so
  // swapping two different ones gives another identity.
  const std::size_t volumes = r.m().VolumeCount();
  if (volumes > 1) {
    uint64_t hash = kIdentityStart;
    for (std::size_t v = 0; v < volumes; ++v) hash = BookIdentity(r.m().Volume(v), hash);
    r.place.bookIdentity = hash;
    return;
  }
  // Bytes past kImageSize don't count towards the identity; the minimum also keeps first() within
  // a shorter image.
  r.place.bookIdentity = BookIdentity(image.first(std::min(image.size(), publication::kImageSize)));
}

// The `keeping` test makes a second call harmless: the exit procedure is registered once, and the
// position isn't reset to the stored one.
void TakeUpRememberedPlace(Reader& r) {
  if (!r.m().Opts().rememberPlace || r.place.keeping) return;
  // A book being bound is known by all its volumes: it is bound to its end first.
  if (r.volumes.binding) {
    // If the book can't be completed, nothing is restored and `keeping` stays false, so no place
    // is written at exit.
    if (!CompleteBook(r)) return;
    NoteBook(r, r.m().Volume(0));
  }
  const std::string name = PlaceFileName(r.place.bookIdentity);
  if (std::optional<std::string> text = r.m().ReadStateFile(name)) {
    const bool book = MultiVolume(r);
    std::optional<Place> place = book ? ParseBookPlace(*text, r.place.bookIdentity, LineCounts(r))
                                      : ParsePlace(*text, r.place.bookIdentity, r.core.lineCount);
    if (place) {
      // The stored top line counts within this volume, so the volume is switched first and the
      // assignments below have the last word on the position.
      if (book) ShowVolume(r, place->volume);
      r.nav.topLine = place->topLine;
      r.nav.leftColumn = place->leftColumn;
      r.nav.bookmark = place->bookmark;
    }
  }
  // Set even when no file was found or its text was refused, so that a first reading is also
  // saved.
  r.place.keeping = true;
  // The exit procedure holds this pointer, so the Reader has to live until it has run.
  Reader* reader = &r;
  r.m().AddExitProcedure([reader] { KeepPlace(*reader); });
}

void KeepPlace(Reader& r) {
  if (!r.place.keeping) return;
  // A place the reader could not have reached (its memory overwritten on a
  // fatal end) would only be refused at the next start: it is not written.
  const Place place = CurrentPlace(r);
  const uint64_t id = r.place.bookIdentity;
  if (MultiVolume(r)) {
    if (!Inside(place, LineCounts(r))) return;
    r.m().WriteStateFile(PlaceFileName(id), BookPlaceText(id, place));
    return;
  }
  if (!Inside(place, r.core.lineCount)) return;
  r.m().WriteStateFile(PlaceFileName(id), PlaceText(id, place));
}

}  // namespace quire::viewer
