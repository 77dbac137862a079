// The host machine: the emulated PC made of a real terminal.
#include "host/host_machine.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <vector>

#include "base/program_end.h"
#include "host/child_process.h"
#include "host/cp437.h"
#include "host/host_services.h"
#include "host/key_decoder.h"
#include "host/state_files.h"
#include "host/video_choice.h"

extern char** environ;

namespace quire::host {

namespace {

// Ctrl-Z as a PC keystroke: in raw mode the terminal hands it over as a key.
constexpr uint16_t kCtrlZ = pc::Keystroke(0x2C, 0x1A);

// Arguments are the publication's code page 437 text; the program gets them as UTF-8.
std::string ArgumentText(const std::string& tail) {
  std::string text;
  for (char c : tail) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80)
      text += c;
    else
      AppendUtf8(text, kCp437[byte]);
  }
  return text;
}

}  // namespace

// --- The terminal -----------------------------------------------------------

HostTerminal::HostTerminal(host::Terminal& terminal, pc::Adapter adapter, bool colourDisplay,
                           const HostSettings& settings)
    : terminal_(terminal),
      adapter_(adapter),
      renderer_(terminal.Description(),
                ChooseColourModel(terminal.Colours(), colourDisplay, settings.colours),
                terminal.Charset(), settings.alignment),
      keys_(STDIN_FILENO, terminal.Description()) {
  renderer_.SetTerminalSize(terminal.Rows(), terminal.Columns());
  keys_.Unread(terminal.TakeEarlyInput());
}

HostTerminal::~HostTerminal() {
  if (terminal_.IsOpen()) renderer_.Release();
}

void HostTerminal::ConsoleText(const uint8_t* text, std::size_t length) {
  endText_.append(reinterpret_cast<const char*>(text), length);
}

std::string HostTerminal::EndText() const {
  return Cp437TextToUtf8(endText_);
}

void HostTerminal::Present(pc::Machine& pc) {
  const pc::VideoState& state = pc.Video().State();
  DisplayState display;
  display.rows = state.rows;
  display.blink = state.blink;
  display.cursorHidden =
      pc.Video().CursorHidden() || (state.cursorStart == 0 && state.cursorEnd == 0);
  // A cursor from the top half of the cell down is a block, else an underline; the line
  // editor's cursor is a block while it overwrites, as a terminal's editors show it.
  display.cursorBlock = state.cursorStart * 2 <= state.cursorEnd || pc.EditorOverwrites();
  display.cursorColumn = state.cursorColumn;
  display.cursorRow = state.cursorRow;
  renderer_.Render(pc.DisplayedPage(), pc.DirtyRows(), display);
  pc.ClearDirtyRows();
  // Text written before the reader waited again was seen on the screen; it is not parting text.
  endText_.clear();
}

void HostTerminal::TakeUpResize(pc::Machine& pc) {
  terminal_.ApplyResize();
  renderer_.SetTerminalSize(terminal_.Rows(), terminal_.Columns());
  // Too small a terminal shows the notice and leaves the reader's rows as they are.
  if (terminal_.Rows() >= kMinimumRows && terminal_.Columns() >= kMinimumColumns)
    pc.Video().SetRows(RowsForHeight(adapter_, terminal_.Rows()));
  renderer_.Invalidate();
  pc.MarkAllDirty();
  Present(pc);
}

bool HostTerminal::ActOnSignal(pc::Machine& pc) {
  // SIGINT, SIGTERM and SIGHUP end the program as Ctrl-Break does, through the exit procedures.
  if (terminal_.TakeFatalSignal() != 0) throw ProgramEnd{kBreakExitCode};
  if (terminal_.TakeSuspend() && host::Terminal::SuspendAllowed()) {
    SuspendAndResume(pc);
    return true;
  }
  if (!terminal_.TakeResize()) return false;
  TakeUpResize(pc);
  return true;
}

void HostTerminal::PumpKeys(pc::Machine& pc, bool block) {
  // A wait needs no look for keys before it: every read takes all that has
  // arrived, so whatever arrives since ends the wait at once.
  bool ready = false;
  // A book being bound waits for its input too: what comes ends the wait,
  // so that the idle point binds it.
  bool bindingInput = false;
  if (block) {
    if (ActOnSignal(pc)) return;
    // Bytes held for the rest of a key, or typed before the start, need no wait.
    if (!keys_.Holding()) ready = terminal_.Wait(-1, true, pc.BindingWaitHandle(), &bindingInput);
  }
  for (;;) {
    // A resize ends a wait too, so that the key loop can take up the new rows at once.
    bool resized = ActOnSignal(pc);
    // While the reader was stopped, others may have read what had arrived.
    if (resized) ready = false;
    std::vector<PcKey> keys;
    keys_.ReadAvailable(keys, ready);
    // Keys that came before the end are taken; the end itself then ends the reader.
    if (keys_.Ended()) TerminalHungUp();
    bool taken = false;
    for (const PcKey& key : keys) {
      // Ctrl-C comes as a key in raw mode: it is the PC's Ctrl-Break.
      if (key.ctrlBreak) {
        pc.PushBreak();
        taken = true;
      } else if (key.keystroke == kCtrlZ && host::Terminal::SuspendAllowed()) {
        SuspendAndResume(pc);
        resized = true;
      } else if (PictureHidden()) {
        // Behind the notice the reader's state does not change: keys are dropped.
      } else if (key.bell) {
        Bell();
      } else {
        pc.PushKeystroke(key.keystroke);
        taken = true;
      }
    }
    if (taken || !block || resized || bindingInput) return;
    ready = terminal_.Wait(-1, true, pc.BindingWaitHandle(), &bindingInput);
  }
}

