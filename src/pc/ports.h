#pragma once
// How the PC reaches its host: five small ports. The Terminal shows video
// memory and brings the keys (and holds the waits); the Disk holds the files
// and drives; the Printer stands behind the device LPT1 and INT 17h; the
// Programs are what a program line can run; the Environment has the clock,
// the variables, the date and the reader's state files. Every operation has a
// do-nothing default, the port of a host that has no such part, so a host
// implements only what it has; the PC (pc/machine.h) uses each through its
// port and never asks which host it runs on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quire::pc {

class Machine;

// DOS error codes, as the DOS services return them (0 is success).
inline constexpr uint16_t kDosFileNotFound = 2, kDosPathNotFound = 3, kDosAccessDenied = 5,
                          kDosInvalidHandle = 6, kDosBadFormat = 11, kDosInvalidDrive = 15,
                          kDosWriteFault = 29, kDosGeneralFailure = 31, kDosFileExists = 80;

// DOS file attributes.
inline constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04;

// INT 17h status of a parallel port without a printer.
inline constexpr uint8_t kPrinterAbsent = 0x30;

// How a file is opened: for reading (the runtime's Reset); for reading and
// writing (INT 21h 3Dh); created for writing where none is (3Ch as the swap
// layer uses it, the runtime's Rewrite of a name it found free); created or
// an existing one cut to length 0 (Rewrite); an existing one for writing at
// its end (Append).
enum class OpenMode : uint8_t { Read, ReadWrite, CreateNew, Overwrite, Append };

// A directory entry as find-first (any attributes) reports it.
struct DirEntry {
  std::string name;
  bool directory = false;
  uint16_t date = 0, time = 0;  // DOS packed forms
};

// INT 21h 36h.
struct DiskSpace {
  uint16_t sectorsPerCluster = 0, freeClusters = 0, bytesPerSector = 0;
};

// The runtime's GetDate.
struct Date {
  uint16_t year = 2026;
  uint8_t month = 1, day = 1;
};

// --- Terminal: cells out, keys in, the wait --------------------------------
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows video memory (`pc.DisplayedPage()`, the rows written since the
  // last time): at the idle points, the key waits and polls and the pauses.
  virtual void Present(Machine& /*pc*/) {}
  // Moves what was typed into the PC's keyboard buffer (pc.PushKeystroke,
  // pc.PushBreak); `block`: waits until something comes. A terminal without
  // keys has nothing to wait for and gives a break, which ends the reader.
  virtual void PumpKeys(Machine& pc, bool block);
  // A pause of `milliseconds`, the screen already shown.
  virtual void Sleep(Machine& /*pc*/, uint32_t /*milliseconds*/) {}
  // The bell character written through the console.
  virtual void Bell() {}
  // Text written through the console's text output (not direct writes), and
  // the console's clearing of its window (what was written before is gone).
  virtual void ConsoleText(const uint8_t* /*text*/, std::size_t /*length*/) {}
  virtual void ConsoleCleared() {}
  // A program is about to run: it gets the screen as shown and the keyboard;
  // and it has ended: the reader takes them back.
  virtual void HandOver(Machine& /*pc*/) {}
  virtual void TakeBack(Machine& /*pc*/) {}
  // The display adapter's I/O ports (3D8h, 3DAh): a read gives what the PC's
  // adapter answers unless the terminal says otherwise; writes are seen here.
  virtual uint8_t PortRead(uint16_t /*port*/, uint8_t adapterValue) { return adapterValue; }
  virtual void PortWritten(uint16_t /*port*/, uint8_t /*value*/) {}
};

// --- Disk: the files and drives --------------------------------------------
// A file of a disk opened through the DOS handle layer.
class DiskFile {
 public:
  virtual ~DiskFile() = default;
  // Up to `count` bytes into `data`, `done` of them read (fewer at the end);
  // the DOS error of a failed read.
  virtual uint16_t Read(uint8_t* data, uint16_t count, uint16_t& done) = 0;
  // `count` bytes, `done` of them written: fewer when the disk is full, which
  // is no error to DOS; the DOS error of any other failure.
  virtual uint16_t Write(const uint8_t* data, uint16_t count, uint16_t& done) = 0;
  // The position, from the start of the file (all the reader needs).
  virtual uint16_t Seek(uint32_t /*position*/) { return kDosAccessDenied; }
  // The last handle on the file is closed: 0, or the DOS error of bytes that
  // did not reach the disk.
  virtual uint16_t Close() { return 0; }
  // A device rather than a file of a disk (IOCTL 4400h, bit 7): its reads
  // need not end, so the reader reads no text from it.
  virtual bool IsDevice() const { return false; }
};

class Disk {
 public:
  virtual ~Disk() = default;

  // --- Names ------------------------------------------------------------
  // The runtime's file search: `name` in each directory of `directories` (a
  // list separated by ";", or ":" on the host), in order; the expanded full
  // path of the first match. Names match without regard to case.
  virtual std::optional<std::string> FindFileAlong(const std::string& /*name*/,
                                                   const std::string& /*directories*/) const {
    return std::nullopt;
  }
  // A file of the reader's own (HELP.DOC) where the system keeps it, for when
  // the working directory and the path hold none.
  virtual std::optional<std::string> FindOwnFile(const std::string& /*name*/) const {
    return std::nullopt;
  }
  // A name of at most `room` characters that opens the file at `path` (a full
  // path from FindFileAlong): the path itself where it fits.
  virtual std::optional<std::string> FittingName(const std::string& path, std::size_t room) {
    if (path.size() > room) return std::nullopt;
    return path;
  }
  // The runtime's expansion of a name into a full path: drive (where the disk
  // has drives), directories from the root, "." and ".." resolved.
  virtual std::string ExpandFileName(const std::string& name) const { return name; }
  // Find-first with every attribute allowed, a relative name from the
  // current directory.
  virtual std::optional<DirEntry> FindFirst(const std::string& /*name*/) const {
    return std::nullopt;
  }
  // The program search (the run-program layer's steps 2 and 3): whether an
  // entry that `name` names as written is a program, on the PC any entry that
  // find-first reports; and `name` along `directories` as a program, on the
  // PC any file that the file search finds.
  virtual bool HasProgramEntry(const std::string& name) const {
    return FindFirst(name).has_value();
  }
  virtual std::optional<std::string> FindProgramAlong(const std::string& name,
                                                      const std::string& directories) const {
    return FindFileAlong(name, directories);
  }
  // Whether names are told apart by case. The PC's are not: a program's name
  // is put in capitals, as DOS keeps it.
  virtual bool NamesHaveCase() const { return false; }

