#pragma once
// A readable listing of an image: every field of the record and every line,
// decoded by the reader's own decoder, formatting shown as source markup.
#include <cstdint>
#include <span>
#include <string>

namespace quire::bind {

// `image` is exactly an image (as FindImage gives it). A damaged image is
// listed all the same, after a line naming its first fault.
std::string DumpImage(std::span<const uint8_t> image);

}  // namespace quire::bind
