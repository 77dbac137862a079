#pragma once
// Markdown sources (docs/markdown.md): CommonMark with tables, read by the
// cmark-gfm library and laid out as the text lines of a publication for an
// 80-column screen. Settings come from a front matter block of the source
// format's directive names; the sections from the document's own headings.
#include <filesystem>
#include <string_view>

#include "bind/source.h"
#include "bind/source_parser.h"

namespace quire::bind {

// Reads a whole Markdown source, the file `path`: its directory anchors the
// paths it names, its name is the book's title when nothing else names it.
// Faults and warnings go to `diagnostics`; the result is complete only when
// no fault was reported.
PublicationSource ImportMarkdown(std::string_view content, const std::filesystem::path& path,
                                 Diagnostics& diagnostics, const ParseOptions& options = {});

}  // namespace quire::bind
