#pragma once
// The emulated PC made of real parts: the PC on the host's ports. The
// terminal shows video memory at the idle points and brings its keys into
// the BIOS keyboard buffer; the disk is host files (host/dos_files.h); the
// printer is the one QUIRE_PRINTER names; programs are child processes; the
// environment is the host's clock, variables and state directory.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/dos_files.h"
#include "host/host_settings.h"
#include "host/printer_channel.h"
#include "host/renderer.h"
#include "host/terminal.h"
#include "host/terminal_keys.h"
#include "pc/machine.h"
#include "pc/ports.h"

namespace quire::host {

// The terminal port: the one owner of the terminal (host/terminal.h), the
// renderer that draws on it and the key reader that reads it.
class HostTerminal : public pc::Terminal {
 public:
  // `terminal` is open and stays open while the reader runs.
  // `colourDisplay`: the display the adapter drives shows colours.
  HostTerminal(host::Terminal& terminal, pc::Adapter adapter, bool colourDisplay,
               const HostSettings& settings);
  ~HostTerminal() override;

  void Present(pc::Machine& pc) override;
  void PumpKeys(pc::Machine& pc, bool block) override;
  void Sleep(pc::Machine& pc, uint32_t milliseconds) override;
  void Bell() override { terminal_.Bell(); }
  void ConsoleText(const uint8_t* text, std::size_t length) override;
  void ConsoleCleared() override { endText_.clear(); }
  // The screen shown as it stands, then the terminal in its normal modes for the child.
  void HandOver(pc::Machine& pc) override;
  // The reader's modes again; the child's output stays until drawn over.
  void TakeBack(pc::Machine& pc) override;

  // Text written through the console since the last idle point and the last
  // console clear, as UTF-8: what the user must still read once the terminal
  // is given back (the refusal of a bad colour-scheme parameter).
  std::string EndText() const;

 private:
  // True when the terminal was resized.
  bool ActOnSignal(pc::Machine& pc);
  void TakeUpResize(pc::Machine& pc);
  // Ctrl-Z or SIGTSTP: the terminal given back, the reader stopped, then all taken up again.
  void SuspendAndResume(pc::Machine& pc);
  // The terminal is too small for the picture: the notice stands, keys are not taken.
  bool PictureHidden() const { return !renderer_.Placed().fits; }

  host::Terminal& terminal_;
  pc::Adapter adapter_;
  Renderer renderer_;
  TerminalKeys keys_;
  std::string endText_;
};

// The printer port: the host printer, its faults in the status row's code
// page, each of them noted once for the end.
class PrinterPort : public pc::Printer {
 public:
  explicit PrinterPort(PrinterSetting setting) : printer_(std::move(setting)) {}
  uint8_t Status() override { return printer_.Status(); }
  std::string Fault() override;
  uint16_t Write(const uint8_t* data, std::size_t count) override {
    return printer_.Write(data, count);
  }
  uint16_t Done() override { return printer_.Done(); }
  // Every printer fault shown while the reader ran, once each, as UTF-8
  // lines for standard error once the terminal is given back.
  std::string Notes() const;

 private:
  HostPrinter printer_;
  std::vector<std::string> notes_;
};

// Programs are child processes started directly, their arguments split from the tail.
class HostPrograms : public pc::Programs {
 public:
  explicit HostPrograms(const HostDisk& disk) : disk_(disk) {}
  // The program file that `path` (or the full path a fitting name stands for)
  // names but for case; every program fits in memory.
  uint16_t Open(const std::string& path, pc::ChildProgram& child) override;
  uint16_t Run(pc::Machine& pc, const pc::ChildProgram& child, const std::string& tail) override;

 private:
  const HostDisk& disk_;
};

// The host's clock and environment variables, today's date, and the state
// files under the user's state directory (host/state_files.h).
class HostEnvironment : public pc::Environment {
 public:
  explicit HostEnvironment(std::string stateDirectory)
      : stateDirectory_(std::move(stateDirectory)) {}
  uint64_t Milliseconds() override;
  // The exact name first, then one that differs only in case ("path" finds PATH).
  std::optional<std::string> GetEnv(const std::string& name) const override;
  pc::Date Today() const override;
  std::optional<std::string> ReadStateFile(const std::string& name) override;
  bool WriteStateFile(const std::string& name, const std::string& contents) override;

 private:
  std::string stateDirectory_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class HostMachine {
 public:
  // `terminal` is open and stays open while the reader runs.
  HostMachine(host::Terminal& terminal, const pc::VideoConfig& video,
              const HostSettings& settings = {});

  pc::Machine& Pc() { return pc_; }
  const HostDisk& Disk() const { return disk_; }
  std::string EndText() const { return terminal_.EndText(); }
  std::string PrinterNotes() const { return printer_.Notes(); }

 private:
  // The ports first: the PC made on them goes before them.
  HostTerminal terminal_;
  HostDisk disk_;
  PrinterPort printer_;
  HostPrograms programs_;
  HostEnvironment environment_;
  pc::Machine pc_;
};

}  // namespace quire::host
