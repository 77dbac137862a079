/*
 * Emulates the memory, keyboard, I/O ports and program loading of a PC, and passes on to the
 * host's port objects what only the host can do. The byte and cell writers go through Poke or a
 * bulk write followed by MarkWritten, so that dirtyRows_ records which rows of the displayed page
 * changed. Waiting for a key shows the screen first, then lets the terminal pump keystrokes or a
 * break into the machine. Running a child takes a DOS memory block, fills it, runs the program and
 * frees the block again.
 */
#include "pc/machine.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pc/dos_memory.h"

namespace quire::pc {

namespace {

constexpr uint32_t kPageBytes = 80 * 50 * 2;

// The ports of a host that has none of these parts.
template <typename Port>
Port& Given(Port* port) {
  // One instance per port type, shared by the machines that lack that part; being static, it
  // outlives the references they keep to it.
  static Port none;
  return port != nullptr ? *port : none;
}

}  // namespace

void Terminal::PumpKeys(Machine& pc, bool block) {
  // With no keyboard, a blocking wait must still end: the break makes KeyBuffered true, so the
  // loop in ReadKeystroke stops instead of spinning forever.
  if (block) pc.PushBreak();
}

MemorySpace AllocateMemory() {
  MemorySpace memory(static_cast<uint8_t*>(std::calloc(kMemorySize, 1)));
  if (!memory) throw std::bad_alloc();
  return memory;
}

Machine::Machine(const VideoConfig& video, const Ports& ports)
    : terminal_(Given(ports.terminal)),
      disk_(Given(ports.disk)),
      printer_(Given(ports.printer)),
      programs_(Given(ports.programs)),
      environment_(Given(ports.environment)),
      memory_(AllocateMemory()),
      video_(video),
      console_(*this),
      dos_(disk_, printer_, ems_) {
  // The two values differ only in bit 0x20, the blink bit that Out looks at.
  cgaModeControl_ = video_.State().blink ? 0x29 : 0x09;
  StartMemory();
}

void Machine::StartMemory() {
  FillCells(Linear(video_.DisplaySegment(), 0), 0x0720, 80 * 50);
  console_.Start();
  InitDosMemory(*this);
}

void Machine::AdoptMemory(MemorySpace memory) {
  if (!memory) throw std::invalid_argument("Machine::AdoptMemory: no memory");
  memory_ = std::move(memory);
  // The dirty bits so far described the replaced memory, so all rows count as changed. Pointers
  // taken from MemoryAt before this call are no longer valid.
  MarkAllDirty();
  StartMemory();
}

void Machine::MoveBytes(uint32_t to, uint32_t from, uint32_t count) {
  if (count == 0) return;
  if (to + count > kMemorySize || from + count > kMemorySize) {
    // Across the end of the address space: byte by byte, as it wraps, read before written.
    std::vector<uint8_t> bytes(count);
    // The copy is complete before the first Poke, because overlapping ranges would otherwise read
    // bytes already overwritten.
    for (uint32_t i = 0; i < count; ++i) bytes[i] = Peek(from + i);
    for (uint32_t i = 0; i < count; ++i) Poke(to + i, bytes[i]);
    return;
  }
  std::memmove(memory_.get() + to, memory_.get() + from, count);
  MarkWritten(to, to + count);
}

void Machine::PokeCells(uint32_t linear, uint8_t attr, const uint8_t* chars, std::size_t count) {
  if (count == 0) return;
  if (!InOneRun(linear, count)) {
    for (std::size_t i = 0; i < count; ++i, linear += 2)
      Poke16(linear, static_cast<uint16_t>(attr << 8 | chars[i]));
    return;
  }
  // InOneRun masks only its own copy, so the address may still lie above 1 MB here: 0x100010
  // becomes 0x10 before it is used as a plain offset.
  linear &= kMemorySize - 1;
  uint8_t* at = memory_.get() + linear;
  for (std::size_t i = 0; i < count; ++i) {
    at[2 * i] = chars[i];
    at[2 * i + 1] = attr;
  }
  MarkWritten(linear, static_cast<uint32_t>(linear + 2 * count));
}

void Machine::FillCells(uint32_t linear, uint16_t cell, std::size_t count) {
  if (count == 0) return;
  if (!InOneRun(linear, count)) {
    for (std::size_t i = 0; i < count; ++i, linear += 2) Poke16(linear, cell);
    return;
  }
  linear &= kMemorySize - 1;
  uint8_t* at = memory_.get() + linear;
  for (std::size_t i = 0; i < count; ++i) {
    at[2 * i] = static_cast<uint8_t>(cell);
    at[2 * i + 1] = static_cast<uint8_t>(cell >> 8);
  }
  MarkWritten(linear, static_cast<uint32_t>(linear + 2 * count));
}

void Machine::PokeEveryOther(uint32_t linear, const uint8_t* values, uint32_t count) {
  if (count == 0) return;
  if (!InOneRun(linear, count)) {
    for (uint32_t i = 0; i < count; ++i) Poke(linear + 2 * i, values[i]);
    return;
  }
  linear &= kMemorySize - 1;
  uint8_t* at = memory_.get() + linear;
  for (uint32_t i = 0; i < count; ++i) at[2 * i] = values[i];
  // The end is one past the last byte written, not past the untouched byte after it. For 80
  // attributes from page offset 1 the end is 160, which marks row 0 alone; one more would mark row
  // 1 too.
  MarkWritten(linear, linear + 2 * count - 1);
}

void Machine::FillEveryOther(uint32_t linear, uint32_t count, uint8_t value) {
  if (count == 0) return;
  if (!InOneRun(linear, count)) {
    for (uint32_t i = 0; i < count; ++i) Poke(linear + 2 * i, value);
    return;
  }
  linear &= kMemorySize - 1;
  uint8_t* at = memory_.get() + linear;
  for (uint32_t i = 0; i < count; ++i) at[2 * i] = value;
  MarkWritten(linear, linear + 2 * count - 1);
}

// Clips the range to the 8000 bytes of the displayed page, then sets one bit per 160-byte row.
// Page offsets 150 to 330 (end excluded) mark rows 0, 1 and 2. A range wholly outside the page
// leaves first >= end, and that test comes first in the loop so that the unsigned subtraction
// after it cannot wrap.
void Machine::MarkWritten(uint32_t first, uint32_t end) {
  uint32_t page = Linear(video_.DisplaySegment(), 0);
  if (first < page) first = page;
  if (end > page + kPageBytes) end = page + kPageBytes;
  for (uint32_t row = (first - page) / 160; first < end && row <= (end - 1 - page) / 160; ++row)
    dirtyRows_ |= uint64_t{1} << row;
}

void Machine::Show() {
  terminal_.Present(*this);
  disk_.Settle();
}

bool Machine::KeyWaiting() {
  Show();
  if (!KeyBuffered()) terminal_.PumpKeys(*this, false);
  return KeyBuffered();
}

// A pending break goes before queued keystrokes and is not cleared here: reads return 0 at once
// until TakeBreak clears it, and the queued keys stay in place.
uint16_t Machine::ReadKeystroke() {
  while (!KeyBuffered()) {
    Show();
    terminal_.PumpKeys(*this, true);
  }
  if (breakPending_) return 0;  // the BIOS puts an empty keystroke for Ctrl-Break
  uint16_t key = keyboardBuffer_.front();
  keyboardBuffer_.pop_front();
  return key;
}

void Machine::Idle() {
  ++idleCount_;
  Show();
  // Only an empty buffer waits: a key already there must end the wait at once.
  if (KeyBuffered()) return;
  if (BindingVolumes()) {
    // Keys come first: the book is bound on while none is waiting, and the
    // caller looks at the keyboard again after each step. A step that cannot
    // get on waits with the keys, for a key or for its input.
    terminal_.PumpKeys(*this, false);
    // Returning after a successful step gives the caller its look at the keyboard; only a step
    // that made no progress falls through to the blocking wait.
    if (KeyBuffered() || BindVolumes(0)) return;
  }
  terminal_.PumpKeys(*this, true);
}

bool Machine::BindVolumes(int waitMs) {
  if (!BindingVolumes()) return false;
  return supply_->BindStep(volumes_, waitMs);
}

bool Machine::TakeBreak() {
  bool pending = breakPending_;
  breakPending_ = false;
  return pending;
}

uint8_t Machine::In(uint16_t port) {
  uint8_t value = 0xFF;
  // The status port shows a retrace now and then.
  if (port == 0x3DA) {
    static constexpr uint8_t kPattern[] = {0x00, 0x01, 0x00, 0x09};
    // Bit 0 changes on each read and bit 3 comes on at every fourth, so a loop polling for either
    // state ends within four reads if the terminal passes the value on.
    value = kPattern[(portReads_++) % 4];
  }
  return terminal_.PortRead(port, value);
}

void Machine::Out(uint16_t port, uint8_t value) {
  terminal_.PortWritten(port, value);
  if (port == 0x3D8 && video_.Config().adapter == Adapter::Cga) {
    cgaModeControl_ = value;
    video_.SetCgaBlink((value & 0x20) != 0);
  }
}

void Machine::Pause(uint32_t milliseconds) {
  Show();
  terminal_.Sleep(*this, milliseconds);
}

void Machine::AddExitProcedure(std::function<void()> procedure) {
  exitProcedures_.push_back(std::move(procedure));
}

void Machine::RunExitProcedures() {
  while (!exitProcedures_.empty()) {
    // Taken off the list before it runs, so a procedure that throws is not run twice, and one that
    // adds another has that one run next.
    auto procedure = std::move(exitProcedures_.back());
    exitProcedures_.pop_back();
    procedure();
  }
}

void Machine::SwapVectors() {
  vectorsExchanged_ = !vectorsExchanged_;
  if (vectorsExchanged_) {
    terminal_.HandOver(*this);
  } else {
    terminal_.TakeBack(*this);
  }
}

uint16_t Machine::LoadAndExecute(const std::string& path, const std::string& tail) {
  ChildProgram child;
  if (uint16_t error = programs_.Open(path, child)) return error;
  // The program gets the largest free block, as DOS gives it; a program
  // needs at least its PSP.
  uint16_t largest = LargestFreeBlock(*this);
  uint32_t need = child.memoryNeed < 0x100 ? 0x100 : child.memoryNeed;
  // The block size is in paragraphs of 16 bytes: 15 of them give 240 bytes, too few for the
  // 256-byte minimum.
  if (static_cast<uint32_t>(largest) * 16 < need) return kDosInsufficientMemory;
  uint16_t segment = 0, unused = 0;
  if (uint16_t error = DosAllocate(*this, largest, segment, unused)) return error;
  // The block's header is the paragraph just below it, with the owner's segment at offset 1.
  Poke16(Linear(static_cast<uint16_t>(segment - 1), 1), segment);  // the block is the child's own
  std::memset(MemoryAt(Linear(segment, 0)), kChildFill, static_cast<std::size_t>(largest) * 16);
  uint16_t error = programs_.Run(*this, child, tail);
  // The block is given back whether or not Run reported an error, and that error is still what the
  // caller gets.
  DosFree(*this, segment);
  return error;
}

uint16_t Machine::Exec(uint32_t pathAddress, uint32_t parameterBlock) {
  std::string path;
  for (uint32_t i = 0; i < 128 && Peek(pathAddress + i) != 0; ++i)
    path.push_back(static_cast<char>(Peek(pathAddress + i)));
  // The far address is stored offset first, then segment. The tail it points to starts with a
  // length byte, so the characters run from 1 to count.
  uint32_t tailAddress = Linear(Peek16(parameterBlock + 4), Peek16(parameterBlock + 2));
  std::string tail;
  uint8_t count = Peek(tailAddress);
  for (uint32_t i = 1; i <= count; ++i) tail.push_back(static_cast<char>(Peek(tailAddress + i)));
  return LoadAndExecute(path, tail);
}

namespace {

bool IsSeparator(uint8_t c) {
  return c == ':' || c == '.' || c == ';' || c == ',' || c == '=' || c == '+' || c == ' ' ||
         c == '\t';
}

bool EndsName(uint8_t c) {
  return c <= ' ' || c == '.' || c == '"' || c == '/' || c == '\\' || c == '[' || c == ']' ||
         c == ':' || c == '|' || c == '<' || c == '>' || c == '+' || c == '=' || c == ';' ||
         c == ',';
}

uint8_t UpperByte(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 0x20) : c;
}

}  // namespace

