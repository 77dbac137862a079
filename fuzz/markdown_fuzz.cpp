// Fuzz target: the binder's Markdown import and layout.
#include <cstddef>
#include <cstdint>

#include "bind/markdown_import.h"
#include "bind_any.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return fuzzing::BindAny(
      data, size, "fuzz.md", [](auto content, auto& directory, auto& diagnostics) {
        return quire::bind::ImportMarkdown(content, directory / "fuzz.md", diagnostics);
      });
}
