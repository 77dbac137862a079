#pragma once
// Plain text (a .txt file, or what a program wrote) as a publication: its
// lines kept as written, tabs expanded to the next multiple of eight, and
// the ANSI colours (SGR) and overstrike (c BS c bold, _ BS c underlined, as
// manual pages are written) turned into the formatting bytes of text lines.
#include <cstdint>
#include <memory>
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
// The same a line at a time, for a text that comes in pieces (a pipe): the
// lines go to Source().lines as they are read, to be taken from there.
class TextReader {
 public:
  // `titleFromText`: a text without a name of its own (standard input) takes
  // the title from its first line when that is a manual page's header.
  TextReader(std::string_view name, Diagnostics& diagnostics, const ParseOptions& options = {},
             bool titleFromText = false);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // How the bytes are read, decided on `sample`: the whole text, or as much
  // of its beginning as there is.
  void Detect(std::span<const uint8_t> sample);
  // The next line, without its line end.
  void Line(std::span<const uint8_t> bytes);
  PublicationSource& Source() { return source_; }

 private:
  struct State;
  PublicationSource source_;
  std::unique_ptr<State> state_;
};

PublicationSource ImportText(std::span<const uint8_t> bytes, std::string_view name,
                             Diagnostics& diagnostics, const ParseOptions& options = {});

}  // namespace quire::bind
