#pragma once
// Plain text (a .txt file, or what a program wrote) as a publication: its
// lines kept as written, tabs expanded to the next multiple of eight, and
// the ANSI colours (SGR) and overstrike (c BS c bold, _ BS c underlined, as
// manual pages are written) turned into the formatting bytes of text lines.
#include <cstdint>
#include <span>
#include <string_view>

#include "bind/source.h"
#include "bind/source_parser.h"

namespace quire::bind {

// Reads a whole text: UTF-8, or Latin-1 (Windows-1252 when it has that
// code page's quotes and dashes) when it is not, which a warning says.
// `name` names the text (a file's name, or a stream's) and gives the title.
// Characters without a code page 437 form are transliterated unless
// `options` say "strict".
PublicationSource ImportText(std::span<const uint8_t> bytes, std::string_view name,
                             Diagnostics& diagnostics, const ParseOptions& options = {});

}  // namespace quire::bind
