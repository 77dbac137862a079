#pragma once
// The emulated PC in a web page. The PC itself is pc::Machine; what stands
// for its host parts is grouped by the part it stands for, each a small class
// that the machine's hooks pass on to: the terminal (the canvas, the keys,
// the waits), the disk (the page's files, downloads), the printer (the print
// dialog), programs (none: a web page runs no program of the host) and the
// environment (URL parameters, local storage, the date).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "web/page.h"
#include "web/web_disk.h"
#include "web/web_environment.h"
#include "web/web_printer.h"
#include "web/web_terminal.h"

namespace quire::web {

class WebMachine : public pc::Machine {
 public:
  WebMachine(Page& page, const WebSettings& settings);

  WebTerminal& Terminal() { return terminal_; }
  WebDisk& Disk() { return disk_; }

  // --- Terminal -------------------------------------------------------------
  uint64_t Milliseconds() override { return terminal_.Milliseconds(); }
  void Bell() override { terminal_.Bell(); }
  void ConsoleText(const uint8_t* text, std::size_t length) override {
    terminal_.ConsoleText(text, length);
  }
  void ConsoleCleared() override { terminal_.ConsoleCleared(); }

  // --- Disk -----------------------------------------------------------------
  std::optional<std::string> FindFileAlong(const std::string& name,
                                           const std::string& /*directories*/) const override {
    return disk_.FindFileAlong(name);
  }
  std::unique_ptr<pc::InputFile> OpenForReading(const std::string& path) override {
    return disk_.OpenForReading(path);
  }
  std::optional<DirEntry> FindFirst(const std::string& name) const override {
    return disk_.FindFirst(name);
  }
  std::string ExpandFileName(const std::string& name) const override {
    return disk_.ExpandFileName(name);
  }
  uint16_t DosOpen(const std::string& name, OpenMode mode, int16_t& handle) override {
    return disk_.DosOpen(name, mode, handle);
  }
  uint16_t DosWrite(int16_t handle, const uint8_t* data, uint16_t count) override {
    return disk_.DosWrite(handle, data, count);
  }
  uint16_t DosClose(int16_t handle) override { return disk_.DosClose(handle); }
  uint16_t DosDelete(const std::string& name) override { return disk_.DosDelete(name); }
  bool FreeSpace(uint8_t drive, DiskSpace& space) const override {
    return disk_.FreeSpace(drive, space);
  }

  // --- Printer --------------------------------------------------------------
  uint8_t PrinterStatus() override { return printer_.Status(); }
  uint16_t PrinterWrite(const uint8_t* data, std::size_t count) override {
    return printer_.Write(data, count);
  }
  uint16_t PrintoutDone() override { return printer_.Done(); }

  // --- Environment ----------------------------------------------------------
  std::optional<std::string> ReadStateFile(const std::string& name) override {
    return environment_.ReadStateFile(name);
  }
  bool WriteStateFile(const std::string& name, const std::string& contents) override {
    return environment_.WriteStateFile(name, contents);
  }
  Date Today() const override { return environment_.Today(); }

 protected:
  // --- Terminal: the idle points --------------------------------------------
  void Present() override;
  void PumpKeys(bool block) override;
  void Sleep(uint32_t milliseconds) override { terminal_.Sleep(milliseconds); }

  // --- Programs: there is none to run, so a program line finds its program
  // "not found" (the default OpenProgram), as on a PC where it is missing.

 private:
  WebTerminal terminal_;
  WebDisk disk_;
  WebPrinter printer_;
  WebEnvironment environment_;
};

}  // namespace quire::web
