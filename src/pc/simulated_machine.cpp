#include "pc/simulated_machine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quire::pc {

void SimulatedMachine::ScriptPort(uint16_t port, std::vector<uint8_t> values) {
  auto& queue = portScript_[port];
  queue.insert(queue.end(), values.begin(), values.end());
}

uint8_t SimulatedMachine::In(uint16_t port) {
  uint8_t value;
  auto it = portScript_.find(port);
  if (it != portScript_.end() && !it->second.empty()) {
    value = it->second.front();
    it->second.pop_front();
  } else {
    value = Machine::In(port);
  }
  portLog_.push_back({false, port, value});
  return value;
}

void SimulatedMachine::Out(uint16_t port, uint8_t value) {
  portLog_.push_back({true, port, value});
  Machine::Out(port, value);
}

std::optional<std::string> SimulatedMachine::GetEnv(const std::string& name) const {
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

void SimulatedMachine::PumpKeys(bool block) {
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
  ScriptedKey key = next;
  script_.pop_front();
  if (key.ctrlBreak) {
    PushBreak();
  } else {
    PushKeystroke(key.keystroke);
  }
}

uint8_t SimulatedMachine::CharAt(int column, int row) const {
  return DisplayedPage()[((row - 1) * 80 + (column - 1)) * 2];
}

uint8_t SimulatedMachine::AttrAt(int column, int row) const {
  return DisplayedPage()[((row - 1) * 80 + (column - 1)) * 2 + 1];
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

namespace quire::pc {

namespace {
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::optional<std::string> SimulatedMachine::FindFileAlong(const std::string& name,
                                                           const std::string& directories) const {
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(';', start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;
    if (directory == ".") directory = currentDirectory_;
    if (directory.back() != '\\') directory += '\\';
    std::string wanted = Upper(directory + name);
    for (const auto& [path, contents] : files_)
      if (Upper(path) == wanted) return path;
  }
  return std::nullopt;
}

}  // namespace quire::pc

namespace quire::pc {

void SimulatedMachine::AddProgram(const std::string& path, Program program) {
  files_[path] = "";
  programs_[Upper(ExpandFileName(path))] = std::move(program);
}

std::string SimulatedMachine::ExpandFileName(const std::string& name) const {
  std::string full;
  if (name.size() >= 2 && name[1] == ':') {
    full = name;
  } else if (!name.empty() && name[0] == '\\') {
    full = currentDirectory_.substr(0, 2) + name;
  } else {
    full = currentDirectory_;
    if (full.empty() || full.back() != '\\') full += '\\';
    full += name;
  }
  // "." and ".." resolved, one part at a time after the drive's root.
  std::vector<std::string> parts;
  std::size_t start = 3;
  while (start <= full.size()) {
    std::size_t end = full.find('\\', start);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result = full.substr(0, 3);
  for (std::size_t i = 0; i < parts.size(); ++i) result += (i > 0 ? "\\" : "") + parts[i];
  return Upper(result);
}

std::optional<Machine::DirEntry> SimulatedMachine::FindFirst(const std::string& name) const {
  if (name.empty()) return std::nullopt;
  std::string wanted = ExpandFileName(name);
  for (const auto& [path, contents] : files_)
    if (Upper(path) == wanted) return DirEntry{path.substr(path.rfind('\\') + 1), false, 0, 0};
  return std::nullopt;
}

uint16_t SimulatedMachine::OpenProgram(const std::string& path, ChildProgram& child) {
  std::string wanted = ExpandFileName(path);
  auto it = programs_.find(wanted);
  if (it == programs_.end()) return FindFirst(path) ? kDosBadFormat : kDosFileNotFound;
  if (it->second.loadError != 0) return it->second.loadError;
  child.path = wanted;
  child.memoryNeed = it->second.memoryNeed;
  return 0;
}

uint16_t SimulatedMachine::RunChild(const ChildProgram& child, const std::string& tail) {
  childRuns_.push_back({child.path, tail, VectorsExchanged()});
  const Program& program = programs_[child.path];
  if (program.run) program.run(*this, tail);
  return 0;
}

}  // namespace quire::pc