void HostTerminal::SuspendAndResume(pc::Machine& pc) {
  renderer_.Release();
  terminal_.Suspend();
  // The window may have changed while the reader was stopped.
  TakeUpResize(pc);
}

void HostTerminal::Sleep(pc::Machine& pc, uint32_t milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    ActOnSignal(pc);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    terminal_.Wait(static_cast<int>(left.count()), false);
  }
}

void HostTerminal::HandOver(pc::Machine& pc) {
  Present(pc);
  // The child gets the terminal's own colours, not the ones the renderer left.
  renderer_.Release();
  terminal_.HandOverToChild();
}

void HostTerminal::TakeBack(pc::Machine&) {
  terminal_.TakeBackFromChild();
  renderer_.TerminalOverwritten();
}

// --- The printer --------------------------------------------------------------

std::string PrinterPort::Fault() {
  const std::string& fault = printer_.Fault();
  if (fault.empty()) return {};
  if (std::find(notes_.begin(), notes_.end(), fault) == notes_.end()) notes_.push_back(fault);
  std::string text;
  const auto* bytes = reinterpret_cast<const uint8_t*>(fault.data());
  for (std::size_t at = 0; at < fault.size();) {
    char32_t c = 0;
    int length = DecodeUtf8(bytes + at, fault.size() - at, c);
    at += length > 0 ? static_cast<std::size_t>(length) : 1;
    text += static_cast<char>(length > 0 ? Cp437FromUnicode(c).value_or('?') : '?');
  }
  return text;
}

std::string PrinterPort::Notes() const {
  std::string notes;
  for (const std::string& fault : notes_) notes += "quire: printer not ready: " + fault + "\n";
  return notes;
}

// --- Programs -------------------------------------------------------------------

uint16_t HostPrograms::Open(const std::string& path, pc::ChildProgram& child) {
  // A short name that the swap layer was given is started by the path it
  // stands for: a script's interpreter could not open it after the start.
  const std::string named = disk_.PathOf(path);
  std::optional<std::string> real = ResolvePath(named, WorkingDirectory(), Seek::Program);
  if (!real)
    return ResolvePath(named, WorkingDirectory()) ? pc::kDosAccessDenied : pc::kDosFileNotFound;
  child.path = *real;
  child.memoryNeed = 0;
  return 0;
}

uint16_t HostPrograms::Run(pc::Machine&, const pc::ChildProgram& child, const std::string& tail) {
  ChildOutcome outcome = RunChildProcess(child.path, SplitCommandTail(ArgumentText(tail)));
  // A SIGTERM or SIGHUP passed on to the child ends the reader as soon as it
  // waits again, through the exit procedures, now that its image is back.
  if (outcome.signal != 0) std::raise(outcome.signal);
  return outcome.error;
}

// --- The environment --------------------------------------------------------------

uint64_t HostEnvironment::Milliseconds() {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::optional<std::string> HostEnvironment::GetEnv(const std::string& name) const {
  return LookUpEnvironment(name, environ);
}

pc::Date HostEnvironment::Today() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
          static_cast<uint8_t>(local.tm_mday)};
}

std::optional<std::string> HostEnvironment::ReadStateFile(const std::string& name) {
  return host::ReadStateFile(stateDirectory_, name);
}

bool HostEnvironment::WriteStateFile(const std::string& name, const std::string& contents) {
  return host::WriteStateFile(stateDirectory_, name, contents);
}

// --- The machine --------------------------------------------------------------------

HostMachine::HostMachine(host::Terminal& terminal, const pc::VideoConfig& video,
                         const HostSettings& settings)
    : terminal_(terminal, video.adapter, video.ShowsColours(), settings),
      disk_(settings.swapDirectory, settings.home, settings.dataDirectories),
      printer_(settings.printer),
      programs_(disk_),
      environment_(settings.stateDirectory),
      pc_(video, {&terminal_, &disk_, &printer_, &programs_, &environment_}) {
  pc_.Ems().Configure(settings.emsPages);
}

}  // namespace quire::host
