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
#include "bind/web_folder.h"
#include "publication/image.h"

namespace {

namespace fs = std::filesystem;
namespace qb = quire::bind;
namespace pub = quire::publication;

#ifndef QUIRE_VERSION
// A build that doesn't define the version still compiles, and --version then prints "quire-bind
// unknown". A definition must be a string literal, since it is printed through %s.
#define QUIRE_VERSION "unknown"
#endif

// Kept apart from the 1 that Fail returns, so that a script can tell a mistyped command from a bad
// source.
constexpr int kUsageExitCode = 2;

// Printed with fputs, so a percent sign added here needs no doubling. The limits and defaults in
// it are typed by hand and must be changed together with the code that enforces them.
constexpr const char* kHelp =
    "usage: quire-bind SOURCE -o BOOK.qpub           write a publication image\n"
    "       quire-bind SOURCE -o BOOK [--reader PATH]\n"
    "                                              write a standalone book: the reader\n"
    "                                              (default: quire beside quire-bind)\n"
    "                                              with the image bound in\n"
    "       quire-bind SOURCE|BOOK --web DIR [--web-reader DIR]\n"
    "                                              write the book's web page: index.html,\n"
    "                                              the reader's script and module, book.js\n"
    "                                              (reader default: web beside quire-bind)\n"
    "       quire-bind --dump FILE                 list every field and line of an image\n"
    "                                              or a book\n"
    "       quire-bind --check FILE                check an image or a book as the reader\n"
    "                                              does\n"
    "       quire-bind --help | --version\n"
    "\n"
    "Options of a bind:\n"
    "  --from markdown|text|qsrc\n"
    "                         the source's format (default: Markdown for .md and\n"
    "                         .markdown, plain text for .txt, the quire source\n"
    "                         format otherwise)\n"
    "  --characters strict|transliterate\n"
    "                         characters without a code page 437 form are faults,\n"
    "                         or transliterated (Ustanovka for Установка, EUR for €)\n"
    "                         and summed up in one warning (default: strict for\n"
    "                         .qsrc, transliterate for Markdown and plain text)\n"
    "  --section-levels N     Markdown: headings of level N and above start the\n"
    "                         sections (1 to 6), over the front matter's\n"
    "                         section-levels; by default the document's own one or\n"
    "                         two highest levels\n"
    "  --typography ascii     curly quotes, dashes, ellipses, no-break spaces and\n"
    "                         soft hyphens become plain characters (as\n"
    "                         @typography ascii; Markdown always does this)\n"
    "  --werror               treat warnings as faults: nothing is written\n"
    "\n"
    "A .qsrc source is UTF-8 text: \"@\" directives (@title, @section CAPTION, @drawing,\n"
    "...) and text lines with {b} {i} {u} markup; see docs/source-format.md.\n"
    "A Markdown source (CommonMark with tables, task lists and footnotes; a README\n"
    "as it is) is laid out for the screen, its own headings becoming the sections;\n"
    "see docs/markdown.md. Plain text keeps its lines; its ANSI colours and\n"
    "overstrike become bold, italic and underline.\n"
    "A source too big for one image (64,512 bytes of text, 16,800 lines, 56 menu\n"
    "entries) becomes a standalone book of up to 64 volumes, split at its sections;\n"
    "an image (.qpub) holds one volume.\n"
    "Faults are reported as FILE:LINE:COLUMN: message, and nothing is written.\n"
    "Warnings (FILE:LINE:COLUMN: warning: ...) name what will surprise a reader:\n"
    "a line exactly one column wider than the screen, a caption that runs into the\n"
    "title row's key hints or over a two-column menu's frame, a program line\n"
    "without a caption, a cut heading. The book is written all the same, unless\n"
    "--werror is given.\n"
    "Exit codes: 0 done, 1 a fault in the source or the file, 2 a bad command line.\n";

// Returns the exit code, so that a caller can print and leave in one statement, as in "return
// Usage(...)".
int Usage(const std::string& message) {
  std::fprintf(stderr, "quire-bind: %s\n(quire-bind --help for the usage)\n", message.c_str());
  return kUsageExitCode;
}

// The message goes in as an argument and not as the format, because it often holds a path, and a
// path may contain percent signs.
int Fail(const std::string& message) {
  std::fprintf(stderr, "quire-bind: %s\n", message.c_str());
  return 1;
}

// The images inside an image or book file (the volumes of a book of
// several), or the fault.
std::optional<std::vector<std::vector<uint8_t>>> LoadVolumes(const std::string& path,
                                                             std::string& fault) {
  auto bytes = qb::ReadWholeFile(path, &fault, qb::FileKind::kProgram);
  if (!bytes) {
    // The right side is built before the assignment, so the reason just read from fault survives
    // inside the longer message.
    fault = "cannot read " + path + ": " + fault;
    return std::nullopt;
  }
  std::string error;
  auto images = pub::FindVolumes(*bytes, error);
  if (!images) {
    fault = path + ": " + error;
    return std::nullopt;
  }
  // The spans own no memory and the file's bytes are freed on return, so each image is copied out.
  std::vector<std::vector<uint8_t>> volumes;
  for (std::span<const uint8_t> image : *images) volumes.emplace_back(image.begin(), image.end());
  return volumes;
}

// Unlike Check, this doesn't call ValidateImage before listing.
int Dump(const std::string& path) {
  std::string fault;
  auto volumes = LoadVolumes(path, fault);
  if (!volumes) return Fail(fault);
  for (std::size_t v = 0; v < volumes->size(); ++v) {
    // A single image gets no heading. In a book of three, the second volume is preceded by an
    // empty line and "volume 2 of 3".
    if (volumes->size() > 1)
      std::printf("%svolume %zu of %zu\n", v > 0 ? "\n" : "", v + 1, volumes->size());
    std::fputs(qb::DumpImage((*volumes)[v]).c_str(), stdout);
  }
  return 0;
}

// Stops at the first damaged volume; OK is printed after every volume has passed.
int Check(const std::string& path) {
  std::string fault;
  auto volumes = LoadVolumes(path, fault);
  if (!volumes) return Fail(fault);
  const std::size_t n = volumes->size();
  for (std::size_t v = 0; v < n; ++v) {
    // The volume is named when there are several, counted from 1: index 1 gives "BOOK: volume 2: "
    // and then the damage.
    if (auto damage = pub::ValidateImage((*volumes)[v]))
      return Fail(path + ": " + (n > 1 ? "volume " + std::to_string(v + 1) + ": " : "") + *damage);
  }
  if (n > 1) {
    std::printf("%s: OK (%zu volumes)\n", path.c_str(), n);
  } else {
    std::printf("%s: OK\n", path.c_str());
  }
  return 0;
}

// On Linux this link leads to the running program, so the reader is found even when quire-bind was
// started through PATH: /usr/local/bin/quire-bind gives /usr/local/bin/quire. If the link can't be
// read, the current directory is used.
fs::path DefaultReader() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return (error ? fs::path(".") : self.parent_path()) / "quire";
}

