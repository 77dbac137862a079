#pragma once
// The deterministic machine that tests drive: the PC on simulated ports.
// Adapter, mode and rows are chosen by the test, the keys come from a script,
// the clock moves only with pauses and scripted waits, the disk, printer,
// programs and environment are what the test puts there; each port keeps
// what the reader did with it for the test to look at.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/ports.h"
#include "pc/simulated_disk.h"

namespace quire::pc {

// One scripted keystroke: a character code, or 0 then a scan code; or Ctrl-Break.
struct ScriptedKey {
  uint16_t keystroke = 0;
  bool ctrlBreak = false;
  uint32_t delayMs = 0;  // the clock moves this far before the key arrives
};

// The environment: variables, a clock that the terminal's waits move, the
// date, and a directory of state files that the test fills and looks into.
class SimulatedEnvironment : public Environment {
 public:
  void SetEnv(const std::string& name, const std::string& value) { environment_[name] = value; }
  void SetToday(Date date) { today_ = date; }
  // While it is not writable every write fails and leaves the files as they were.
  void SetStateFile(const std::string& name, const std::string& contents) {
    stateFiles_[name] = contents;
  }
  void RemoveStateFile(const std::string& name) { stateFiles_.erase(name); }
  const std::map<std::string, std::string>& StateFiles() const { return stateFiles_; }
  void SetStateFilesWritable(bool writable) { stateFilesWritable_ = writable; }
  int StateFileReads() const { return stateFileReads_; }
  int StateFileWrites() const { return stateFileWrites_; }

  uint64_t Milliseconds() override { return clock_; }
  std::optional<std::string> GetEnv(const std::string& name) const override;
  Date Today() const override { return today_; }
  std::optional<std::string> ReadStateFile(const std::string& name) override;
  bool WriteStateFile(const std::string& name, const std::string& contents) override;

 protected:
  uint64_t clock_ = 0;
  Date today_{2026, 12, 15};

 private:
  std::map<std::string, std::string> environment_;
  std::map<std::string, std::string> stateFiles_;
  bool stateFilesWritable_ = true;
  int stateFileReads_ = 0;
  int stateFileWrites_ = 0;
};

// The terminal: keys from a script, the display's ports scripted and logged,
// and what the reader showed, rang and wrote through the console counted.
class SimulatedTerminal : public Terminal {
 public:
  // Thrown when the reader waits for a key and the script has none left, so a
  // test can stop the reader in the middle of its loop and look at the screen.
  struct OutOfKeys {};

  explicit SimulatedTerminal(uint64_t& clock) : clock_(clock) {}

  void Key(uint8_t character) { script_.push_back({Keystroke(0, character)}); }
  void ExtendedKey(uint8_t scan) { script_.push_back({Keystroke(scan, 0)}); }
  void Keys(std::string_view characters) {
    for (char c : characters) Key(static_cast<uint8_t>(c));
  }
  void CtrlBreak() { script_.push_back({0, true}); }
  void Script(ScriptedKey key) { script_.push_back(key); }
  std::size_t KeysLeft() const { return script_.size(); }

  // Values that reads of a port hand back, in order; afterwards the adapter's own.
  void ScriptPort(uint16_t port, std::vector<uint8_t> values);
  struct PortAccess {
    bool write;
    uint16_t port;
    uint8_t value;
  };
  const std::vector<PortAccess>& PortLog() const { return portLog_; }
  void ClearPortLog() { portLog_.clear(); }

  int Presents() const { return presents_; }
  int Bells() const { return bells_; }
  const std::string& ConsoleTranscript() const { return transcript_; }
  int HandOvers() const { return handOvers_; }

  void Present(Machine&) override { ++presents_; }
  void PumpKeys(Machine& pc, bool block) override;
  void Sleep(Machine&, uint32_t milliseconds) override { clock_ += milliseconds; }
  void Bell() override { ++bells_; }
  void ConsoleText(const uint8_t* text, std::size_t length) override {
    transcript_.append(reinterpret_cast<const char*>(text), length);
  }
  void HandOver(Machine&) override { ++handOvers_; }
  uint8_t PortRead(uint16_t port, uint8_t adapterValue) override;
  void PortWritten(uint16_t port, uint8_t value) override {
    portLog_.push_back({true, port, value});
  }

