#include "start/command_line.h"

#include "viewer/colour_schemes.h"

#ifndef QUIRE_VERSION
#define QUIRE_VERSION "unknown"
#endif

namespace quire::start {

namespace {

// A book cannot be told from a scheme by looking at the file system: a
// missing BOOK must still be reported as a missing book, and a file that
// happens to be called "7" must not turn scheme 7 into a book.
bool NamesABook(const std::string& argument) {
  return !argument.empty() && !viewer::SchemeParameterNumber(argument);
}

}  // namespace

ReaderArguments ReadReaderArguments(const std::vector<std::string>& allArgs, bool plainReader,
                                    bool publicationNamed) {
  ReaderArguments result;
  std::vector<std::string> args = allArgs;
  // The binding options, in either order, each with its value.
  while (plainReader && args.size() >= 2 &&
         (args[0] == "--section-levels" || args[0] == "--from")) {
    (args[0] == "--from" ? result.from : result.sectionLevels) = args[1];
    args.erase(args.begin(), args.begin() + 2);
    if (args.empty()) return result;
  }
  // No scheme reads as either: a book answers them too. "-h" is the plain
  // reader's alone, since a bound book keeps every other argument as its scheme.
  if (!args.empty() && (args[0] == "--help" || (plainReader && args[0] == "-h"))) {
    result.action = StartAction::Help;
    return result;
  }
  if (!args.empty() && args[0] == "--version") {
    result.action = StartAction::Version;
    return result;
  }
  if (!plainReader || args.empty()) {
    result.params = args;
    return result;
  }
  if (publicationNamed || !NamesABook(args[0])) {
    result.params = args;
    return result;
  }
  result.book = args[0];
  result.params.assign(args.begin() + 1, args.end());
  return result;
}

std::string ReaderHelpText() {
  return "usage: quire BOOK [SCHEME]   show BOOK: a publication image (.qpub) or a book\n"
         "       quire SOURCE [SCHEME] bind SOURCE (.qsrc, .md, .txt) in memory and\n"
         "                             show it\n"
         "       quire --section-levels N SOURCE.md [SCHEME]\n"
         "                             the same; headings of level N and up start sections\n"
         "       quire --from markdown|text|qsrc SOURCE [SCHEME]\n"
         "                             the same in that format, whatever its name\n"
         "       COMMAND | quire [--from markdown] [SCHEME]\n"
         "       quire [--from markdown] - [SCHEME] < FILE\n"
         "                             show standard input as plain text (ANSI colours and\n"
         "                             overstrike as formatting) or as Markdown, the keys\n"
         "                             read from the terminal: PAGER=quire, MANPAGER=quire\n"
         "       quire [SCHEME]        show the book that QUIRE_PUBLICATION names\n"
         "       quire --help | --version\n"
         "\n"
         "SCHEME is a colour scheme, 0 to 18. An argument that reads as a number is\n"
         "always the scheme: name a book called 7 as ./7. While QUIRE_PUBLICATION names\n"
         "a book, the only argument is the scheme. A bound book takes only the scheme.\n"
         "Keys: arrows, PgUp/PgDn, Home/End move; F finds; M or Esc the section menu;\n"
         "F1 or H help; Q quits. See quire(1) for every key, setting and exit code.\n";
}

std::string ReaderVersionText() {
  return std::string("quire ") + QUIRE_VERSION + "\n";
}

std::string BookHelpText(const std::string& name) {
  return "usage: " + name + " [SCHEME]   show the book bound into " + name + "\n" + "       " +
         name + " --help | --version\n" +
         "\n"
         "SCHEME is a colour scheme, 0 to 18; without it the book's own. A book made\n"
         "with quire-bind carries the quire reader; QUIRE_PUBLICATION, when set, names\n"
         "another book for it to show instead.\n"
         "Keys: arrows, PgUp/PgDn, Home/End move; F finds; M or Esc the section menu;\n"
         "F1 or H help; Q quits. See quire(1) for every key, setting and exit code.\n";
}

std::string BookVersionText(const std::string& name) {
  return name + " (quire " + QUIRE_VERSION + ")\n";
}

}  // namespace quire::start