  // --- Files ------------------------------------------------------------
  // Opens `name` in `mode` (created with `attributes`); 0 and the file, or the
  // DOS error. Every disk refuses to write to, cut or delete a read-only file
  // (5) and creates no file over one that exists with CreateNew (80).
  virtual uint16_t Open(const std::string& /*name*/, OpenMode mode, uint8_t /*attributes*/,
                        std::unique_ptr<DiskFile>& /*file*/) {
    return mode == OpenMode::CreateNew || mode == OpenMode::Overwrite ? kDosAccessDenied
                                                                      : kDosFileNotFound;
  }
  virtual uint16_t Delete(const std::string& /*name*/) { return kDosFileNotFound; }
  virtual uint16_t SetAttributes(const std::string& /*name*/, uint8_t /*attributes*/) {
    return kDosFileNotFound;
  }

  // --- Drives (0 = A: unless said otherwise) ----------------------------
  virtual uint8_t CurrentDrive() const { return 2; }  // 19h
  virtual void SetCurrentDrive(uint8_t /*drive*/) {}  // 0Eh
  // The current directory of `drive` (1 = A:, 0 the current drive) with its
  // letter, as the runtime's GetDir gives it ("C:\BOOKS").
  virtual std::string GetDir(uint8_t /*drive*/) const { return "C:\\"; }
  // The runtime's ChDir: a path with a drive letter makes that drive current too.
  virtual uint16_t ChDir(const std::string& /*path*/) { return 0; }
  // 1Bh: the media descriptor byte of the current drive (F8h a fixed disk).
  virtual uint8_t MediaDescriptor() const { return 0xF8; }
  // 36h for `drive` (1 = A:, 0 the current drive): false for an invalid drive.
  virtual bool FreeSpace(uint8_t /*drive*/, DiskSpace& /*space*/) const { return false; }

  // An idle point: what was closed since the last one is settled (a file
  // written through a link takes the target's place, a download is handed over).
  virtual void Settle() {}
};

// --- Printer: behind LPT1 and INT 17h --------------------------------------
class Printer {
 public:
  virtual ~Printer() = default;
  // The device LPT1 is opened (once, for the whole run).
  virtual uint16_t Open() { return 0; }
  // INT 17h function 02h for printer 0: the status byte.
  virtual uint8_t Status() { return kPrinterAbsent; }
  // Why the printer is not ready, or why its last printout failed, as code
  // page 437 text for the status row: empty where the host cannot tell.
  virtual std::string Fault() { return {}; }
  // Bytes to the printer, passed on at once; the DOS error when not all went.
  virtual uint16_t Write(const uint8_t* /*data*/, std::size_t /*count*/) { return kDosWriteFault; }
  // One print command has sent its last byte: a spooler completes its job here.
  virtual uint16_t Done() { return 0; }
};

// --- Programs: what a program line can run ---------------------------------
// A program file that the loader found and can run.
struct ChildProgram {
  std::string path;         // as the host will start it
  uint32_t memoryNeed = 0;  // bytes of conventional memory it needs to load
};

class Programs {
 public:
  virtual ~Programs() = default;
  // The loader's look at `path`: 0 and the program, or the DOS error (2 not
  // found, 5 access denied, 11 bad format).
  virtual uint16_t Open(const std::string& /*path*/, ChildProgram& /*child*/) {
    return kDosFileNotFound;
  }
  // Runs a loaded program until it ends: 0, or the DOS error of a start that failed.
  virtual uint16_t Run(Machine& /*pc*/, const ChildProgram& /*child*/,
                       const std::string& /*tail*/) {
    return kDosFileNotFound;
  }
};

// --- Environment: the clock, the variables, the state files ----------------
class Environment {
 public:
  virtual ~Environment() = default;
  // A clock in milliseconds, from any start.
  virtual uint64_t Milliseconds() { return 0; }
  // An environment variable: the exact name first, else one that differs only in case.
  virtual std::optional<std::string> GetEnv(const std::string& /*name*/) const {
    return std::nullopt;
  }
  virtual Date Today() const { return {}; }
  // The reader's own small files kept from run to run (the remembered place),
  // by a plain file name; nothing when a file is missing or cannot be read.
  virtual std::optional<std::string> ReadStateFile(const std::string& /*name*/) {
    return std::nullopt;
  }
  // Replaces the whole file at once; false when it could not be written.
  virtual bool WriteStateFile(const std::string& /*name*/, const std::string& /*contents*/) {
    return false;
  }
};

// The ports a PC is made of; a null one stands for a host without that part.
struct Ports {
  Terminal* terminal = nullptr;
  Disk* disk = nullptr;
  Printer* printer = nullptr;
  Programs* programs = nullptr;
  Environment* environment = nullptr;
};

}  // namespace quire::pc
