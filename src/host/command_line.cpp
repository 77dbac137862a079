#include "host/command_line.h"

#include "viewer/colour_schemes.h"

#ifndef QUIRE_VERSION
#define QUIRE_VERSION "unknown"
#endif

namespace quire::host {

namespace {

// A book cannot be told from a scheme by looking at the file system: a
// missing BOOK must still be reported as a missing book, and a file that
// happens to be called "7" must not turn scheme 7 into a book.
bool NamesABook(const std::string& argument) {
  return !argument.empty() && !viewer::SchemeParameterNumber(argument);
}

}  // namespace

ReaderArguments ReadReaderArguments(const std::vector<std::string>& args, bool plainReader,
                                    bool publicationNamed) {
  ReaderArguments result;
  if (!plainReader || args.empty()) {
    result.params = args;
    return result;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    result.action = StartAction::Help;
    return result;
  }
  if (args[0] == "--version") {
    result.action = StartAction::Version;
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

}  // namespace quire::host
