#pragma once
// The plain reader's command line: `quire [--section-levels N] [BOOK]
// [SCHEME]`, `--help`, `--version`. A bound book keeps the one parameter it always had, the
// colour-scheme number, and so does the plain reader while QUIRE_PUBLICATION
// names its book; both answer `--help` and `--version` as well, which no
// scheme reads as.
#include <optional>
#include <string>
#include <vector>

namespace quire::start {

enum class StartAction { Read, Help, Version };

struct ReaderArguments {
  StartAction action = StartAction::Read;
  std::optional<std::string> book;  // the BOOK argument, when there is one
  std::vector<std::string> params;  // what the reader takes as its command line
  // "--section-levels N" before a Markdown source that is bound in memory:
  // N as given, for the binder to check.
  std::optional<std::string> sectionLevels;
  // "--from FORMAT" before a source, or before "-" or no BOOK for a text on
  // standard input: the format as given, for the binder to check.
  std::optional<std::string> from;
};

// The BOOK argument that names standard input.
inline constexpr const char* kStandardInputName = "-";

// `plainReader`: no publication is bound into the executable;
// `publicationNamed`: QUIRE_PUBLICATION names one. Only a plain reader with
// no named publication takes a BOOK: its first argument, unless the colour
// scheme's number conversion reads that argument as a number (or it is
// empty), so that every number keeps meaning a colour scheme.
ReaderArguments ReadReaderArguments(const std::vector<std::string>& args, bool plainReader,
                                    bool publicationNamed);

// The texts of --help and --version, each ending in a newline.
std::string ReaderHelpText();
std::string ReaderVersionText();
// A bound book's, under its own name (the file name it was started by).
std::string BookHelpText(const std::string& name);
std::string BookVersionText(const std::string& name);

}  // namespace quire::start
