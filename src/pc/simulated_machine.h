#pragma once
// The deterministic machine that tests drive: adapter, mode and rows chosen by
// the test, keys from a script, a clock that moves only with pauses and
// scripted waits, an environment and command line set by the test.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace quire::pc {

// One scripted keystroke: a character code, or 0 then a scan code; or Ctrl-Break.
struct ScriptedKey {
  uint16_t keystroke = 0;
  bool ctrlBreak = false;
  uint32_t delayMs = 0;  // the clock moves this far before the key arrives
};

class SimulatedMachine : public Machine {
 public:
  // Thrown when the reader waits for a key and the script has none left, so a
  // test can stop the reader in the middle of its loop and look at the screen.
  struct OutOfKeys {};

  explicit SimulatedMachine(const VideoConfig& video = {}) : Machine(video) {}

  // --- Keys -----------------------------------------------------------------
  void Key(uint8_t character) { script_.push_back({Keystroke(0, character)}); }
  void ExtendedKey(uint8_t scan) { script_.push_back({Keystroke(scan, 0)}); }
  void Keys(std::string_view characters) {
    for (char c : characters) Key(static_cast<uint8_t>(c));
  }
  void CtrlBreak() { script_.push_back({0, true}); }
  void Script(ScriptedKey key) { script_.push_back(key); }
  std::size_t KeysLeft() const { return script_.size(); }

  // --- Ports ----------------------------------------------------------------
  // Values that reads of a port hand back, in order; afterwards the default.
  void ScriptPort(uint16_t port, std::vector<uint8_t> values);
  struct PortAccess {
    bool write;
    uint16_t port;
    uint8_t value;
  };
  const std::vector<PortAccess>& PortLog() const { return portLog_; }
  void ClearPortLog() { portLog_.clear(); }
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // --- Runtime --------------------------------------------------------------
  uint64_t Milliseconds() override { return clock_; }
  std::optional<std::string> GetEnv(const std::string& name) const override;
  void SetEnv(const std::string& name, const std::string& value) { environment_[name] = value; }
  // Files of the simulated disk, by full path such as "C:\\BOOKS\\HELP.DOC".
  void AddFile(const std::string& path, const std::string& contents) { files_[path] = contents; }
  // The current directory that "." stands for.
  void SetCurrentDirectory(const std::string& directory) { currentDirectory_ = directory; }
  std::optional<std::string> FindFileAlong(const std::string& name,
                                           const std::string& directories) const override;
  // Faults of one file: it cannot be opened, or its reads fail once `bytes` were read.
  void MakeUnopenable(const std::string& path) { unopenable_.push_back(path); }
  void FailReadsAfter(const std::string& path, std::size_t bytes) { readLimits_[path] = bytes; }
  std::unique_ptr<InputFile> OpenForReading(const std::string& path) override;
  // Files opened for reading and not yet closed.
  int OpenInputFiles() const { return openInputFiles_; }

  // --- DOS files ------------------------------------------------------------
  // Names are resolved against the current directory and matched without
  // regard to case; a disk with `freeBytes` room left fails the write that
  // would go past it, after writing what fits.
  std::optional<std::string> File(const std::string& path) const;
  void SetFreeDiskSpace(std::size_t freeBytes) { freeBytes_ = freeBytes; }
  void SetReadOnly(const std::string& path) { readOnly_.push_back(Resolve(path)); }
  // A file that exists but cannot be opened for reading.
  void SetUnreadable(const std::string& path) { unreadable_.push_back(Resolve(path)); }
  int OpenFiles() const { return static_cast<int>(handles_.size()); }
  uint16_t DosOpen(const std::string& name, OpenMode mode, int16_t& handle) override;
  uint16_t DosWrite(int16_t handle, const uint8_t* data, uint16_t count) override;
  uint16_t DosClose(int16_t handle) override;
  uint16_t DosDelete(const std::string& name) override;
  // Sizes of the writes handed to the system, in order.
  const std::vector<uint16_t>& WriteSizes() const { return writeSizes_; }