fs::path DefaultWebReader() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  fs::path bin = error ? fs::path(".") : self.parent_path();
  // Beside quire-bind in the build tree, else where make install puts it.
  if (fs::is_directory(bin / "web", error)) return bin / "web";
  // For /usr/local/bin this gives /usr/local/share/quire/web. The folder isn't tested here, so a
  // missing one shows up when the page is written.
  return bin.parent_path() / "share" / "quire" / "web";
}

struct BindOptions {
  // Unset means DefaultReader. It is consulted when a standalone book is written, not for a .qpub
  // or a web page alone.
  std::optional<std::string> reader;
  // A set web is both the request for a page and its folder; webReader unset means
  // DefaultWebReader.
  std::optional<std::string> web, webReader;
  // This default also tells Run that no --from was given, which lets it try the source as a bound
  // image first.
  qb::SourceFormat format = qb::SourceFormat::kByExtension;
  bool werror = false;
  // A section level set here wins over the front matter's section-levels; left unset, the document
  // decides.
  qb::ParseOptions parse;
};

// The web page shows one image; a book of several volumes is not cut to its first.
std::string WebVolumesFault(std::size_t volumes) {
  // The text promises that nothing was written, so callers must count the volumes before their
  // first write, as Bind and Run do.
  return "the book has " + std::to_string(volumes) +
         " volumes and its web page holds one image: nothing written";
}

