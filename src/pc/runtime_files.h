#pragma once
// The runtime's byte-wise buffered file writing and its printer channel, over
// the machine's DOS handle layer (the printer is its device LPT1). Every operation leaves its
// outcome pending in the machine (NoteIOOutcome), to be fetched once with TakeIOResult.
#include <array>
#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace quire::pc {

inline constexpr uint16_t kFileBufferSize = 1024;

// An output file with its buffer: bytes collect here and go to the system
// when the buffer is full and when the file is closed.
struct OutputFile {
  int16_t handle = -1;  // -1: not open
  uint16_t count = 0;   // bytes waiting in the buffer
  TextForm form = TextForm::Cp437;
  std::array<uint8_t, kFileBufferSize> buffer{};

  bool IsOpen() const { return handle >= 0; }
};

// Opens `name` for reading and closes it again: whether it can be read.
void TestOpenForReading(Machine& m, const std::string& name);
// Opens `file` for writing in `mode` (CreateNew, Overwrite or Append). In
// the UTF-8 form the bytes written are the PC's characters, each written as
// its Unicode character, and a line end is LF alone.
void OpenForWriting(Machine& m, OutputFile& file, const std::string& name, OpenMode mode,
                    TextForm form = TextForm::Cp437);
void WriteByte(Machine& m, OutputFile& file, uint8_t byte);
// The bytes 13, 10 (10 in the UTF-8 form).
void WriteLineEnd(Machine& m, OutputFile& file);
// Hands what is buffered to the system and closes the file.
void CloseFile(Machine& m, OutputFile& file);
void EraseFile(Machine& m, const std::string& name);

// The printer channel: unbuffered, every write passed on at once.
void OpenPrinterChannel(Machine& m);
void WriteToPrinter(Machine& m, const uint8_t* data, std::size_t count);

}  // namespace quire::pc
