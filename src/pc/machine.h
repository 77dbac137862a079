#pragma once
// The PC the reader believes it runs on. One Machine holds the emulated parts
// that are the same everywhere (memory with video memory, the BIOS video and
// keyboard services, the CGA ports, the console layer, the exit procedures);
// the host-dependent parts (where keys come from, the clock, the environment,
// showing video memory) are virtual hooks with do-nothing defaults, filled in
// by the SimulatedMachine for tests and by the HostMachine in a terminal.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/video_bios.h"

namespace quire::pc {

// The 1 MB real-mode address space.
inline constexpr uint32_t kMemorySize = 0x100000;
// Top of conventional memory (640 KB).
inline constexpr uint32_t kConventionalTop = 0xA0000;
// Where the reader's memory image begins: below it stand the program segment
// prefix and the resident code, which stay in memory while a child runs.
inline constexpr uint32_t kImageStart = 0x01000;

inline constexpr uint32_t Linear(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

// A BIOS keystroke as INT 16h function 00h hands it back: scan code in the
// high byte, character code in the low byte (0 for an extended key).
inline constexpr uint16_t Keystroke(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// A file opened for reading through the runtime's file services.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Up to `size` bytes into `buffer`: the count read, 0 at the end of the
  // file, -1 when the read fails.
  virtual long Read(uint8_t* buffer, std::size_t size) = 0;
};

// How send to file writes its text: the PC's own bytes with CR LF line ends,
// or each byte as its Unicode character in UTF-8 with LF line ends.
enum class TextForm : uint8_t { Cp437, Utf8 };

struct Options {
  bool rememberPlace = false;             // QUIRE_REMEMBER=1
  TextForm exportForm = TextForm::Cp437;  // QUIRE_EXPORT
};

class Machine {
 public:
  explicit Machine(const VideoConfig& video);
  virtual ~Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- Memory -------------------------------------------------------------
  uint8_t Peek(uint32_t linear) const { return memory_[linear & (kMemorySize - 1)]; }
  void Poke(uint32_t linear, uint8_t value);
  uint16_t Peek16(uint32_t linear) const {
    return static_cast<uint16_t>(Peek(linear) | Peek(linear + 1) << 8);
  }
  void Poke16(uint32_t linear, uint16_t value) {
    Poke(linear, static_cast<uint8_t>(value));
    Poke(linear + 1, static_cast<uint8_t>(value >> 8));
  }
  uint8_t* MemoryAt(uint32_t linear) { return memory_.data() + linear; }
  const uint8_t* MemoryAt(uint32_t linear) const { return memory_.data() + linear; }

  // The cells of the displayed text page (page 0 of the segment of the
  // current mode), 80 columns and 50 rows of room, character then attribute.
  const uint8_t* DisplayedPage() const { return MemoryAt(Linear(video_.DisplaySegment(), 0)); }
  // Rows of the displayed page written since the last ClearDirtyRows (bit r for row r + 1).
  uint64_t DirtyRows() const { return dirtyRows_; }
  void ClearDirtyRows() { dirtyRows_ = 0; }
  void MarkAllDirty() { dirtyRows_ = ~uint64_t{0}; }

  // --- BIOS services --------------------------------------------------------
  // INT 10h, the video service, at register level.
  void Int10(Registers& r) { video_.Call(*this, r); }
  // INT 11h, the equipment flags.
  uint16_t Int11() const { return video_.EquipmentFlags(); }
  VideoBios& Video() { return video_; }
  const VideoBios& Video() const { return video_; }

  // INT 16h function 01h: is a keystroke waiting? Nothing is taken.
  bool KeyWaiting();
  // INT 16h function 00h: the next keystroke, waiting for it.
  uint16_t ReadKeystroke();
  // INT 28h, the DOS idle call issued while waiting for a key.
  void Idle();
  // How many idle calls the reader has made (tests look at it).
  int IdleCount() const { return idleCount_; }
  // Ctrl-Break pressed since the last look (the BIOS break flag).
  bool TakeBreak();

  // --- I/O ports ------------------------------------------------------------
  virtual uint8_t In(uint16_t port);
  virtual void Out(uint16_t port, uint8_t value);

  // --- Console layer --------------------------------------------------------
  Console& Con() { return console_; }

  // --- Runtime services -----------------------------------------------------
  virtual uint64_t Milliseconds() { return 0; }
  // A pause; shows the screen first so that a message shown for it is seen.
  void Pause(uint32_t milliseconds);
  // An environment variable: the exact name first, else one that differs only in case.
  virtual std::optional<std::string> GetEnv(const std::string& name) const;
  // Command-line parameters, ParamStr(1) .. ParamStr(ParamCount()).
  const std::vector<std::string>& Params() const { return params_; }
  void SetParams(std::vector<std::string> params) { params_ = std::move(params); }

  // The runtime's file search: `name` in each directory of `directories` (a
  // list separated by ";", or ":" on the host), in order; the expanded full
  // path of the first match. Names match without regard to case.
  virtual std::optional<std::string> FindFileAlong(const std::string& /*name*/,
                                                   const std::string& /*directories*/) const {
    return std::nullopt;
  }
  // A name of at most `room` characters that opens the file at `path` (a full
  // path from FindFileAlong): on the PC the path itself, which always fits.
  virtual std::optional<std::string> FittingName(const std::string& path, std::size_t room) {
    if (path.size() > room) return std::nullopt;
    return path;
  }

  // Opens the file at `path` (as FindFileAlong gives it) for reading; null
  // when it cannot be opened.
  virtual std::unique_ptr<InputFile> OpenForReading(const std::string& /*path*/) { return nullptr; }

  // --- DOS files and the printer device ----------------------------------
  // The DOS services return the DOS error code, 0 on success.
  enum class OpenMode : uint8_t {
    Read,       // an existing file, for reading
    CreateNew,  // a file that must not exist yet, created for writing
    Overwrite,  // created for writing, or an existing one cut to length 0
    Append,     // an existing file, for writing at its end
  };
  virtual uint16_t DosOpen(const std::string& /*name*/, OpenMode /*mode*/, int16_t& /*handle*/) {
    return kDosFileNotFound;
  }
  virtual uint16_t DosWrite(int16_t /*handle*/, const uint8_t* /*data*/, uint16_t /*count*/) {
    return kDosInvalidHandle;
  }
  virtual uint16_t DosClose(int16_t /*handle*/) { return kDosInvalidHandle; }
  virtual uint16_t DosDelete(const std::string& /*name*/) { return kDosFileNotFound; }

  // The system printer device "LPT1", opened once for writing in raw mode.
  virtual uint16_t OpenPrinterDevice() { return 0; }
  // INT 17h function 02h for printer 0: the status byte (no printer by default).
  virtual uint8_t PrinterStatus() { return kPrinterAbsent; }
  // Bytes to the printer device, passed on at once.
  virtual uint16_t PrinterWrite(const uint8_t* /*data*/, std::size_t /*count*/) {
    return kDosWriteFault;
  }
  // One print command has sent its last byte: a spooler completes its job here.
  virtual uint16_t PrintoutDone() { return 0; }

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

  static constexpr uint16_t kDosFileNotFound = 2, kDosAccessDenied = 5, kDosInvalidHandle = 6,
                            kDosWriteFault = 29;
  static constexpr uint8_t kPrinterAbsent = 0x30;

  // --- What the user turned on beyond the reader's own behaviour ----------
  // Chosen by the host from its QUIRE_* settings; all off unless set.
  Options& Opts() { return options_; }
  const Options& Opts() const { return options_; }

  // The reader's own small files kept from run to run (the remembered place),
  // by a plain file name; nothing when a file is missing or cannot be read.
  virtual std::optional<std::string> ReadStateFile(const std::string& /*name*/) {
    return std::nullopt;
  }
  // Replaces the whole file at once; false when it could not be written.
  virtual bool WriteStateFile(const std::string& /*name*/, const std::string& /*contents*/) {
    return false;
  }

  // Exit procedures, run newest first by RunExitProcedures at every end.
  void AddExitProcedure(std::function<void()> procedure);
  void RunExitProcedures();

  // The bell character written through the console.
  virtual void Bell() {}
  // Text written through the console's text output (not direct writes).
  virtual void ConsoleText(const uint8_t* /*text*/, std::size_t /*length*/) {}
  // The console cleared its window (text written before it is no longer on the screen).
  virtual void ConsoleCleared() {}

 protected:
  // Show video memory (the idle points: key waits and polls, pauses).
  virtual void Present() {}
  // Move host input into the keyboard buffer; wait for some when `block`.
  virtual void PumpKeys(bool /*block*/) {}
  virtual void Sleep(uint32_t /*milliseconds*/) {}
  // Host keystrokes arrive here; a break ends the next key read.
  void PushKeystroke(uint16_t keystroke) { keyboardBuffer_.push_back(keystroke); }
  void PushBreak() { breakPending_ = true; }

 private:
  std::vector<uint8_t> memory_;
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
  int idleCount_ = 0;
};

}  // namespace quire::pc
