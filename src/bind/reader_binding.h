#pragma once
// What the reader binds in memory to show it: a source file named instead of
// a book, or a text on standard input. The first volume is bound at once;
// the rest is left to the reader's idle points (BindingSupply).
#include <filesystem>
#include <memory>

#include "bind/binder.h"
#include "bind/volume_supply.h"

namespace quire::bind {

struct ReaderSource {
  std::filesystem::path path;  // the source file; empty for standard input
  int fd = -1;                 // standard input, moved aside (closed with the binding)
  SourceFormat format = SourceFormat::kByExtension;  // standard input: plain text unless chosen
  ParseOptions options;
};

// How standard input is named: in messages, and as the title of a text
// whose first line does not name it.
inline constexpr const char* kStandardInputTitle = "standard input";

// The binding of `source`, bound until there is a volume to show (BindFirst):
// of plain text, its first lines before the first volume is full. Its
// faults are in Messages(); Binding().Failed() then.
std::unique_ptr<BindingSupply> BindForReader(const ReaderSource& source);

}  // namespace quire::bind
