#pragma once
// A publication image (.qpub: the record followed by the text block) and the
// bound book executable (reader bytes, image, trailer; or reader bytes, the
// images of its volumes one after the other, trailer): finding the images in
// a file's bytes and checking them before the reader trusts them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "publication/layout.h"

namespace quire::publication {

// The trailer of a bound executable: "QUIREPUB" and the image's file offset
// as an unsigned 64-bit little-endian number.
inline constexpr char kTrailerMagic[8] = {'Q', 'U', 'I', 'R', 'E', 'P', 'U', 'B'};
// The trailer of a bound book of several volumes: "QUIREVOL" and the file
// offset of the first volume's image; the others follow it up to the trailer,
// so their number is the room there over the image size.
inline constexpr char kVolumesTrailerMagic[8] = {'Q', 'U', 'I', 'R', 'E', 'V', 'O', 'L'};

// What every quire reader says when it has no publication; the binder finds
// these bytes in a reader to tell it from any other program.
inline constexpr char kNoPublicationMessage[] =
    "quire: no publication: bind one with quire-bind or set QUIRE_PUBLICATION";
inline constexpr std::size_t kTrailerSize = 16;

// The image inside `file`: the file itself when it is exactly an image and has
// no trailer, the bound image when it ends in a trailer; nullopt otherwise (a
// book of several volumes among them). `error` receives why not, as one line.
std::optional<std::span<const uint8_t>> FindImage(std::span<const uint8_t> file,
                                                  std::string& error);

// Every image inside `file`, in order: the one FindImage finds, or the 2 to
// kMaxVolumes volumes of a book of several; nullopt and `error` as FindImage.
std::optional<std::vector<std::span<const uint8_t>>> FindVolumes(std::span<const uint8_t> file,
                                                                 std::string& error);

// Where FindImage finds the image in a file of `fileSize` bytes that ends in
// `tail` (its last kTrailerSize bytes, or all of a shorter file), so that the
// image can be read alone; nullopt where FindImage finds none.
std::optional<uint64_t> ImageOffset(uint64_t fileSize, std::span<const uint8_t> tail);

// Where FindVolumes finds the images: the first one's offset and their number.
struct ImagesPlace {
  uint64_t offset = 0;
  std::size_t count = 1;
};
std::optional<ImagesPlace> ImagesOffset(uint64_t fileSize, std::span<const uint8_t> tail);

// True when `file` ends in a bound-executable trailer, of one image or of volumes.
bool HasTrailer(std::span<const uint8_t> file);

// The first fault of a damaged image, naming the field and its value; nullopt
// for a good image.
std::optional<std::string> ValidateImage(std::span<const uint8_t> image);

}  // namespace quire::publication