 private:
  uint64_t& clock_;
  std::deque<ScriptedKey> script_;
  std::map<uint16_t, std::deque<uint8_t>> portScript_;
  std::vector<PortAccess> portLog_;
  std::string transcript_;
  int presents_ = 0;
  int bells_ = 0;
  int handOvers_ = 0;
};

// The printer: a byte sink behind the status the test sets (ready by
// default); writes fail once `okBytes` more have arrived.
class SimulatedPrinter : public Printer {
 public:
  void SetPrinterStatus(uint8_t status) { status_ = status; }
  void FailPrinterAfter(std::size_t okBytes) { failAfter_ = okBytes; }
  const std::string& Printed() const { return printed_; }
  int PrintoutsDone() const { return printoutsDone_; }
  int PrinterWrites() const { return writes_; }
  bool PrinterOpened() const { return opened_; }

  uint16_t Open() override {
    opened_ = true;
    return 0;
  }
  uint8_t Status() override { return status_; }
  uint16_t Write(const uint8_t* data, std::size_t count) override;
  uint16_t Done() override {
    ++printoutsDone_;
    return 0;
  }

 private:
  uint8_t status_ = 0x90;
  std::size_t failAfter_ = SIZE_MAX;
  std::string printed_;
  int printoutsDone_ = 0;
  int writes_ = 0;
  bool opened_ = false;
};

class SimulatedMachine;

// The programs of the disk: what loading one needs and what it does.
class SimulatedPrograms : public Programs {
 public:
  struct Program {
    uint32_t memoryNeed = 0;  // bytes of conventional memory
    uint16_t loadError = 0;   // a DOS error the load fails with (5 access denied, 11 bad format)
    // What the program does while it runs (writes to the screen, changes the mode, ...).
    std::function<void(SimulatedMachine&, const std::string& tail)> run;
  };
  struct ChildRun {
    std::string path, tail;
    bool vectorsExchanged = false;  // the machine was handed over while it ran
  };

  SimulatedPrograms(SimulatedMachine& machine, const SimulatedDisk& disk)
      : machine_(machine), disk_(disk) {}
  const std::vector<ChildRun>& ChildRuns() const { return childRuns_; }

  // A file of the disk that has no program here is no program: a bad format.
  uint16_t Open(const std::string& path, ChildProgram& child) override;
  uint16_t Run(Machine& pc, const ChildProgram& child, const std::string& tail) override;

 protected:
  void Add(const std::string& path, Program program) { programs_[path] = std::move(program); }

 private:
  SimulatedMachine& machine_;
  const SimulatedDisk& disk_;
  std::map<std::string, Program> programs_;  // by expanded path
  std::vector<ChildRun> childRuns_;
};

// The PC on the simulated ports, with every port's controls for the test.
class SimulatedMachine : public SimulatedEnvironment,
                         public SimulatedTerminal,
                         public SimulatedDisk,
                         public SimulatedPrinter,
                         public SimulatedPrograms {
 public:
  explicit SimulatedMachine(const VideoConfig& video = {});

  Machine& Pc() { return pc_; }
  const Machine& Pc() const { return pc_; }
  operator Machine&() { return pc_; }

  // A program of the disk, also one of its files so that searches find it.
  void AddProgram(const std::string& path, Program program);
  // Files open through handles, the EMS device included.
  int OpenHandles() const;

  // --- Cells of the displayed page (1-based column and row) -----------------
  uint8_t CharAt(int column, int row) const;
  uint8_t AttrAt(int column, int row) const;
  // The characters of one row as bytes (code page 437), all 80 columns.
  std::string RowText(int row) const;
  // The attributes of one row, two hex digits per cell.
  std::string RowAttrs(int row) const;

 private:
  Machine pc_;
};

}  // namespace quire::pc
