// Fuzz target: the binder's source parser and layout.
#include <cstddef>
#include <cstdint>

#include "bind/source_parser.h"
#include "bind_any.h"

// Passes the input to BindAny under the name fuzz.qsrc, with ParseSource and its default options
// as the step that yields a publication source.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return fuzzing::BindAny(data, size, "fuzz.qsrc",
                          [](auto content, auto& directory, auto& diagnostics) {
                            return quire::bind::ParseSource(content, directory, diagnostics);
                          });
}
