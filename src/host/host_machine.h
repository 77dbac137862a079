#pragma once
// The emulated PC made of real parts: video memory shown on the terminal at
// the idle points, the terminal's keys in the BIOS keyboard buffer, the host's
// clock, environment and files.
#include <chrono>
#include <optional>
#include <string>

#include "host/host_services.h"
#include "host/printer_channel.h"
#include "host/renderer.h"
#include "host/terminal.h"
#include "host/terminal_keys.h"
#include "pc/machine.h"

namespace quire::host {

class HostMachine : public pc::Machine {
 public:
  // `terminal` is open and stays open while the reader runs.
  HostMachine(Terminal& terminal, const pc::VideoConfig& video);

  uint64_t Milliseconds() override;
  // The exact name first, then one that differs only in case ("path" finds PATH).
  std::optional<std::string> GetEnv(const std::string& name) const override;
  // `directories` split at ";" and ":", "." the working directory; names match
  // without regard to case inside each directory; the full path of the first match.
  std::optional<std::string> FindFileAlong(const std::string& name,
                                           const std::string& directories) const override;
  // The full path when it fits; else the bare name of a file in the working
  // directory, or a short name under a handle on the file's directory.
  std::optional<std::string> FittingName(const std::string& path, std::size_t room) override;
  std::unique_ptr<pc::InputFile> OpenForReading(const std::string& path) override;
  void Bell() override { terminal_.Bell(); }
  void ConsoleText(const uint8_t* text, std::size_t length) override;
  void ConsoleCleared() override { endText_.clear(); }
  // State files live under the user's state directory (host/state_files.h).
  std::optional<std::string> ReadStateFile(const std::string& name) override;
  bool WriteStateFile(const std::string& name, const std::string& contents) override;

  // DOS files are host files (host/dos_files.h).
  uint16_t DosOpen(const std::string& name, OpenMode mode, int16_t& handle) override;
  uint16_t DosWrite(int16_t handle, const uint8_t* data, uint16_t count) override;
  uint16_t DosClose(int16_t handle) override;
  uint16_t DosDelete(const std::string& name) override;

  // The printer is the one QUIRE_PRINTER names (host/printer_channel.h).
  uint8_t PrinterStatus() override { return printer_.Status(); }
  uint16_t PrinterWrite(const uint8_t* data, std::size_t count) override {
    return printer_.Write(data, count);
  }
  uint16_t PrintoutDone() override { return printer_.Done(); }

  // Text written through the console since the last idle point and the last
  // console clear, as UTF-8: what the user must still read once the terminal
  // is given back (the refusal of a bad colour-scheme parameter).
  std::string EndText() const;

 protected:
  void Present() override;
  void PumpKeys(bool block) override;
  void Sleep(uint32_t milliseconds) override;

 private:
  // True when the terminal was resized.
  bool ActOnSignal();
  void TakeUpResize();

  Terminal& terminal_;
  pc::Adapter adapter_;
  Renderer renderer_;
  TerminalKeys keys_;
  FittingNames fittingNames_;
  std::string endText_;
  HostPrinter printer_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace quire::host
