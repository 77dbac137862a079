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

#include "bind/binder.h"
#include "host/command_line.h"
#include "host/host_machine.h"
#include "host/host_services.h"
#include "host/options_setting.h"
#include "host/publication_file.h"
#include "host/terminal.h"
#include "host/video_choice.h"
#include "viewer/program_start.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

const char* StartedAs(int argc, char** argv) {
  return argc > 0 ? argv[0] : "quire";
}

bool PlainReader(int argc, char** argv) {
  return !quire::host::CarriesPublication(StartedAs(argc, argv));
}

// What the command line asks for; a BOOK only the plain reader takes.
quire::host::ReaderArguments CommandLine(int argc, char** argv) {
  using namespace quire::host;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const char* named = std::getenv("QUIRE_PUBLICATION");
  return ReadReaderArguments(args, PlainReader(argc, argv), named && *named);
}

// The usage or the version, the plain reader's or a bound book's under its own name.
std::string Answer(quire::host::StartAction action, int argc, char** argv) {
  using namespace quire::host;
  const bool help = action == StartAction::Help;
  if (PlainReader(argc, argv)) return help ? ReaderHelpText() : ReaderVersionText();
  std::string name = StartedAs(argc, argv);
  name = name.substr(name.rfind('/') + 1);
  return help ? BookHelpText(name) : BookVersionText(name);
}

// The file named on the command line or by QUIRE_PUBLICATION, if any.
std::optional<std::string> NamedFile(const quire::host::ReaderArguments& arguments) {
  if (arguments.book) return arguments.book;
  const char* named = std::getenv("QUIRE_PUBLICATION");
  if (named && *named) return std::string(named);
  return std::nullopt;
}

// A source named instead of a book is bound in memory, a preview in one step;
// its faults and warnings are printed as quire-bind prints them.
std::optional<quire::host::FoundPublication> BindSource(const std::string& path,
                                                        std::optional<int> sectionLevels) {
  quire::bind::Diagnostics diagnostics(path);
  quire::bind::ParseOptions options;
  options.sectionLevels = sectionLevels;
  auto bound = quire::bind::BindSourceFile(path, diagnostics,
                                           quire::bind::SourceFormat::kByExtension, options);
  // A preview shows a few of each kind of warning; quire-bind lists them all.
  for (const std::string& m : diagnostics.Brief(3)) std::fprintf(stderr, "%s\n", m.c_str());
  if (!bound) return std::nullopt;
  return quire::host::FoundPublication{
      quire::host::PublicationImage::Copy(bound->image), {}, std::move(bound->volumes)};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quire::host;
  // A file size limit (ulimit -f) makes a write fail, and every write reports
  // its failure its own way ("File write error", "Cannot execute"); the signal
  // would end the reader first, with half a file and its swap file left.
  std::signal(SIGXFSZ, SIG_IGN);
  ReaderArguments arguments = CommandLine(argc, argv);
  if (arguments.action != StartAction::Read) {
    std::fputs(Answer(arguments.action, argc, argv).c_str(), stdout);
    return 0;
  }
  std::optional<std::string> named = NamedFile(arguments);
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
  const char* adapterValue = std::getenv("QUIRE_ADAPTER");
  auto setting = ParseAdapterSetting(adapterValue);
  if (!setting) return Fail(BadAdapterMessage(adapterValue));
  const char* alignValue = std::getenv("QUIRE_ALIGN");
  auto alignment = ParseAlignSetting(alignValue);
  if (!alignment) return Fail(BadAlignMessage(alignValue));
  const char* coloursValue = std::getenv("QUIRE_COLOURS");
  auto colours = ParseColoursSetting(coloursValue);
  if (!colours) return Fail(BadColoursMessage(coloursValue));
  std::string optionError;
  auto options =
      ParseOptions([](const char* name) -> const char* { return std::getenv(name); }, optionError);
  if (!options) return Fail(optionError);
  const char* emsValue = std::getenv("QUIRE_EMS_PAGES");
  if (!EmsPages(emsValue))
    return Fail(std::string("quire: QUIRE_EMS_PAGES \"") + emsValue +
                "\" is not a number of pages from 0 to 32767");

  Terminal terminal;
  std::string error;
  if (!terminal.Open(error)) return Fail(error);
  int code = 0;
  std::string endText, notes;
  try {
    bool colourTerminal = terminal.Colours().hasColours;
    HostMachine machine(terminal, ChooseVideoConfig(*setting, colourTerminal, terminal.Rows()),
                        *alignment, *colours);
    machine.Opts() = *options;
    machine.SetParams(arguments.params);
    // A book of several volumes keeps them with the machine; the first is in place.
    machine.SetVolumes(std::move(publication.volumes));
    // The image already stands where the reader keeps it: the machine takes its memory over.
    code = quire::viewer::RunProgram(machine, publication.image.MoveInto(machine));
    endText = machine.EndText();
    notes = machine.PrinterNotes();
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
