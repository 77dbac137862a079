// Fuzz target: the binder's source parser and layout. Any bytes either give
// faults or lay out into an image that the reader's own check accepts (the
// layout itself proves that every line decodes back).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "bind/binder.h"
#include "bind/source_parser.h"
#include "publication/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  namespace bind = quire::bind;
  // @ansi paths are anchored in a directory that holds nothing.
  static const std::filesystem::path empty = [] {
    auto dir = std::filesystem::temp_directory_path() / "quire-source-fuzz";
    std::filesystem::create_directories(dir);
    return dir;
  }();
  bind::Diagnostics diagnostics("fuzz.qsrc");
  std::string_view content(reinterpret_cast<const char*>(data), size);
  bind::PublicationSource source = bind::ParseSource(content, empty, diagnostics);
  if (diagnostics.HasErrors()) return 0;
  auto bound = bind::LayOut(source, diagnostics);
  if (!bound) return 0;
  if (quire::publication::ValidateImage(bound->image))
    __builtin_trap();  // the binder wrote a bad image
  return 0;
}
