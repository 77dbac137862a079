#pragma once
// The body shared by the binder's fuzz targets: any bytes, read by one of the
// binder's source readers, either give faults or lay out into an image that
// the reader's own check accepts (the layout itself proves that every line
// decodes back).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "bind/binder.h"
#include "publication/image.h"

namespace fuzzing {

template <typename Reader>
int BindAny(const uint8_t* data, std::size_t size, const char* name, Reader read) {
  namespace bind = quire::bind;
  // Paths the source names (@ansi) are anchored in a directory that holds nothing.
  static const std::filesystem::path empty = [name] {
    auto dir = std::filesystem::temp_directory_path() / (std::string("quire-fuzz-") + name);
    std::filesystem::create_directories(dir);
    return dir;
  }();
  bind::Diagnostics diagnostics(name);
  std::string_view content(reinterpret_cast<const char*>(data), size);
  bind::PublicationSource source = read(content, empty, diagnostics);
  if (diagnostics.HasErrors()) return 0;
  auto bound = bind::LayOut(source, diagnostics);
  if (!bound) return 0;
  if (quire::publication::ValidateImage(bound->image))
    __builtin_trap();  // the binder wrote a bad image
  return 0;
}

}  // namespace fuzzing
