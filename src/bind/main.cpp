// quire-bind: publication source to image or standalone book; dump and check.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bind/binder.h"
#include "bind/dump.h"
#include "bind/output_file.h"
#include "publication/image.h"

namespace {

namespace fs = std::filesystem;
namespace qb = quire::bind;
namespace pub = quire::publication;

#ifndef QUIRE_VERSION
#define QUIRE_VERSION "unknown"
#endif

constexpr int kUsageExitCode = 2;

constexpr const char* kHelp =
    "usage: quire-bind SOURCE -o BOOK.qpub           write a publication image\n"
    "       quire-bind SOURCE -o BOOK [--reader PATH]\n"
    "                                              write a standalone book: the reader\n"
    "                                              (default: quire beside quire-bind)\n"
    "                                              with the image bound in\n"
    "       quire-bind --dump FILE                 list every field and line of an image\n"
    "                                              or a book\n"
    "       quire-bind --check FILE                check an image or a book as the reader\n"
    "                                              does\n"
    "       quire-bind --help | --version\n"
    "\n"
    "Options of a bind:\n"
    "  --from markdown|qsrc   the source's format (default: Markdown for .md and\n"
    "                         .markdown, the quire source format otherwise)\n"
    "  --typography ascii     curly quotes, dashes, ellipses, no-break spaces and\n"
    "                         soft hyphens become plain characters (as\n"
    "                         @typography ascii; Markdown always does this)\n"
    "  --werror               treat warnings as faults: nothing is written\n"
    "\n"
    "A .qsrc source is UTF-8 text: \"@\" directives (@title, @section CAPTION, @drawing,\n"
    "...) and text lines with {b} {i} {u} markup; see docs/source-format.md.\n"
    "A Markdown source (CommonMark with tables) is laid out for the screen, its\n"
    "headings becoming the sections; see docs/markdown.md.\n"
    "Faults are reported as FILE:LINE:COLUMN: message, and nothing is written.\n"
    "Warnings (FILE:LINE:COLUMN: warning: ...) name what will surprise a reader:\n"
    "a line exactly one column wider than the screen, a caption that runs into the\n"
    "title row's key hints, a program line without a caption, a cut heading. The\n"
    "book is written all the same, unless --werror is given.\n"
    "Exit codes: 0 done, 1 a fault in the source or the file, 2 a bad command line.\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "quire-bind: %s\n(quire-bind --help for the usage)\n", message.c_str());
  return kUsageExitCode;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "quire-bind: %s\n", message.c_str());
  return 1;
}

// The image inside an image or book file, or the fault.
std::optional<std::vector<uint8_t>> LoadImage(const std::string& path, std::string& fault) {
  auto bytes = qb::ReadWholeFile(path, &fault, qb::FileKind::kProgram);
  if (!bytes) {
    fault = "cannot read " + path + ": " + fault;
    return std::nullopt;
  }
  std::string error;
  auto image = pub::FindImage(*bytes, error);
  if (!image) {
    fault = path + ": " + error;
    return std::nullopt;
  }
  return std::vector<uint8_t>(image->begin(), image->end());
}

int Dump(const std::string& path) {
  std::string fault;
  auto image = LoadImage(path, fault);
  if (!image) return Fail(fault);
  std::fputs(qb::DumpImage(*image).c_str(), stdout);
  return 0;
}

int Check(const std::string& path) {
  std::string fault;
  auto image = LoadImage(path, fault);
  if (!image) return Fail(fault);
  if (auto damage = pub::ValidateImage(*image)) return Fail(path + ": " + *damage);
  std::printf("%s: OK\n", path.c_str());
  return 0;
}

fs::path DefaultReader() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return (error ? fs::path(".") : self.parent_path()) / "quire";
}

struct BindOptions {
  std::optional<std::string> reader;
  qb::SourceFormat format = qb::SourceFormat::kByExtension;
  bool werror = false;
  qb::ParseOptions parse;
};

int Bind(const std::string& source, const std::string& output, const BindOptions& options) {
  const std::optional<std::string>& reader = options.reader;
  qb::Diagnostics diagnostics(source);
  auto bound = qb::BindSourceFile(source, diagnostics, options.format, options.parse);
  for (const std::string& m : diagnostics.All()) std::fprintf(stderr, "%s\n", m.c_str());
  if (!bound) return 1;
  if (options.werror && diagnostics.HasWarnings())
    return Fail("warnings are faults with --werror; nothing written");
  std::error_code error;
  if (fs::equivalent(source, output, error))
    return Fail("the output " + output + " is the source itself");
  std::string extension = fs::path(output).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  bool book = extension != ".qpub";
  std::vector<uint8_t> bytes = bound->image;
  if (book) {
    fs::path readerPath = reader ? fs::path(*reader) : DefaultReader();
    std::string fault = "an empty file";
    auto readerBytes = qb::ReadWholeFile(readerPath, &fault, qb::FileKind::kProgram);
    if (!readerBytes || readerBytes->empty())
      return Fail("cannot read the reader " + readerPath.string() + ": " + fault +
                  " (name it with --reader)");
    if (fs::equivalent(readerPath, output, error))
      return Fail("the output " + output + " is the reader itself");
    if (pub::HasTrailer(*readerBytes))
      return Fail("the reader " + readerPath.string() + " is itself a bound book");
    std::string_view mark = pub::kNoPublicationMessage;
    if (std::search(readerBytes->begin(), readerBytes->end(), mark.begin(), mark.end()) ==
        readerBytes->end())
      return Fail("the reader " + readerPath.string() +
                  " is not a quire reader (name the quire program with --reader)");
    bytes = qb::BuildBook(*readerBytes, bound->image);
  }
  if (auto fault = qb::WriteOutputFile(output, bytes, book)) return Fail(*fault);
  std::printf("%s: %s\n", output.c_str(), qb::SummaryText(bound->summary).c_str());
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("no source given");
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("quire-bind %s\n", QUIRE_VERSION);
    return 0;
  }
  if (args[0] == "--dump" || args[0] == "--check") {
    if (args.size() != 2) return Usage(args[0] + " takes one file");
    return args[0] == "--dump" ? Dump(args[1]) : Check(args[1]);
  }
  std::optional<std::string> source, output;
  BindOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "-o" || a == "--reader") && i + 1 < args.size()) {
      (a == "-o" ? output : options.reader) = args[++i];
    } else if (a == "--from" && i + 1 < args.size()) {
      const std::string& f = args[++i];
      if (f == "markdown") {
        options.format = qb::SourceFormat::kMarkdown;
      } else if (f == "qsrc" || f == "source") {
        options.format = qb::SourceFormat::kSource;
      } else {
        return Usage("--from takes markdown or qsrc");
      }
    } else if (a == "--typography" && i + 1 < args.size()) {
      const std::string& t = args[++i];
      if (t != "ascii" && t != "exact") return Usage("--typography takes ascii or exact");
      options.parse.asciiTypography = t == "ascii";
    } else if (a == "--werror") {
      options.werror = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (!source) {
      source = a;
    } else {
      return Usage("more than one source given");
    }
  }
  if (!source) return Usage("no source given");
  if (!output) return Usage("no output given (-o BOOK.qpub or -o BOOK)");
  return Bind(*source, *output, options);
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) makes the write fail with its reason, which
  // is reported, and the temporary file goes; the signal would end the binder first.
  std::signal(SIGXFSZ, SIG_IGN);
  // A fault the checks above missed is still one line and exit code 1, never an abort.
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    return Fail(std::string("internal error: ") + e.what());
  } catch (...) {
    return Fail("internal error");
  }
}
