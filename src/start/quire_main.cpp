// quire: the reader in a terminal. Finds its publication before the terminal
// is touched, takes the terminal over, runs the reader on the host machine and
// gives the terminal back as it found it.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "bind/binder.h"
#include "bind/reader_binding.h"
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

// What the reader binds in memory: a source named instead of a book, a
// preview in one step, or a text on standard input.
struct InMemory {
  std::unique_ptr<quire::bind::BindingSupply> supply;
  bool standardInput = false;
  bool messagesShown = false;
};

void PrintMessages(const std::vector<std::string>& messages) {
  for (const std::string& m : messages) std::fprintf(stderr, "%s\n", m.c_str());
}

// The first volume bound, as the reader finds a publication: faults printed
// as quire-bind prints them, and once the binding is done a few of each kind
// of warning (quire-bind lists them all; a text on standard input has its
// faults printed, not its warnings). Exit code 1 for faults, 0 for an empty
// standard input, which has nothing to show.
std::optional<int> BindInMemory(InMemory& bound, quire::bind::ReaderSource source,
                                quire::start::FoundPublication& publication) {
  bound.supply = quire::bind::BindForReader(source);
  quire::bind::BindingSupply& supply = *bound.supply;
  if (supply.Binding().Failed()) {
    if (bound.standardInput && supply.Empty()) return 0;
    PrintMessages(bound.standardInput ? supply.Messages().Messages() : supply.Messages().Brief(3));
    return 1;
  }
  if (supply.Done() && !bound.standardInput) {
    PrintMessages(supply.Messages().Brief(3));
    bound.messagesShown = true;
  }
  std::vector<std::vector<uint8_t>> volumes;
  supply.Deliver(volumes);
  publication.image = quire::start::PublicationImage::Copy(volumes.front());
  // A book of one volume is a book of one image, as a bound book of one is.
  if (volumes.size() > 1 || !supply.Done()) publication.volumes = std::move(volumes);
  return std::nullopt;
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
  using quire::bind::SourceFormat;
  // A text on standard input: named "-", or piped to a plain reader that
  // names no book while its output is a terminal (COMMAND | quire, PAGER=quire).
  const bool inputNamed = arguments.book && *arguments.book == kStandardInputName;
  const bool readInput = inputNamed || (PlainReader(argc, argv) && !named &&
                                        !isatty(STDIN_FILENO) && isatty(STDOUT_FILENO));
  if (inputNamed && isatty(STDIN_FILENO))
    return Fail("quire: standard input is a terminal: pipe a text to quire, or name a file");
  std::optional<SourceFormat> from;
  if (arguments.from) {
    from = quire::bind::FormatNamed(*arguments.from);
    if (!from) return Fail("quire: --from takes markdown, text or qsrc");
    if (!readInput && !named)
      return Fail("quire: --from is for a source or standard input, bound as it is shown");
  }
  const bool bindIt = readInput || (named && (from || quire::bind::IsSourcePath(*named)));
  std::optional<int> sectionLevels;
  if (arguments.sectionLevels) {
    const std::string& n = *arguments.sectionLevels;
    if (n.size() != 1 || n[0] < '1' || n[0] > '6')
      return Fail("quire: --section-levels takes 1 to 6");
    const SourceFormat format =
        readInput
            ? from.value_or(SourceFormat::kText)
            : quire::bind::FormatOf(named.value_or(""), from.value_or(SourceFormat::kByExtension));
    if (!bindIt || format != SourceFormat::kMarkdown)
      return Fail("quire: --section-levels is for a Markdown source (.md), bound as it is shown");
    sectionLevels = n[0] - '0';
  }
  FoundPublication publication;
  InMemory inMemory;
  if (bindIt) {
    quire::bind::ReaderSource source;
    std::string error;
    if (readInput) {
      inMemory.standardInput = true;
      source.fd = SetStandardInputAside(error);
      if (source.fd < 0) return Fail(error);
    } else {
      source.path = *named;
    }
    source.format = from.value_or(SourceFormat::kByExtension);
    source.options.sectionLevels = sectionLevels;
    if (std::optional<int> end = BindInMemory(inMemory, std::move(source), publication))
      return *end;
  } else {
    publication = arguments.book ? LoadNamedPublication(*arguments.book)
                                 : FindPublication(StartedAs(argc, argv), settings.publication);
  }
  if (!publication.error.empty()) return Fail(publication.error);
  // A refused setting is told once the book is known to be there.
  if (!settings.refusal.empty()) return Fail(settings.refusal);

  std::string error;
  // Standard input that is not the terminal (a pipe, a file): the keys come
  // from the terminal the reader shows its screen on.
  if (!isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && !KeysFromTerminal(error))
    return Fail(error);
  Terminal terminal;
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
    // A book bound in memory: the rest is bound while the reader shows the first volume.
    quire::bind::BindingSupply* supply = inMemory.supply.get();
    if (supply) machine.SetVolumeSupply(std::move(inMemory.supply));
    // The image already stands where the reader keeps it: the machine takes its memory over.
    code = quire::app::RunProgram(machine, publication.image.MoveInto(machine));
    endText = host.EndText();
    notes = host.PrinterNotes();
    // What the binding of a source found after the reader had started.
    if (supply && !inMemory.standardInput && !inMemory.messagesShown) {
      for (const std::string& m : supply->Messages().Brief(3)) notes += m + "\n";
    }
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
