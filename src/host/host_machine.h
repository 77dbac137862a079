#pragma once
// The emulated PC made of real parts: video memory shown on the terminal at
// the idle points, the terminal's keys in the BIOS keyboard buffer, the host's
// clock, environment and files.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/host_settings.h"
#include "host/printer_channel.h"
#include "host/renderer.h"
#include "host/terminal.h"
#include "host/terminal_keys.h"
#include "pc/machine.h"

namespace quire::host {

class HostMachine : public pc::Machine {
 public:
  // `terminal` is open and stays open while the reader runs.
  HostMachine(Terminal& terminal, const pc::VideoConfig& video, const HostSettings& settings = {});
  ~HostMachine() override;

  uint64_t Milliseconds() override;
  // The exact name first, then one that differs only in case ("path" finds PATH).
  std::optional<std::string> GetEnv(const std::string& name) const override;
  // `directories` split at ";" and ":", "." the working directory; names match
  // without regard to case inside each directory; the full path of the first match.
  std::optional<std::string> FindFileAlong(const std::string& name,
                                           const std::string& directories) const override;
  // Names matched without regard to case, from the working directory.
  std::optional<DirEntry> FindFirst(const std::string& name) const override;
  // Programs are regular files this process may start: an entry of the name
  // that cannot run (a directory, a file without execute permission) is passed
  // over, in the working directory and along the path.
  bool HasProgramEntry(const std::string& name) const override;
  std::optional<std::string> FindProgramAlong(const std::string& name,
                                              const std::string& directories) const override;
  bool NamesHaveCase() const override { return true; }
  std::string ExpandFileName(const std::string& name) const override;
  // The full path when it fits; else the bare name of a file in the working
  // directory, or a short name under a handle on the file's directory.
  std::optional<std::string> FittingName(const std::string& path, std::size_t room) override;
  // Under the executable's installation prefix, along XDG_DATA_DIRS, and for
  // HELP.DOC at last the text carried inside (host/reader_data.h).
  std::optional<std::string> FindOwnFile(const std::string& name) const override;
  // The text carried inside as well as host files.
  std::unique_ptr<pc::InputFile> OpenForReading(const std::string& path) override;
  void Bell() override { terminal_.Bell(); }

  // Drive C: is a fixed disk whose root is the swap directory (QUIRE_SWAP_DIR,
  // else TMPDIR, else /tmp), with the host's free space; the only drive.
  uint8_t CurrentDrive() const override { return 2; }
  std::string GetDir(uint8_t drive) const override;
  uint16_t ChDir(const std::string& path) override;
  uint8_t MediaDescriptor() const override { return 0xF8; }
  bool FreeSpace(uint8_t drive, DiskSpace& space) const override;
  // Created exclusively (no following a link, no cutting a file that is
  // there), readable by its owner only; the DOS attributes in an extended
  // attribute where the file system keeps one.
  uint16_t DosCreateFile(const std::string& path, uint8_t attributes, int16_t& handle) override;
  uint16_t DosReadFile(int16_t handle, uint8_t* data, uint16_t count, uint16_t& done) override;
  uint16_t DosWriteFile(int16_t handle, const uint8_t* data, uint16_t count,
                        uint16_t& done) override;
  uint16_t DosSeekFile(int16_t handle, uint32_t position) override;
  uint16_t DosDuplicateHandle(int16_t handle, int16_t& duplicate) override;
  uint16_t DosCloseFile(int16_t handle) override;
  uint16_t DosSetAttributes(const std::string& path, uint8_t attributes) override;
  uint16_t DosDeleteFile(const std::string& path) override;
  Date Today() const override;
  // The host path of a DOS path on drive C: (the swap directory); other paths as they are.
  std::string HostPath(const std::string& path) const;
  void ConsoleText(const uint8_t* text, std::size_t length) override;
  void ConsoleCleared() override { endText_.clear(); }
  // State files live under the user's state directory (host/state_files.h).
  std::optional<std::string> ReadStateFile(const std::string& name) override;
  bool WriteStateFile(const std::string& name, const std::string& contents) override;

  // DOS files are host files (host/dos_files.h), named as host/file_names.h says.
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
  // The printer's fault in code page 437; noted for the end, in full.
  std::string PrinterFault() override;
  // Every printer fault shown while the reader ran, once each, as UTF-8
  // lines for standard error once the terminal is given back.
  std::string PrinterNotes() const;

  // Text written through the console since the last idle point and the last
  // console clear, as UTF-8: what the user must still read once the terminal
  // is given back (the refusal of a bad colour-scheme parameter).
  std::string EndText() const;

 protected:
  void Present() override;
  void PumpKeys(bool block) override;
  void Sleep(uint32_t milliseconds) override;
  // The program file that `path` (or the full path a fitting name stands for)
  // names but for case; every program fits in memory.
  uint16_t OpenProgram(const std::string& path, ChildProgram& child) override;
  // The child process with its arguments split from the tail.
  uint16_t RunChild(const ChildProgram& child, const std::string& tail) override;
  // The screen shown as it stands, then the terminal in its normal modes for the child.
  void HandOver() override;
  // The reader's modes again; the child's output stays until drawn over.
  void TakeBack() override;

 private:
  // True when the terminal was resized.
  bool ActOnSignal();
  void TakeUpResize();
  // Ctrl-Z or SIGTSTP: the terminal given back, the reader stopped, then all taken up again.
  void SuspendAndResume();
  // The terminal is too small for the picture: the notice stands, keys are not taken.
  bool PictureHidden() const { return !renderer_.Placed().fits; }

  Terminal& terminal_;
  pc::Adapter adapter_;
  Renderer renderer_;
  TerminalKeys keys_;
  FittingNames fittingNames_;
  std::string endText_;
  HostPrinter printer_;
  std::vector<std::string> printerNotes_;
  HostSettings settings_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace quire::host
