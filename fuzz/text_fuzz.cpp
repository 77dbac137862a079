// Fuzz target: the binder's plain-text import (encodings, ANSI sequences,
// overstrike, transliteration) and layout.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bind/text_import.h"
#include "bind_any.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return fuzzing::BindAny(data, size, "fuzz.txt", [](auto content, auto&, auto& diagnostics) {
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    return quire::bind::ImportText(bytes, "fuzz.txt", diagnostics);
  });
}