// options.web must be set, since it is dereferenced without a test; Run makes sure of that before
// either path leads here.
int WriteWeb(const std::vector<uint8_t>& image, const BindOptions& options) {
  fs::path reader = options.webReader ? fs::path(*options.webReader) : DefaultWebReader();
  if (auto fault = qb::WriteWebFolder(*options.web, reader, image)) return Fail(*fault);
  std::printf("%s: the book's web page\n", options.web->c_str());
  return 0;
}

// Either output or options.web must be set. Every refusal that can be known beforehand comes
// before WriteOutputFile, so a refused bind leaves an existing output as it was.
int Bind(const std::string& source, const std::optional<std::string>& output,
         const BindOptions& options) {
  const std::optional<std::string>& reader = options.reader;
  qb::Diagnostics diagnostics(source);
  auto bound = qb::BindSourceFile(source, diagnostics, options.format, options.parse);
  // Printed before the result is looked at, so warnings appear for a successful bind as well as a
  // failed one.
  for (const std::string& m : diagnostics.All()) std::fprintf(stderr, "%s\n", m.c_str());
  // No Fail here: the messages just printed already give the reasons.
  if (!bound) return 1;
  if (options.werror && diagnostics.HasWarnings())
    return Fail("warnings are faults with --werror; nothing written");
  // An empty volume list counts as one volume, the one in bound->image.
  const std::size_t volumes = std::max<std::size_t>(bound->volumes.size(), 1);
  // Tested even when -o is given too: a source of three volumes with both -o and --web writes
  // neither the book nor the page.
  if (options.web && volumes > 1) return Fail(WebVolumesFault(volumes));
  if (!output) return WriteWeb(bound->image, options);
  std::error_code error;
  // Compares the files themselves and not their spelling, so "./a.md" and a link to a.md are
  // caught. An output that doesn't exist yet sets error and compares as false, which lets the bind
  // go on.
  if (fs::equivalent(source, *output, error))
    return Fail("the output " + *output + " is the source itself");
  std::string extension = fs::path(*output).extension().string();
  // BOOK.QPUB is an image too. The character is taken as unsigned because tolower is undefined for
  // negative values, which bytes of a UTF-8 name can be.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Any other extension, or none, means a standalone book.
  bool book = extension != ".qpub";
  // The message suggests the same name without its extension: for guide.qpub it says "-o guide".
  if (!book && volumes > 1)
    return Fail("the source needs " + std::to_string(volumes) +
                " volumes and an image (.qpub) holds one: write a standalone book, which holds "
                "them all (-o " +
                fs::path(*output).replace_extension().string() + ")");
  // A copy, because bound->image is needed again for the web page after the output is written.
  std::vector<uint8_t> bytes = bound->image;
  if (book) {
    fs::path readerPath = reader ? fs::path(*reader) : DefaultReader();
    // Preset for a read that succeeds but yields no bytes; a failed read reports its own reason in
    // its place.
    std::string fault = "an empty file";
    auto readerBytes = qb::ReadWholeFile(readerPath, &fault, qb::FileKind::kProgram);
    if (!readerBytes || readerBytes->empty())
      return Fail("cannot read the reader " + readerPath.string() + ": " + fault +
                  " (name it with --reader)");
    // Writing the book here would replace the reader program it is made from.
    if (fs::equivalent(readerPath, *output, error))
      return Fail("the output " + *output + " is the reader itself");
    // Catches a finished book passed as --reader, which already carries a publication.
    if (pub::HasTrailer(*readerBytes))
      return Fail("the reader " + readerPath.string() + " is itself a bound book");
    std::string_view mark = pub::kNoPublicationMessage;
    // The message is looked for in the program's raw bytes, so a reader must contain it unchanged
    // to be accepted.
    if (std::search(readerBytes->begin(), readerBytes->end(), mark.begin(), mark.end()) ==
        readerBytes->end())
      return Fail("the reader " + readerPath.string() +
                  " is not a quire reader (name the quire program with --reader)");
    // The list form is for several volumes; a single one goes in as bound->image, which also
    // covers an empty volume list.
    bytes = volumes > 1 ? qb::BuildBook(*readerBytes, bound->volumes)
                        : qb::BuildBook(*readerBytes, bound->image);
  }
  // A failure here ends the run before the web page is begun.
  if (auto fault = qb::WriteOutputFile(*output, bytes, book)) return Fail(*fault);
  std::printf("%s: %s\n", output->c_str(), qb::SummaryText(bound->summary).c_str());
  // The page comes last: if it fails, the exit code is 1 but the book already written stays.
  return options.web ? WriteWeb(bound->image, options) : 0;
}

