// The plain reader's command line: which argument is a book, which the
// colour scheme, and that a bound book's command line is never touched.
#include "start/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace quire::start {
namespace {

using Args = std::vector<std::string>;

struct Case {
  Args args;
  bool plainReader;
  bool publicationNamed;
  StartAction action;
  std::optional<std::string> book;
  Args params;
};

std::string Show(const Args& args) {
  std::string s;
  for (const auto& a : args) s += "\"" + a + "\" ";
  return s;
}

TEST(ReaderArguments, TellsABookFromTheColourScheme) {
  const std::vector<Case> cases = {
      // The plain reader without QUIRE_PUBLICATION: a first argument that is
      // not a number is the book, the rest is the reader's command line.
      {{"book.qpub"}, true, false, StartAction::Read, "book.qpub", {}},
      {{"book.qpub", "7"}, true, false, StartAction::Read, "book.qpub", {"7"}},
      {{"./manual", "abc"}, true, false, StartAction::Read, "./manual", {"abc"}},
      {{"book", "1", "2"}, true, false, StartAction::Read, "book", {"1", "2"}},
      {{"abc"}, true, false, StartAction::Read, "abc", {}},
      {{"7.qpub"}, true, false, StartAction::Read, "7.qpub", {}},
      // Whatever the scheme reading takes for a number stays a scheme: sign,
      // blanks, "$" hexadecimal, and only the first six characters count.
      {{"7"}, true, false, StartAction::Read, std::nullopt, {"7"}},
      {{"19"}, true, false, StartAction::Read, std::nullopt, {"19"}},
      {{"-1"}, true, false, StartAction::Read, std::nullopt, {"-1"}},
      {{" 12"}, true, false, StartAction::Read, std::nullopt, {" 12"}},
      {{"$A"}, true, false, StartAction::Read, std::nullopt, {"$A"}},
      {{"0000012"}, true, false, StartAction::Read, std::nullopt, {"0000012"}},
      {{"123456.qpub"}, true, false, StartAction::Read, std::nullopt, {"123456.qpub"}},
      {{"7", "book.qpub"}, true, false, StartAction::Read, std::nullopt, {"7", "book.qpub"}},
      {{""}, true, false, StartAction::Read, std::nullopt, {""}},
      {{}, true, false, StartAction::Read, std::nullopt, {}},
      // While QUIRE_PUBLICATION names the book, the command line is the scheme alone.
      {{"abc"}, true, true, StartAction::Read, std::nullopt, {"abc"}},
      {{"other.qpub"}, true, true, StartAction::Read, std::nullopt, {"other.qpub"}},
      {{"a", "b"}, true, true, StartAction::Read, std::nullopt, {"a", "b"}},
      // The plain reader answers --help and --version, the setting or not.
      {{"--help"}, true, false, StartAction::Help, std::nullopt, {}},
      {{"--version"}, true, true, StartAction::Version, std::nullopt, {}},
      {{"--help", "book"}, true, false, StartAction::Help, std::nullopt, {}},
      {{"-h"}, true, false, StartAction::Help, std::nullopt, {}},
      // A bound book: every argument is the reader's but --help and --version,
      // which it answers as the plain reader does; "-h" stays a scheme.
      {{"book.qpub"}, false, false, StartAction::Read, std::nullopt, {"book.qpub"}},
      {{"--help"}, false, false, StartAction::Help, std::nullopt, {}},
      {{"--version"}, false, true, StartAction::Version, std::nullopt, {}},
      {{"--version", "7"}, false, false, StartAction::Version, std::nullopt, {}},
      {{"-h"}, false, false, StartAction::Read, std::nullopt, {"-h"}},
      {{"--HELP"}, false, false, StartAction::Read, std::nullopt, {"--HELP"}},
      {{"7", "--help"}, false, false, StartAction::Read, std::nullopt, {"7", "--help"}},
      {{"7"}, false, false, StartAction::Read, std::nullopt, {"7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.args) + (c.plainReader ? "plain" : "bound") +
                 (c.publicationNamed ? ", QUIRE_PUBLICATION set" : ""));
    ReaderArguments got = ReadReaderArguments(c.args, c.plainReader, c.publicationNamed);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.book, c.book);
    EXPECT_EQ(got.params, c.params);
  }
}

TEST(ReaderArguments, SectionLevelsBeforeASource) {
  ReaderArguments a = ReadReaderArguments({"--section-levels", "3", "readme.md", "7"}, true, false);
  EXPECT_EQ(a.sectionLevels, "3");
  EXPECT_EQ(a.book, "readme.md");
  EXPECT_EQ(a.params, Args{"7"});
  ReaderArguments named = ReadReaderArguments({"--section-levels", "2"}, true, true);
  EXPECT_EQ(named.sectionLevels, "2");
  EXPECT_EQ(named.book, std::nullopt);
  EXPECT_EQ(named.params, Args{});
  // A bound book's command line stays the reader's own.
  ReaderArguments bound = ReadReaderArguments({"--section-levels", "2"}, false, false);
  EXPECT_EQ(bound.sectionLevels, std::nullopt);
  EXPECT_EQ(bound.params, (Args{"--section-levels", "2"}));
}

TEST(ReaderArguments, FromBeforeASourceOrStandardInput) {
  ReaderArguments a = ReadReaderArguments({"--from", "markdown", "-", "7"}, true, false);
  EXPECT_EQ(a.from, "markdown");
  EXPECT_EQ(a.book, kStandardInputName);
  EXPECT_EQ(a.params, Args{"7"});
  // Either binding option first; the format as given, for the binder to check.
  ReaderArguments both =
      ReadReaderArguments({"--section-levels", "2", "--from", "pdf", "notes"}, true, false);
  EXPECT_EQ(both.sectionLevels, "2");
  EXPECT_EQ(both.from, "pdf");
  EXPECT_EQ(both.book, "notes");
  // Piped text with a scheme: no book.
  ReaderArguments piped = ReadReaderArguments({"--from", "text", "3"}, true, false);
  EXPECT_EQ(piped.from, "text");
  EXPECT_EQ(piped.book, std::nullopt);
  EXPECT_EQ(piped.params, Args{"3"});
  ReaderArguments bound = ReadReaderArguments({"--from", "text"}, false, false);
  EXPECT_EQ(bound.from, std::nullopt);
  EXPECT_EQ(bound.params, (Args{"--from", "text"})) << "a bound book's command line is its own";
}

TEST(ReaderArguments, HelpAndVersionTexts) {
  std::string help = ReaderHelpText();
  EXPECT_NE(help.find("usage: quire BOOK [SCHEME]"), std::string::npos) << help;
  EXPECT_NE(help.find("quire(1)"), std::string::npos) << help;
  EXPECT_EQ(help.back(), '\n');
  for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
    end = help.find('\n', start);
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
  }
  EXPECT_TRUE(std::regex_match(ReaderVersionText(), std::regex("quire [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << ReaderVersionText();
  // A bound book's under its own name: no BOOK argument, the same lines of at most 80.
  std::string book = BookHelpText("quire-manual");
  EXPECT_EQ(book.rfind("usage: quire-manual [SCHEME]", 0), 0u) << book;
  EXPECT_EQ(book.find("BOOK"), std::string::npos) << book;
  for (std::size_t start = 0, end; start < book.size(); start = end + 1) {
    end = book.find('\n', start);
    EXPECT_LE(end - start, 80u) << book.substr(start, end - start);
  }
  EXPECT_EQ(
      BookVersionText("quire-manual"),
      "quire-manual (" + ReaderVersionText().substr(0, ReaderVersionText().size() - 1) + ")\n");
}

}  // namespace
}  // namespace quire::start
