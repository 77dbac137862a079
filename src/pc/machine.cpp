#include "pc/machine.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace quire::pc {

namespace {
constexpr uint32_t kPageBytes = 80 * 50 * 2;
}  // namespace

Machine::Machine(const VideoConfig& video)
    : memory_(static_cast<uint8_t*>(std::calloc(kMemorySize, 1))), video_(video), console_(*this) {
  if (!memory_) throw std::bad_alloc();
  uint32_t base = Linear(video_.DisplaySegment(), 0);
  for (uint32_t cell = 0; cell < 80 * 50; ++cell) Poke16(base + cell * 2, 0x0720);
  cgaModeControl_ = video_.State().blink ? 0x29 : 0x09;
  console_.Start();
}

void Machine::MoveBytes(uint32_t to, uint32_t from, uint32_t count) {
  if (count == 0) return;
  if (to + count > kMemorySize || from + count > kMemorySize) {
    // Across the end of the address space: byte by byte, as it wraps, read before written.
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = Peek(from + i);
    for (uint32_t i = 0; i < count; ++i) Poke(to + i, bytes[i]);
    return;
  }
  std::memmove(memory_.get() + to, memory_.get() + from, count);
  uint32_t page = Linear(video_.DisplaySegment(), 0);
  uint32_t first = to > page ? to : page,
           end = to + count < page + kPageBytes ? to + count : page + kPageBytes;
  for (uint32_t row = (first - page) / 160; first < end && row <= (end - 1 - page) / 160; ++row)
    dirtyRows_ |= uint64_t{1} << row;
}

bool Machine::KeyWaiting() {
  Present();
  if (keyboardBuffer_.empty() && !breakPending_) PumpKeys(false);
  return !keyboardBuffer_.empty() || breakPending_;
}

uint16_t Machine::ReadKeystroke() {
  while (keyboardBuffer_.empty() && !breakPending_) {
    Present();
    PumpKeys(true);
  }
  if (breakPending_) return 0;  // the BIOS puts an empty keystroke for Ctrl-Break
  uint16_t key = keyboardBuffer_.front();
  keyboardBuffer_.pop_front();
  return key;
}

void Machine::Idle() {
  ++idleCount_;
  Present();
  // Only an empty buffer waits: a key already there must end the wait at once.
  if (keyboardBuffer_.empty() && !breakPending_) PumpKeys(true);
}

bool Machine::TakeBreak() {
  bool pending = breakPending_;
  breakPending_ = false;
  return pending;
}

uint8_t Machine::In(uint16_t port) {
  // Without a test's script the status port shows a retrace now and then.
  if (port == 0x3DA) {
    static constexpr uint8_t kPattern[] = {0x00, 0x01, 0x00, 0x09};
    return kPattern[(portReads_++) % 4];
  }
  return 0xFF;
}

void Machine::Out(uint16_t port, uint8_t value) {
  if (port == 0x3D8 && video_.Config().adapter == Adapter::Cga) {
    cgaModeControl_ = value;
    video_.SetCgaBlink((value & 0x20) != 0);
  }
}

void Machine::Pause(uint32_t milliseconds) {
  Present();
  Sleep(milliseconds);
}

std::optional<std::string> Machine::GetEnv(const std::string&) const {
  return std::nullopt;
}

void Machine::AddExitProcedure(std::function<void()> procedure) {
  exitProcedures_.push_back(std::move(procedure));
}

void Machine::RunExitProcedures() {
  while (!exitProcedures_.empty()) {
    auto procedure = std::move(exitProcedures_.back());
    exitProcedures_.pop_back();
    procedure();
  }
}

}  // namespace quire::pc
