// quire: the reader in a terminal. Finds its publication before the terminal
// is touched, takes the terminal over, runs the reader on the host machine and
// gives the terminal back as it found it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "bind/binder.h"
#include "host/host_machine.h"
#include "host/terminal.h"
#include "host/video_choice.h"
#include "start/command_line.h"
#include "start/publication_file.h"
#include "start/settings.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

const char* StartedAs(int argc, char** argv) {
  return argc > 0 ? argv[0] : "quire";
}

bool PlainReader(int argc, char** argv) {
  return !quire::start::CarriesPublication(StartedAs(argc, argv));
}

// What the command line asks for; a BOOK only the plain reader takes.
quire::start::ReaderArguments CommandLine(int argc, char** argv, const quire::start::Settings& s) {
  using namespace quire::start;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return ReadReaderArguments(args, PlainReader(argc, argv), s.publication.has_value());
}

// The usage or the version, the plain reader's or a bound book's under its own name.
std::string Answer(quire::start::StartAction action, int argc, char** argv) {
  using namespace quire::start;
  const bool help = action == StartAction::Help;
  if (PlainReader(argc, argv)) return help ? ReaderHelpText() : ReaderVersionText();
  std::string name = StartedAs(argc, argv);
  name = name.substr(name.rfind('/') + 1);
  return help ? BookHelpText(name) : BookVersionText(name);
}

// The file named on the command line or by QUIRE_PUBLICATION, if any.
std::optional<std::string> NamedFile(const quire::start::ReaderArguments& arguments,
                                     const quire::start::Settings& s) {
  return arguments.book ? arguments.book : s.publication;
}

// A source named instead of a book is bound in memory, a preview in one step;
// its faults and warnings are printed as quire-bind prints them.
std::optional<quire::start::FoundPublication> BindSource(const std::string& path,
                                                         std::optional<int> sectionLevels) {
  quire::bind::Diagnostics diagnostics(path);
  quire::bind::ParseOptions options;
  options.sectionLevels = sectionLevels;
  auto bound = quire::bind::BindSourceFile(path, diagnostics,
                                           quire::bind::SourceFormat::kByExtension, options);
  // A preview shows a few of each kind of warning; quire-bind lists them all.
  for (const std::string& m : diagnostics.Brief(3)) std::fprintf(stderr, "%s\n", m.c_str());
  if (!bound) return std::nullopt;
  return quire::start::FoundPublication{
      quire::start::PublicationImage::Copy(bound->image), {}, std::move(bound->volumes)};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quire::host;
  using namespace quire::start;
  // A file size limit (ulimit -f) makes a write fail, and every write reports
  // its failure its own way ("File write error", "Cannot execute"); the signal
  // would end the reader first, with half a file and its swap file left.
  std::signal(SIGXFSZ, SIG_IGN);
  const Settings settings =
      ReadSettings([](const char* name) -> const char* { return std::getenv(name); });
  ReaderArguments arguments = CommandLine(argc, argv, settings);
  if (arguments.action != StartAction::Read) {
    std::fputs(Answer(arguments.action, argc, argv).c_str(), stdout);
    return 0;
  }
  std::optional<std::string> named = NamedFile(arguments, settings);
  std::optional<int> sectionLevels;
  if (arguments.sectionLevels) {
    const std::string& n = *arguments.sectionLevels;
    if (n.size() != 1 || n[0] < '1' || n[0] > '6')
      return Fail("quire: --section-levels takes 1 to 6");
    using quire::bind::SourceFormat;
    if (!named ||
        quire::bind::FormatOf(*named, SourceFormat::kByExtension) != SourceFormat::kMarkdown)
      return Fail("quire: --section-levels is for a Markdown source (.md), bound as it is shown");
    sectionLevels = n[0] - '0';
  }
  FoundPublication publication;
  if (named && quire::bind::IsSourcePath(*named)) {
    auto bound = BindSource(*named, sectionLevels);
    if (!bound) return 1;
    publication = std::move(*bound);
  } else {
    publication = arguments.book ? LoadNamedPublication(*arguments.book)
                                 : FindPublication(StartedAs(argc, argv));
  }
  if (!publication.error.empty()) return Fail(publication.error);
  // A refused setting is told once the book is known to be there.
  if (!settings.refusal.empty()) return Fail(settings.refusal);

  Terminal terminal;
  std::string error;
  if (!terminal.Open(error)) return Fail(error);
  int code = 0;
  std::string endText, notes;
  try {
    bool colourTerminal = terminal.Colours().hasColours;
    HostMachine host(terminal, ChooseVideoConfig(settings.adapter, colourTerminal, terminal.Rows()),
                     settings.host);
    quire::pc::Machine& machine = host.Pc();
    machine.Opts() = settings.options;
    machine.SetParams(arguments.params);
    // A book of several volumes keeps them with the machine; the first is in place.
    machine.SetVolumes(std::move(publication.volumes));
    // The image already stands where the reader keeps it: the machine takes its memory over.
    code = quire::app::RunProgram(machine, publication.image.MoveInto(machine));
    endText = host.EndText();
    notes = host.PrinterNotes();
  } catch (const std::exception& failure) {
    // Nothing but the program ends should come this far; the terminal is given back all the same.
    terminal.Restore();
    return Fail(std::string("quire: ") + failure.what());
  }
  terminal.Restore();
  // What the reader wrote for the user as it ended stays visible in the shell.
  if (!endText.empty()) std::fputs(endText.c_str(), stdout);
  // What the status row had room for only in part.
  std::fputs(notes.c_str(), stderr);
  return code;
}
