// The host machine: the emulated PC made of a real terminal.
#include "host/host_machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <vector>

#include "core/program_end.h"
#include "host/child_process.h"
#include "host/cp437.h"
#include "host/host_services.h"
#include "host/video_choice.h"

extern char** environ;

namespace quire::host {

HostMachine::HostMachine(Terminal& terminal, const pc::VideoConfig& video)
    : pc::Machine(video),
      terminal_(terminal),
      adapter_(video.adapter),
      renderer_(ChooseColourModel(terminal.Colours(), Video().Config().colourDisplay),
                terminal.Utf8()) {}

uint64_t HostMachine::Milliseconds() {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::optional<std::string> HostMachine::GetEnv(const std::string& name) const {
  return LookUpEnvironment(name, environ);
}

std::optional<std::string> HostMachine::FindFileAlong(const std::string& name,
                                                      const std::string& directories) const {
  return SearchDirectories(name, directories, WorkingDirectory());
}

void HostMachine::ConsoleText(const uint8_t* text, std::size_t length) {
  endText_.append(reinterpret_cast<const char*>(text), length);
}

std::string HostMachine::EndText() const {
  return Cp437TextToUtf8(endText_);
}

void HostMachine::Present() {
  const pc::VideoState& state = Video().State();
  DisplayState display;
  display.rows = state.rows;
  display.blink = state.blink;
  display.cursorHidden = Video().CursorHidden() || (state.cursorStart == 0 && state.cursorEnd == 0);
  display.cursorColumn = state.cursorColumn;
  display.cursorRow = state.cursorRow;
  renderer_.Render(DisplayedPage(), DirtyRows(), display);
  ClearDirtyRows();
  // Text written before the reader waited again was seen on the screen; it is not parting text.
  endText_.clear();
}

void HostMachine::TakeUpResize() {
  terminal_.ApplyResize();
  Video().SetRows(RowsForHeight(adapter_, terminal_.Rows()));
  renderer_.Invalidate();
  MarkAllDirty();
  Present();
}

bool HostMachine::ActOnSignal() {
  // SIGINT, SIGTERM and SIGHUP end the program as Ctrl-Break does, through the exit procedures.
  if (terminal_.TakeFatalSignal() != 0) throw ProgramEnd{kBreakExitCode};
  if (!terminal_.TakeResize()) return false;
  TakeUpResize();
  return true;
}

void HostMachine::PumpKeys(bool block) {
  for (;;) {
    // A resize ends a wait too, so that the key loop can take up the new rows at once.
    bool resized = ActOnSignal();
    std::vector<PcKey> keys;
    if (keys_.ReadAvailable(keys)) {
      TakeUpResize();
      resized = true;
    }
    for (const PcKey& key : keys) {
      // Ctrl-C comes as a key in raw mode: it is the PC's Ctrl-Break.
      if (key.ctrlBreak)
        PushBreak();
      else
        PushKeystroke(key.keystroke);
    }
    if (!keys.empty() || !block || resized) return;
    terminal_.Wait(-1, true);
  }
}

void HostMachine::Sleep(uint32_t milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    ActOnSignal();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    terminal_.Wait(static_cast<int>(left.count()), false);
  }
}

}  // namespace quire::host

namespace quire::host {

namespace {

// A modification time in the DOS packed forms (local time).
void PackTime(std::time_t when, uint16_t& date, uint16_t& time) {
  std::tm local{};
  localtime_r(&when, &local);
  int year = local.tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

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

std::optional<pc::Machine::DirEntry> HostMachine::FindFirst(const std::string& name) const {
  std::optional<std::string> path = ResolvePath(name, WorkingDirectory());
  if (!path) return std::nullopt;
  struct stat info {};
  if (stat(path->c_str(), &info) != 0) return std::nullopt;
  DirEntry entry;
  entry.name = path->substr(path->rfind('/') + 1);
  entry.directory = S_ISDIR(info.st_mode);
  PackTime(info.st_mtime, entry.date, entry.time);
  return entry;
}

std::string HostMachine::ExpandFileName(const std::string& name) const {
  return ExpandPath(name, WorkingDirectory());
}

uint16_t HostMachine::OpenProgram(const std::string& path, ChildProgram& child) {
  std::optional<std::string> real = ResolvePath(path, WorkingDirectory());
  if (!real) return kDosFileNotFound;
  struct stat info {};
  if (stat(real->c_str(), &info) != 0) return kDosFileNotFound;
  if (!S_ISREG(info.st_mode) || access(real->c_str(), X_OK) != 0) return kDosAccessDenied;
  child.path = *real;
  child.memoryNeed = 0;
  return 0;
}

uint16_t HostMachine::RunChild(const ChildProgram& child, const std::string& tail) {
  ChildOutcome outcome = RunChildProcess(child.path, SplitCommandTail(ArgumentText(tail)));
  // A SIGTERM or SIGHUP passed on to the child ends the reader as soon as it
  // waits again, through the exit procedures, now that its image is back.
  if (outcome.signal != 0) std::raise(outcome.signal);
  return outcome.error;
}

void HostMachine::HandOver() {
  Present();
  terminal_.HandOverToChild();
}

void HostMachine::TakeBack() {
  terminal_.TakeBackFromChild();
  renderer_.TerminalOverwritten();
}

}  // namespace quire::host