// An image or a book given where a source would be: its images, for --web.
std::optional<std::vector<std::vector<uint8_t>>> ImageInput(const std::string& path) {
  std::string fault;
  auto bytes = qb::ReadWholeFile(path, &fault);
  // No fault is reported for an unreadable file: Run goes on to Bind, which opens the same path as
  // a source and reports what is wrong.
  if (!bytes) return std::nullopt;
  auto images = pub::FindVolumes(*bytes, fault);
  if (!images) return std::nullopt;
  std::vector<std::vector<uint8_t>> volumes;
  for (std::span<const uint8_t> image : *images) volumes.emplace_back(image.begin(), image.end());
  return volumes;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("no source given");
  // Help, version, dump and check are recognised as the first argument. Further along, --help ends
  // as an unknown option.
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
  // Options and the source may come in any order, and a repeated option replaces its earlier
  // value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The next argument is taken as the value whatever it looks like. Without one, the option
    // matches no branch and is reported as unknown.
    if ((a == "-o" || a == "--reader") && i + 1 < args.size()) {
      (a == "-o" ? output : options.reader) = args[++i];
    } else if ((a == "--web" || a == "--web-reader") && i + 1 < args.size()) {
      (a == "--web" ? options.web : options.webReader) = args[++i];
    } else if (a == "--from" && i + 1 < args.size()) {
      std::optional<qb::SourceFormat> format = qb::FormatNamed(args[++i]);
      if (!format) return Usage("--from takes markdown, text or qsrc");
      options.format = *format;
    } else if (a == "--typography" && i + 1 < args.size()) {
      const std::string& t = args[++i];
      if (t != "ascii" && t != "exact") return Usage("--typography takes ascii or exact");
      // "exact" sets the flag back to false, so it undoes an earlier "--typography ascii".
      options.parse.asciiTypography = t == "ascii";
    } else if (a == "--characters" && i + 1 < args.size()) {
      const std::string& c = args[++i];
      if (c != "strict" && c != "transliterate")
        return Usage("--characters takes strict or transliterate");
      options.parse.characters =
          c == "strict" ? qb::CharacterMode::kStrict : qb::CharacterMode::kTransliterate;
    } else if (a == "--section-levels" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      // Exactly one digit is accepted, so "0", "7" and "12" are refused and the subtraction below
      // yields 1 to 6: '3' - '0' is 3.
      if (n.size() != 1 || n[0] < '1' || n[0] > '6') return Usage("--section-levels takes 1 to 6");
      options.parse.sectionLevels = n[0] - '0';
    } else if (a == "--werror") {
      options.werror = true;
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" is refused here as well; it doesn't stand for standard input.
      return Usage("unknown option " + a);
    } else if (!source) {
      source = a;
    } else {
      return Usage("more than one source given");
    }
  }
  if (!source) return Usage("no source given");
  // Bind and WriteWeb rely on this test when they dereference the web folder.
  if (!output && !options.web) return Usage("no output given (-o BOOK.qpub, -o BOOK or --web DIR)");
  // With --from the file is read as a source in that format, and with -o it must be one, so
  // neither case tries it as an image.
  if (options.web && !output && options.format == qb::SourceFormat::kByExtension) {
    // An image or a book already bound goes on the web as it is.
    if (auto images = ImageInput(*source)) {
      if (images->size() > 1) return Fail(*source + ": " + WebVolumesFault(images->size()));
      // This image comes from a file and not from a bind in this run, so it is validated before it
      // goes on a page.
      if (auto damage = pub::ValidateImage(images->front())) return Fail(*source + ": " + *damage);
      return WriteWeb(images->front(), options);
    }
  }
  return Bind(*source, output, options);
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit (ulimit -f) makes the write fail with its reason, which
  // is reported, and the temporary file goes; the signal would end the binder first.
  std::signal(SIGXFSZ, SIG_IGN);
  // A fault the checks above missed is still one line and exit code 1, never an abort.
  try {
    // The arguments are copied inside the try, so running out of memory here is reported too. The
    // program's own name is left out, and Run's result becomes the exit code.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    return Fail(std::string("internal error: ") + e.what());
  } catch (...) {
    // Catches what isn't derived from std::exception and so has no text to show.
    return Fail("internal error");
  }
}
