/*
 * Keeps the outside world of an emulated PC in maps, queues and strings. The test fills them, the
 * PC calls the port methods while it runs, and counters and logs are read back afterwards. The
 * clock lives in the environment and the terminal refers to it, so a scripted key delay also shows
 * in Milliseconds().
 */
#include "pc/simulated_machine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace quire::pc {

// An exact match wins; otherwise the first key in map order that is equal apart from case. With
// "PATH" and "Path" both set, "path" yields the value of "PATH", which sorts first.
std::optional<std::string> SimulatedEnvironment::GetEnv(const std::string& name) const {
  auto it = environment_.find(name);
  if (it != environment_.end()) return it->second;
  auto sameLetters = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  };
  for (const auto& [key, value] : environment_) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), sameLetters))
      return value;
  }
  return std::nullopt;
}

std::optional<std::string> SimulatedEnvironment::ReadStateFile(const std::string& name) {
  ++stateFileReads_;
  auto it = stateFiles_.find(name);
  if (it == stateFiles_.end()) return std::nullopt;
  return it->second;
}

bool SimulatedEnvironment::WriteStateFile(const std::string& name, const std::string& contents) {
  ++stateFileWrites_;
  if (!stateFilesWritable_) return false;
  stateFiles_[name] = contents;
  return true;
}

void SimulatedTerminal::ScriptPort(uint16_t port, std::vector<uint8_t> values) {
  auto& queue = portScript_[port];
  queue.insert(queue.end(), values.begin(), values.end());
}

uint8_t SimulatedTerminal::PortRead(uint16_t port, uint8_t adapterValue) {
  uint8_t value = adapterValue;
  auto it = portScript_.find(port);
  if (it != portScript_.end() && !it->second.empty()) {
    value = it->second.front();
    it->second.pop_front();
  }
  portLog_.push_back({false, port, value});
  return value;
}

void SimulatedTerminal::PumpKeys(Machine& pc, bool block) {
  if (script_.empty()) {
    if (block) throw OutOfKeys{};
    return;
  }
  // A key arrives once the clock has passed its delay; a blocking wait lets it pass.
  ScriptedKey& next = script_.front();
  if (next.delayMs > 0) {
    if (!block) return;
    clock_ += next.delayMs;
    next.delayMs = 0;
  }
  // Copied because pop_front ends the life of the element that next refers to.
  ScriptedKey key = next;
  script_.pop_front();
  if (key.ctrlBreak) {
    pc.PushBreak();
  } else {
    pc.PushKeystroke(key.keystroke);
  }
}

uint16_t SimulatedPrinter::Write(const uint8_t* data, std::size_t count) {
  ++writes_;
  // With 10 bytes left, a write of 8 returns 0 and leaves 2; the next 8 print 2 and return
  // kDosWriteFault.
  std::size_t fits = std::min(count, failAfter_);
  printed_.append(reinterpret_cast<const char*>(data), fits);
  // SIZE_MAX stands for no limit and must not be counted down.
  if (failAfter_ != SIZE_MAX) failAfter_ -= fits;
  return fits < count ? kDosWriteFault : 0;
}

uint16_t SimulatedPrograms::Open(const std::string& path, ChildProgram& child) {
  const std::string wanted = disk_.ExpandFileName(path);
  auto it = programs_.find(wanted);
  if (it == programs_.end()) return disk_.FindFirst(path) ? kDosBadFormat : kDosFileNotFound;
  if (it->second.loadError != 0) return it->second.loadError;
  child.path = wanted;
  child.memoryNeed = it->second.memoryNeed;
  return 0;
}

uint16_t SimulatedPrograms::Run(Machine& pc, const ChildProgram& child, const std::string& tail) {
  // Logged before the program runs, so entries stand in order of launch and remain if the run
  // throws.
  childRuns_.push_back({child.path, tail, pc.VectorsExchanged()});
  const Program& program = programs_[child.path];
  if (program.run) program.run(machine_, tail);
  return 0;
}

// Bases are built in the header's order, environment first, so clock_ and today_ exist when
// terminal and disk take them; pc_ comes after all bases because it receives them as ports.
SimulatedMachine::SimulatedMachine(const VideoConfig& video)
    : SimulatedTerminal(SimulatedEnvironment::clock_),
      SimulatedDisk(&this->SimulatedEnvironment::today_),
      SimulatedPrograms(*this, *this),
      pc_(video, Ports{this, this, this, this, this}) {}

void SimulatedMachine::AddProgram(const std::string& path, Program program) {
  AddFile(path, "");
  // Stored under the expanded name because Open looks it up that way.
  Add(ExpandFileName(path), std::move(program));
}

int SimulatedMachine::OpenHandles() const {
  return OpenFiles() + (pc_.Dos().DeviceOpen("EMMXXXX0") ? 1 : 0);
}

uint8_t SimulatedMachine::CharAt(int column, int row) const {
  // A cell is two bytes, character then attribute: column 1 of row 2 is at (80 + 0) * 2 = 160.
  return pc_.DisplayedPage()[((row - 1) * 80 + (column - 1)) * 2];
}

uint8_t SimulatedMachine::AttrAt(int column, int row) const {
  return pc_.DisplayedPage()[((row - 1) * 80 + (column - 1)) * 2 + 1];
}

std::string SimulatedMachine::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= 80; ++column)
    text.push_back(static_cast<char>(CharAt(column, row)));
  return text;
}

std::string SimulatedMachine::RowAttrs(int row) const {
  std::string attrs;
  char hex[3];
  for (int column = 1; column <= 80; ++column) {
    std::snprintf(hex, sizeof hex, "%02X", AttrAt(column, row));
    attrs += hex;
  }
  return attrs;
}

}  // namespace quire::pc
