// Fuzz target: Markdown of the shapes that small mutations of a book never
// reach: deep nesting, long table rows, big tables, many brackets in one
// paragraph. The input is a recipe: pieces of text, each with how many times
// it is repeated, so that a few bytes stand for a source of half a megabyte
// and a flipped byte changes its depth or its width.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bind/markdown_import.h"
#include "bind_any.h"

namespace {

// The most that one recipe expands to: past what any book could hold, within
// what one run of the loop can bind in a few hundred milliseconds.
constexpr std::size_t kMaxSource = 300 * 1024;

// Each group: a count (two bytes, little-endian), a length byte, and that
// many bytes of piece; the piece is written count times (at least once).
std::string Expand(const uint8_t* data, std::size_t size) {
  std::string source;
  std::size_t at = 0;
  while (at + 3 <= size && source.size() < kMaxSource) {
    std::size_t count = std::size_t{data[at]} | std::size_t{data[at + 1]} << 8;
    std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
    std::string piece(reinterpret_cast<const char*>(data + at + 3), length);
    at += 3 + length;
    if (piece.empty()) continue;
    for (std::size_t i = 0; i <= count && source.size() < kMaxSource; ++i) source += piece;
  }
  return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string source = Expand(data, size);
  return fuzzing::BindAny(reinterpret_cast<const uint8_t*>(source.data()), source.size(),
                          "fuzz-shapes.md", [](auto content, auto& directory, auto& diagnostics) {
                            return quire::bind::ImportMarkdown(content, directory, diagnostics);
                          });
}
