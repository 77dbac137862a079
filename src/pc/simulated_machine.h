#pragma once
// The deterministic machine that tests drive: adapter, mode and rows chosen by
// the test, keys from a script, a clock that moves only with pauses and
// scripted waits, an environment and command line set by the test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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
  // The current directory that "." stands for; its drive becomes the current drive.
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
  // Also what drive C: reports as its free space.
  void SetFreeDiskSpace(std::size_t freeBytes) {
    freeBytes_ = freeBytes;
    drives_['C'].freeBytes = static_cast<uint32_t>(std::min<std::size_t>(freeBytes, UINT32_MAX));
  }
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

  // --- Child programs ---------------------------------------------------------
  // A program file of the simulated disk: what loading it needs and does.
  struct Program {
    uint32_t memoryNeed = 0;  // bytes of conventional memory
    uint16_t loadError = 0;   // a DOS error the load fails with (5 access denied, 11 bad format)
    // What the program does while it runs (writes to the screen, changes the mode, ...).
    std::function<void(SimulatedMachine&, const std::string& tail)> run;
  };
  // Also a file of the disk, so that searches find it.
  void AddProgram(const std::string& path, Program program);
  struct ChildRun {
    std::string path, tail;
    bool vectorsExchanged = false;  // the machine was handed over while it ran
  };
  const std::vector<ChildRun>& ChildRuns() const { return childRuns_; }
  std::optional<DirEntry> FindFirst(const std::string& name) const override;
  std::string ExpandFileName(const std::string& name) const override;
  int HandOvers() const { return handOvers_; }

  // --- Drives, files, the date ----------------------------------------------
  struct Drive {
    bool present = true;
    uint8_t media = 0xF8;  // F8h fixed disk, F0h or F9h a floppy
    uint32_t freeBytes = 0x1000000;
  };
  // Drive C: is a fixed disk with 16 MB free unless a test says otherwise.
  void SetDrive(char letter, Drive drive);
  void SetToday(Date date) { today_ = date; }
  Date Today() const override { return today_; }
  // The DOS attributes and packed date of a file of the simulated disk.
  void SetFileDate(const std::string& path, uint16_t date, uint16_t time = 0);
  void SetAttributes(const std::string& path, uint8_t attributes) {
    attributes_[Upper(path)] = attributes;
  }
  std::optional<uint8_t> AttributesOf(const std::string& path) const;
  std::optional<std::string> ContentsOf(const std::string& path) const;
  bool FileExists(const std::string& path) const { return ContentsOf(path).has_value(); }
  // Files open through handles, the EMS device included.
  int OpenHandles() const { return static_cast<int>(handles_.size()) + (emsDeviceOpen_ ? 1 : 0); }

  uint8_t CurrentDrive() const override;
  void SetCurrentDrive(uint8_t drive) override;
  std::string GetDir(uint8_t drive) const override;
  uint16_t ChDir(const std::string& path) override;
  uint8_t MediaDescriptor() const override;
  bool FreeSpace(uint8_t drive, DiskSpace& space) const override;
  uint16_t DosCreateFile(const std::string& path, uint8_t attributes, int16_t& handle) override;
  uint16_t DosOpenFile(const std::string& path, int16_t& handle) override;
  uint16_t DosReadFile(int16_t handle, uint8_t* data, uint16_t count, uint16_t& done) override;
  uint16_t DosWriteFile(int16_t handle, const uint8_t* data, uint16_t count,
                        uint16_t& done) override;
  uint16_t DosSeekFile(int16_t handle, uint32_t position) override;
  uint16_t DosDuplicateHandle(int16_t handle, int16_t& duplicate) override;
  uint16_t DosCloseFile(int16_t handle) override;
  uint16_t DosSetAttributes(const std::string& path, uint8_t attributes) override;
  uint16_t DosDeleteFile(const std::string& path) override;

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
  uint16_t OpenProgram(const std::string& path, ChildProgram& child) override;
  uint16_t RunChild(const ChildProgram& child, const std::string& tail) override;
  void HandOver() override { ++handOvers_; }

 private:
  static std::string Upper(std::string s);
  // The drive letter of a full path, else the current drive's.
  char DriveOf(const std::string& path) const;

  std::deque<ScriptedKey> script_;
  std::map<uint16_t, std::deque<uint8_t>> portScript_;
  std::vector<PortAccess> portLog_;
  std::map<std::string, std::string> environment_;
  std::string transcript_;
  std::map<std::string, std::string> files_;
  struct OpenFile {
    std::string path;  // the key in files_
    bool writing = false;
    uint32_t position = 0;  // of the handle services that move it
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
  std::map<std::string, Program> programs_;  // by path in capitals
  std::map<char, Drive> drives_ = {{'C', Drive{}}};
  std::map<char, std::string> driveDirectories_;  // of the drives not current
  std::map<std::string, uint8_t> attributes_;     // by path in capitals
  std::map<std::string, std::pair<uint16_t, uint16_t>> fileDates_;
  Date today_{2026, 12, 15};
  std::vector<ChildRun> childRuns_;
  int handOvers_ = 0;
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
