#pragma once
// A publication image (.qpub: the record followed by the text block) and the
// bound book executable (reader bytes, image, trailer): finding the image in
// a file's bytes and checking it before the reader trusts it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "publication/layout.h"

namespace quire::publication {

// The trailer of a bound executable: "QUIREPUB" and the image's file offset
// as an unsigned 64-bit little-endian number.
inline constexpr char kTrailerMagic[8] = {'Q', 'U', 'I', 'R', 'E', 'P', 'U', 'B'};

// What every quire reader says when it has no publication; the binder finds
// these bytes in a reader to tell it from any other program.
inline constexpr char kNoPublicationMessage[] =
    "quire: no publication: bind one with quire-bind or set QUIRE_PUBLICATION";
inline constexpr std::size_t kTrailerSize = 16;

// The image inside `file`: the file itself when it is exactly an image and has
// no trailer, the bound image when it ends in a trailer; nullopt otherwise.
// `error` receives why not, as one line.
std::optional<std::span<const uint8_t>> FindImage(std::span<const uint8_t> file,
                                                  std::string& error);

// Where FindImage finds the image in a file of `fileSize` bytes that ends in
// `tail` (its last kTrailerSize bytes, or all of a shorter file), so that the
// image can be read alone; nullopt where FindImage finds none.
std::optional<uint64_t> ImageOffset(uint64_t fileSize, std::span<const uint8_t> tail);

// Why a file of `fileSize` bytes that ends in `tail` holds no image where
// ImageOffset finds none, as FindImage says it.
std::string NoImageReason(uint64_t fileSize, std::span<const uint8_t> tail);

// True when `file` ends in a bound-executable trailer.
bool HasTrailer(std::span<const uint8_t> file);

// The first fault of a damaged image, naming the field and its value; nullopt
// for a good image.
std::optional<std::string> ValidateImage(std::span<const uint8_t> image);

}  // namespace quire::publication
