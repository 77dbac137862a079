#pragma once
// The publication source format (docs/source-format.md): UTF-8 text with
// "@" directives for the record's settings, sections, drawings and the
// publisher's menu screen, and "{...}" markup inside text lines.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>

#include "bind/source.h"

namespace quire::bind {

struct ParseOptions {
  // Typographic characters without a code page 437 form (curly quotes,
  // dashes, ...) become their plain forms instead of faults, as with
  // "@typography ascii".
  bool asciiTypography = false;
  // A title longer than the record holds is cut, with a warning, instead of
  // being a fault (Markdown, whose front matter often serves other tools).
  bool cutLongTitle = false;
  // Markdown: the heading levels that start sections, over the front matter
  // and the levels the document's headings suggest.
  std::optional<int> sectionLevels = std::nullopt;
  // Markdown: when the book is bound, in UTC, for its info screen; unset, it
  // is SOURCE_DATE_EPOCH when that is set, else now.
  std::optional<std::time_t> boundAt = std::nullopt;
};

// Reads a whole source. Faults go to `diagnostics`; the result is complete
// only when none were reported. `baseDirectory` anchors the paths of @ansi.
PublicationSource ParseSource(std::string_view content, const std::filesystem::path& baseDirectory,
                              Diagnostics& diagnostics, ParseOptions options = {});

// Reports the malformed UTF-8 of a whole source at its places: the first
// few, then how many more, and once whether the file looks like Latin-1 or
// Windows-1252 with the command that converts it. True when there was none.
bool CheckUtf8(std::string_view content, Diagnostics& diagnostics);

}  // namespace quire::bind