uint32_t Machine::ParseFcb(uint32_t textAddress, uint32_t fcbAddress) {
  uint32_t p = textAddress;
  while (IsSeparator(Peek(p))) ++p;
  Poke(fcbAddress, 0);
  for (uint32_t i = 1; i < 12; ++i) Poke(fcbAddress + i, ' ');
  for (uint32_t i = 12; i < 16; ++i) Poke(fcbAddress + i, 0);
  // The zero test keeps the end of the text from being taken for a drive letter when a colon
  // happens to follow in memory.
  if (Peek(p) != 0 && Peek(p + 1) == ':') {
    Poke(fcbAddress, static_cast<uint8_t>(UpperByte(Peek(p)) - 'A' + 1));
    p += 2;
  }
  // Advances the shared p past the whole part, even where only `width` characters are stored, so
  // that the caller finds the dot or the end there.
  auto field = [&](uint32_t from, uint32_t width) {
    for (uint32_t i = 0; i < width && !EndsName(Peek(p)); ++i, ++p) {
      if (Peek(p) == '*') {
        for (uint32_t k = i; k < width; ++k) Poke(fcbAddress + from + k, '?');
        ++p;
        break;
      }
      Poke(fcbAddress + from + i, UpperByte(Peek(p)));
    }
    while (!EndsName(Peek(p))) ++p;  // the rest of an over-long part is passed over
  };
  field(1, 8);
  if (Peek(p) == '.') {
    ++p;
    field(9, 3);
  }
  return p;
}

}  // namespace quire::pc