  // --- The printer ----------------------------------------------------------
  // A byte sink behind the status the test sets (ready by default); writes
  // fail once `okBytes` more have arrived.
  void SetPrinterStatus(uint8_t status) { printerStatus_ = status; }
  void FailPrinterAfter(std::size_t okBytes) { printerFailAfter_ = okBytes; }
  const std::string& Printed() const { return printed_; }
  int PrintoutsDone() const { return printoutsDone_; }
  int PrinterWrites() const { return printerWrites_; }
  bool PrinterOpened() const { return printerOpened_; }
  uint16_t OpenPrinterDevice() override;
  uint8_t PrinterStatus() override { return printerStatus_; }
  uint16_t PrinterWrite(const uint8_t* data, std::size_t count) override;
  uint16_t PrintoutDone() override;

  // --- The reader's state files ---------------------------------------------
  // A directory of its own that the test fills and looks into; while it is
  // not writable every write fails and leaves the files as they were.
  void SetStateFile(const std::string& name, const std::string& contents) {
    stateFiles_[name] = contents;
  }
  void RemoveStateFile(const std::string& name) { stateFiles_.erase(name); }
  const std::map<std::string, std::string>& StateFiles() const { return stateFiles_; }
  void SetStateFilesWritable(bool writable) { stateFilesWritable_ = writable; }
  int StateFileReads() const { return stateFileReads_; }
  int StateFileWrites() const { return stateFileWrites_; }
  std::optional<std::string> ReadStateFile(const std::string& name) override;
  bool WriteStateFile(const std::string& name, const std::string& contents) override;

  // --- What the reader did --------------------------------------------------
  int Presents() const { return presents_; }
  int Bells() const { return bells_; }
  const std::string& ConsoleTranscript() const { return transcript_; }
  void Bell() override { ++bells_; }
  void ConsoleText(const uint8_t* text, std::size_t length) override {
    transcript_.append(reinterpret_cast<const char*>(text), length);
  }

  // --- Cells of the displayed page (1-based column and row) -----------------
  uint8_t CharAt(int column, int row) const;
  uint8_t AttrAt(int column, int row) const;
  // The characters of one row as bytes (code page 437), all 80 columns.
  std::string RowText(int row) const;
  // The attributes of one row, two hex digits per cell.
  std::string RowAttrs(int row) const;

 protected:
  void Present() override { ++presents_; }
  void PumpKeys(bool block) override;
  void Sleep(uint32_t milliseconds) override { clock_ += milliseconds; }

 private:
  std::deque<ScriptedKey> script_;
  std::map<uint16_t, std::deque<uint8_t>> portScript_;
  std::vector<PortAccess> portLog_;
  std::map<std::string, std::string> environment_;
  std::string transcript_;
  std::map<std::string, std::string> files_;
  struct OpenFile {
    std::string path;
    bool writing = false;
  };
  std::string Resolve(const std::string& name) const;
  std::map<int16_t, OpenFile> handles_;
  int16_t nextHandle_ = 5;
  std::size_t freeBytes_ = SIZE_MAX;
  std::vector<std::string> readOnly_;
  std::vector<std::string> unreadable_;
  std::vector<uint16_t> writeSizes_;
  uint8_t printerStatus_ = 0x90;
  std::size_t printerFailAfter_ = SIZE_MAX;
  std::string printed_;
  int printoutsDone_ = 0;
  int printerWrites_ = 0;
  bool printerOpened_ = false;
  std::string currentDirectory_ = "C:\\";
  std::vector<std::string> unopenable_;
  std::map<std::string, std::size_t> readLimits_;
  int openInputFiles_ = 0;
  std::map<std::string, std::string> stateFiles_;
  bool stateFilesWritable_ = true;
  int stateFileReads_ = 0;
  int stateFileWrites_ = 0;
  uint64_t clock_ = 0;
  int presents_ = 0;
  int bells_ = 0;
};

}  // namespace quire::pc
