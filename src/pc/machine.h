#pragma once
// The PC the reader believes it runs on: one class, the same on every host.
// It holds the emulated parts (memory with video memory, the BIOS video,
// keyboard and printer services, the CGA ports, the console layer, the DOS
// handle layer with its devices, the EMS driver, the exit procedures) and
// reaches the host through the small ports of pc/ports.h, each of them a
// do-nothing port where the host has no such part. A host is a set of ports:
// the SimulatedMachine for tests, the HostMachine in a terminal, the
// WebMachine in a web page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/dos_files.h"
#include "pc/ems.h"
#include "pc/ports.h"
#include "pc/video_bios.h"

namespace quire::pc {

// The 1 MB real-mode address space.
inline constexpr uint32_t kMemorySize = 0x100000;
// Top of conventional memory (640 KB).
inline constexpr uint32_t kConventionalTop = 0xA0000;
// Where the reader's memory image begins: below it stand the program segment
// prefix and the resident code, which stay in memory while a child runs.
inline constexpr uint32_t kImageStart = 0x01000;

// A machine's memory: kMemorySize bytes, zeroed by the system page by page as
// they are first touched, so that a run does not pay for the megabyte it never
// uses. Made apart from a machine where something must be put in it before the
// machine can exist (the host reads the publication into it).
struct FreeMemory {
  void operator()(uint8_t* memory) const { std::free(memory); }
};
using MemorySpace = std::unique_ptr<uint8_t[], FreeMemory>;
MemorySpace AllocateMemory();

inline constexpr uint32_t Linear(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

// A BIOS keystroke as INT 16h function 00h hands it back: scan code in the
// high byte, character code in the low byte (0 for an extended key).
inline constexpr uint16_t Keystroke(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// A character that a terminal may have sent for Alt with a key, by setting its
// eighth bit (Alt-c as U+00E3): the host puts the Alt key in the scan byte and
// the character's own code in the character byte, or the bell where the code
// page has none, so that a prompt takes the character (or sounds the bell) and
// every other key read takes the Alt key. No key typed as itself comes with a
// scan byte so: a character above 127 has scan 0, and the bell that of Ctrl-G.
inline constexpr uint8_t kNoCharacter = 7;
inline constexpr bool TypedWithMeta(uint16_t keystroke) {
  const auto scan = static_cast<uint8_t>(keystroke >> 8),
             character = static_cast<uint8_t>(keystroke);
  constexpr uint8_t kCtrlGScan = 0x22;
  return scan != 0 && (character >= 0x80 || (character == kNoCharacter && scan != kCtrlGScan));
}

// How send to file writes its text: the PC's own bytes with CR LF line ends,
// or each byte as its Unicode character in UTF-8 with LF line ends.
enum class TextForm : uint8_t { Cp437, Utf8 };

struct Options {
  bool rememberPlace = false;             // QUIRE_REMEMBER=1
  TextForm exportForm = TextForm::Cp437;  // QUIRE_EXPORT
};

// The volumes of a book that is still being bound while the reader shows its
// first (a text read from a pipe, a source bound in memory): the rest comes a
// step at a time, bound at the idle points while no key is waiting, like the
// work a resident program does at the DOS idle call.
class VolumeSupply {
 public:
  virtual ~VolumeSupply() = default;
  // Binds on a step, waiting for input no longer than `waitMs` (0 not at
  // all, -1 as long as it takes); the volumes it binds are appended to
  // `volumes`. False when it did not get on.
  virtual bool BindStep(std::vector<std::vector<uint8_t>>& volumes, int waitMs) = 0;
  // Nothing is left to bind.
  virtual bool Done() const = 0;
  // What a wait for its input can poll (a file descriptor on the host); -1
  // when it waits on nothing.
  virtual int WaitHandle() const { return -1; }
  // The section-menu entries of the whole book, known before it is bound.
  virtual std::size_t MenuEntries() const = 0;
  // Why the book ends before its text does, as code page 437 text for the
  // status row; empty when it does not.
  virtual std::string CutNote() const { return {}; }
};

class Machine final {
 public:
  // The names the reader's code has always used for the DOS vocabulary of pc/ports.h.
  using OpenMode = pc::OpenMode;
  using DirEntry = pc::DirEntry;
  using DiskSpace = pc::DiskSpace;
  using Date = pc::Date;
  static constexpr uint16_t kDosFileNotFound = pc::kDosFileNotFound,
                            kDosAccessDenied = pc::kDosAccessDenied,
                            kDosInvalidHandle = pc::kDosInvalidHandle,
                            kDosWriteFault = pc::kDosWriteFault, kDosBadFormat = pc::kDosBadFormat,
                            kDosFileExists = pc::kDosFileExists;
  static constexpr uint8_t kHidden = pc::kHidden, kSystem = pc::kSystem, kReadOnly = pc::kReadOnly,
                           kPrinterAbsent = pc::kPrinterAbsent;

  // The PC on `ports`; a port left null is one that has nothing.
  explicit Machine(const VideoConfig& video, const Ports& ports = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- Memory -------------------------------------------------------------
  uint8_t Peek(uint32_t linear) const { return memory_[linear & (kMemorySize - 1)]; }
  // Inline: the reader writes video memory a byte at a time.
  void Poke(uint32_t linear, uint8_t value) {
    linear &= kMemorySize - 1;
    memory_[linear] = value;
    uint32_t inPage = linear - Linear(video_.DisplaySegment(), 0);
    if (inPage < 80 * 50 * 2) dirtyRows_ |= uint64_t{1} << (inPage / 160);
  }
  // `count` bytes from `from` to `to` (the ranges may overlap), as Poke would write them.
  void MoveBytes(uint32_t to, uint32_t from, uint32_t count);
  // Every second byte from `linear` on: `count` bytes of `values`, or `count`
  // copies of `value`, as that many Poke calls would write them.
  void PokeEveryOther(uint32_t linear, const uint8_t* values, uint32_t count);
  void FillEveryOther(uint32_t linear, uint32_t count, uint8_t value);
  uint16_t Peek16(uint32_t linear) const {
    return static_cast<uint16_t>(Peek(linear) | Peek(linear + 1) << 8);
  }
  void Poke16(uint32_t linear, uint16_t value) {
    Poke(linear, static_cast<uint8_t>(value));
    Poke(linear + 1, static_cast<uint8_t>(value >> 8));
  }
  // Runs of cells as Poke16 would store them, without a call per byte: `count`
  // cells of `attr` and the characters `chars`, or `count` copies of `cell`.
  void PokeCells(uint32_t linear, uint8_t attr, const uint8_t* chars, std::size_t count);
  void FillCells(uint32_t linear, uint16_t cell, std::size_t count);
  uint8_t* MemoryAt(uint32_t linear) { return memory_.get() + linear; }
  const uint8_t* MemoryAt(uint32_t linear) const { return memory_.get() + linear; }
  // Puts `memory` in place of the machine's own, which it must follow before
  // anything has run on the machine: it keeps what `memory` holds and writes
  // what the machine's start wrote into its own again.
  void AdoptMemory(MemorySpace memory);

  // The cells of the displayed text page (page 0 of the segment of the
  // current mode), 80 columns and 50 rows of room, character then attribute.
  const uint8_t* DisplayedPage() const { return MemoryAt(Linear(video_.DisplaySegment(), 0)); }
  // Rows of the displayed page written since the last ClearDirtyRows (bit r for row r + 1).
  uint64_t DirtyRows() const { return dirtyRows_; }
  void ClearDirtyRows() { dirtyRows_ = 0; }
  void MarkAllDirty() { dirtyRows_ = ~uint64_t{0}; }

  // --- The volumes of a book ---------------------------------------------------
  // A book too big for one publication image comes as volumes, each a whole
  // image. They stand with the machine, outside the PC's memory, like a bank
  // of read-only memory beside it: the reader copies the volume it shows into
  // its own image, so that swapping it out for a program moves that one alone.
  // A book of one image has none here.
  void SetVolumes(std::vector<std::vector<uint8_t>> volumes) { volumes_ = std::move(volumes); }
  std::size_t VolumeCount() const { return volumes_.size(); }
  // Volume `index`, from 0.
  std::span<const uint8_t> Volume(std::size_t index) const { return volumes_.at(index); }
  // A book still being bound: the volumes come from `supply` after those set.
  void SetVolumeSupply(std::unique_ptr<VolumeSupply> supply) { supply_ = std::move(supply); }
  bool BindingVolumes() const { return supply_ && !supply_->Done(); }
  // One step of the binding (VolumeSupply::BindStep); true when it got on.
  bool BindVolumes(int waitMs);
  // The supply's input handle while it binds, else -1.
  int BindingWaitHandle() const { return BindingVolumes() ? supply_->WaitHandle() : -1; }
  // The section-menu entries of the book being bound, and why it is cut.
  std::size_t SuppliedMenuEntries() const { return supply_ ? supply_->MenuEntries() : 0; }
  std::string CutNote() const { return supply_ ? supply_->CutNote() : std::string(); }

  // --- BIOS services --------------------------------------------------------
  // INT 10h, the video service, at register level.
  void Int10(Registers& r) { video_.Call(*this, r); }
  // INT 11h, the equipment flags.
  uint16_t Int11() const { return video_.EquipmentFlags(); }
  VideoBios& Video() { return video_; }
  const VideoBios& Video() const { return video_; }
  // The line editor overwrites what is typed over, for a host that shows it
  // in the cursor's style: the PC's own cursor stays the editor's underline.
  void SetEditorOverwrites(bool on) { editorOverwrites_ = on; }
  bool EditorOverwrites() const { return editorOverwrites_; }

  // INT 16h function 01h: is a keystroke waiting? Nothing is taken.
  bool KeyWaiting();
  // A keystroke (or Ctrl-Break) already in the buffer, without a look at the
  // keyboard: for a wait that idles until one comes, where Idle looks anyway.
  bool KeyBuffered() const { return !keyboardBuffer_.empty() || breakPending_; }
  // INT 16h function 00h: the next keystroke, waiting for it.
  uint16_t ReadKeystroke();
  // The keystroke INT 16h function 01h reports: the next one, left in the
  // buffer; nothing when none is there.
  std::optional<uint16_t> NextKeystroke() const {
    if (keyboardBuffer_.empty()) return std::nullopt;
    return keyboardBuffer_.front();
  }
  // Ctrl-Break was pressed and not yet taken.
  bool BreakWaiting() const { return breakPending_; }
  // INT 28h, the DOS idle call issued while waiting for a key. While a book
  // is being bound and no key is waiting, it binds a step instead of waiting.
  void Idle();
  // How many idle calls the reader has made (tests look at it).
  int IdleCount() const { return idleCount_; }
  // Ctrl-Break pressed since the last look (the BIOS break flag).
  bool TakeBreak();
  // The terminal's keystrokes arrive here; a break ends the next key read.
  void PushKeystroke(uint16_t keystroke) { keyboardBuffer_.push_back(keystroke); }
  void PushBreak() { breakPending_ = true; }

  // INT 17h function 02h for printer 0: the status byte.
  uint8_t PrinterStatus() { return printer_.Status(); }
  // Why the printer is not ready, or why its last printout failed (code page
  // 437 text for the status row): empty where the host cannot tell.
  std::string PrinterFault() { return printer_.Fault(); }
  // One print command has sent its last byte: a spooler completes its job here.
  uint16_t PrintoutDone() { return printer_.Done(); }

  // --- I/O ports ------------------------------------------------------------
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // --- Console layer --------------------------------------------------------
  Console& Con() { return console_; }
  // The bell and the text written through the console, and its clearing.
  void Bell() { terminal_.Bell(); }
  void ConsoleText(const uint8_t* text, std::size_t length) { terminal_.ConsoleText(text, length); }
  void ConsoleCleared() { terminal_.ConsoleCleared(); }

  // --- Runtime services -----------------------------------------------------
  uint64_t Milliseconds() { return environment_.Milliseconds(); }
  // A pause; shows the screen first so that a message shown for it is seen.
  void Pause(uint32_t milliseconds);
  // An environment variable: the exact name first, else one that differs only in case.
  std::optional<std::string> GetEnv(const std::string& name) const {
    return environment_.GetEnv(name);
  }
  // Command-line parameters, ParamStr(1) .. ParamStr(ParamCount()).
  const std::vector<std::string>& Params() const { return params_; }
  void SetParams(std::vector<std::string> params) { params_ = std::move(params); }
  // The runtime's GetDate.
  Date Today() const { return environment_.Today(); }

  // The runtime's file search, expansion of names and find-first, the own
  // files and names that fit, the program search: as the disk has them (pc/ports.h).
  std::optional<std::string> FindFileAlong(const std::string& name,
                                           const std::string& directories) const {
    return disk_.FindFileAlong(name, directories);
  }
  std::optional<std::string> FindOwnFile(const std::string& name) const {
    return disk_.FindOwnFile(name);
  }
  std::optional<std::string> FittingName(const std::string& path, std::size_t room) {
    return disk_.FittingName(path, room);
  }
  std::string ExpandFileName(const std::string& name) const { return disk_.ExpandFileName(name); }
  std::optional<DirEntry> FindFirst(const std::string& name) const { return disk_.FindFirst(name); }
  bool HasProgramEntry(const std::string& name) const { return disk_.HasProgramEntry(name); }
  std::optional<std::string> FindProgramAlong(const std::string& name,
                                              const std::string& directories) const {
    return disk_.FindProgramAlong(name, directories);
  }
  bool NamesHaveCase() const { return disk_.NamesHaveCase(); }

  // The runtime's pending outcome of file and printer operations: the first
  // failure since the last look is kept, and taking it clears it.
  void NoteIOOutcome(uint16_t code) {
    if (ioResult_ == 0) ioResult_ = code;
  }
  uint16_t TakeIOResult() {
    uint16_t code = ioResult_;
    ioResult_ = 0;
    return code;
  }
  // The handle of the runtime's printer channel (LPT1), -1 until it is opened.
  int16_t& PrinterChannel() { return printerChannel_; }

  // --- What the user turned on beyond the reader's own behaviour ----------
  // Chosen by the host from its settings; all off unless set.
  Options& Opts() { return options_; }
  const Options& Opts() const { return options_; }

  // The reader's own small files kept from run to run (the remembered place).
  std::optional<std::string> ReadStateFile(const std::string& name) {
    return environment_.ReadStateFile(name);
  }
  bool WriteStateFile(const std::string& name, const std::string& contents) {
    return environment_.WriteStateFile(name, contents);
  }

  // --- DOS: files, drives, program load and execute ------------------------
  // The handle layer: every file and device the reader opens.
  DosFiles& Dos() { return dos_; }
  const DosFiles& Dos() const { return dos_; }
  // Drives count from 0 = A: in these calls unless said otherwise (pc/ports.h).
  uint8_t CurrentDrive() const { return disk_.CurrentDrive(); }
  void SetCurrentDrive(uint8_t drive) { disk_.SetCurrentDrive(drive); }
  std::string GetDir(uint8_t drive) const { return disk_.GetDir(drive); }
  uint16_t ChDir(const std::string& path) { return disk_.ChDir(path); }
  uint8_t MediaDescriptor() const { return disk_.MediaDescriptor(); }
  bool FreeSpace(uint8_t drive, DiskSpace& space) const { return disk_.FreeSpace(drive, space); }

  // The runtime's exchange of the interrupt vectors it took over with the
  // system's: the first call hands the machine over to a child program (the
  // screen as shown, the terminal in its normal modes on the host), the
  // second takes it back for the reader.
  void SwapVectors();
  bool VectorsExchanged() const { return vectorsExchanged_; }

  // INT 21h AX = 4B00h: loads the program at `path` into the largest free
  // memory block, runs it with the command tail `tail` and frees the block
  // again. 0 when the program ran, whatever its own exit code; otherwise the
  // DOS error: 2 not found, 5 access denied, 8 not enough memory, 11 bad format.
  uint16_t LoadAndExecute(const std::string& path, const std::string& tail);
  // The byte a loaded program leaves in every byte of its memory block, so
  // that a reader swapped out without being swapped in shows it.
  static constexpr uint8_t kChildFill = 0xC7;
  // INT 21h AX = 4B00h at memory level: the program's ASCIIZ path at
  // `pathAddress`, the load parameter block at `parameterBlock` (environment
  // segment, then far addresses of the command tail and the two FCBs).
  uint16_t Exec(uint32_t pathAddress, uint32_t parameterBlock);
  // INT 21h AX = 2901h: the file name at `textAddress` (leading separators
  // skipped) into the FCB at `fcbAddress`; the address where parsing stopped.
  uint32_t ParseFcb(uint32_t textAddress, uint32_t fcbAddress);

  // --- EMS driver -------------------------------------------------------------
  // INT 67h; without a driver the call returns as it came.
  void Int67(Registers& r) { ems_.Call(*this, r); }
  EmsDriver& Ems() { return ems_; }

  // Exit procedures, run newest first by RunExitProcedures at every end.
  void AddExitProcedure(std::function<void()> procedure);
  void RunExitProcedures();

 private:
  // A run of `count` cells from `linear` that does not wrap at the end of memory.
  static bool InOneRun(uint32_t linear, std::size_t count) {
    return (linear & (kMemorySize - 1)) + 2 * count <= kMemorySize;
  }
  // What the start writes into memory: the blank screen, the DOS memory blocks.
  void StartMemory();
  // Marks the rows of the displayed page that bytes [first, end) lie in.
  void MarkWritten(uint32_t first, uint32_t end);
  // An idle point: the screen shown, what the disk closed since settled.
  void Show();

  Terminal& terminal_;
  Disk& disk_;
  Printer& printer_;
  Programs& programs_;
  Environment& environment_;
  MemorySpace memory_;
  std::vector<std::vector<uint8_t>> volumes_;
  std::unique_ptr<VolumeSupply> supply_;
  uint64_t dirtyRows_ = ~uint64_t{0};
  VideoBios video_;
  Console console_;
  std::deque<uint16_t> keyboardBuffer_;
  bool breakPending_ = false;
  std::vector<std::string> params_;
  std::vector<std::function<void()>> exitProcedures_;
  Options options_;
  uint8_t cgaModeControl_ = 0x29;
  uint32_t portReads_ = 0;
  uint16_t ioResult_ = 0;
  int16_t printerChannel_ = -1;
  int idleCount_ = 0;
  bool vectorsExchanged_ = false;
  bool editorOverwrites_ = false;
  EmsDriver ems_;
  DosFiles dos_;
};

}  // namespace quire::pc
