// The host machine: the emulated PC made of a real terminal.
#include "host/host_machine.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/program_end.h"
#include "host/cp437.h"
#include "host/dos_files.h"
#include "host/host_services.h"
#include "host/state_files.h"
#include "host/video_choice.h"

extern char** environ;

namespace quire::host {

HostMachine::HostMachine(Terminal& terminal, const pc::VideoConfig& video)
    : pc::Machine(video),
      terminal_(terminal),
      adapter_(video.adapter),
      renderer_(ChooseColourModel(terminal.Colours(), Video().Config().colourDisplay),
                terminal.Utf8()),
      printer_(ParsePrinterSetting(std::getenv("QUIRE_PRINTER"))) {}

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

std::optional<std::string> HostMachine::FittingName(const std::string& path, std::size_t room) {
  return fittingNames_.For(path, room, WorkingDirectory());
}

uint16_t HostMachine::DosOpen(const std::string& name, OpenMode mode, int16_t& handle) {
  return HostDosOpen(name, mode, handle);
}
uint16_t HostMachine::DosWrite(int16_t handle, const uint8_t* data, uint16_t count) {
  return HostDosWrite(handle, data, count);
}
uint16_t HostMachine::DosClose(int16_t handle) {
  return HostDosClose(handle);
}
uint16_t HostMachine::DosDelete(const std::string& name) {
  return HostDosDelete(name);
}

std::unique_ptr<pc::InputFile> HostMachine::OpenForReading(const std::string& path) {
  return host::OpenForReading(path);
}

namespace {
std::string OwnStateDirectory() {
  return StateDirectory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}
}  // namespace

std::optional<std::string> HostMachine::ReadStateFile(const std::string& name) {
  return host::ReadStateFile(OwnStateDirectory(), name);
}

bool HostMachine::WriteStateFile(const std::string& name, const std::string& contents) {
  return host::WriteStateFile(OwnStateDirectory(), name, contents);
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
