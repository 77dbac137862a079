/*
 * Gathers output bytes in a fixed buffer and passes them to the machine's DOS handle layer in
 * blocks. OpenForWriting resets the file and stores its handle, WriteByte and WriteLineEnd fill
 * the buffer through Put, and CloseFile flushes the rest before it gives up the handle. A failed
 * block is therefore noted at the write that filled the buffer or at the close. Printer data skips
 * the buffer and uses the handle kept in the machine.
 */
#include "pc/runtime_files.h"

#include <algorithm>

#include "unicode/cp437.h"

namespace quire::pc {

namespace {

// Hands `count` bytes to the system: a write that came out short found the disk full.
uint16_t WriteAll(Machine& m, int16_t handle, const uint8_t* data, uint16_t count) {
  uint16_t done = 0;
  uint16_t code = m.Dos().Write(handle, data, count, done);
  // DOS reports no error on a full disk: 1000 of 1024 bytes done with code 0 becomes error 29
  // here.
  return code != 0 ? code : done < count ? kDosWriteFault : 0;
}

void Flush(Machine& m, OutputFile& file) {
  if (file.count == 0) return;
  uint16_t code = WriteAll(m, file.handle, file.buffer.data(), file.count);
  // What could not be written is dropped, as the runtime drops a failed buffer.
  file.count = 0;
  m.NoteIOOutcome(code);
}

void Put(Machine& m, OutputFile& file, uint8_t byte) {
  // The index stays in range because a full buffer is emptied at once, even when its write fails:
  // the byte stored at 1023 makes the count 1024, and Flush sets it back to 0.
  file.buffer[file.count++] = byte;
  if (file.count == kFileBufferSize) Flush(m, file);
}

}  // namespace

void TestOpenForReading(Machine& m, const std::string& name) {
  int16_t handle = -1;
  uint16_t code = m.Dos().Open(name, OpenMode::Read, handle);
  if (code == 0) m.Dos().Close(handle);
  m.NoteIOOutcome(code);
}

void OpenForWriting(Machine& m, OutputFile& file, const std::string& name, OpenMode mode,
                    TextForm form) {
  file.handle = -1;
  file.count = 0;
  file.form = form;
  int16_t handle = -1;
  uint16_t code = m.Dos().Open(name, mode, handle);
  if (code == 0) file.handle = handle;
  m.NoteIOOutcome(code);
}

void WriteByte(Machine& m, OutputFile& file, uint8_t byte) {
  if (!file.IsOpen()) {
    m.NoteIOOutcome(kDosInvalidHandle);
    return;
  }
  if (file.form == TextForm::Cp437) return Put(m, file, byte);
  std::string utf8;
  unicode::AppendUtf8(utf8, unicode::kCp437[byte]);
  for (char c : utf8) Put(m, file, static_cast<uint8_t>(c));
}

void WriteLineEnd(Machine& m, OutputFile& file) {
  if (!file.IsOpen()) {
    m.NoteIOOutcome(kDosInvalidHandle);
    return;
  }
  if (file.form == TextForm::Cp437) Put(m, file, 13);
  Put(m, file, 10);
}

void CloseFile(Machine& m, OutputFile& file) {
  if (!file.IsOpen()) {
    m.NoteIOOutcome(kDosInvalidHandle);
    return;
  }
  Flush(m, file);
  m.NoteIOOutcome(m.Dos().Close(file.handle));
  file.handle = -1;
}

void EraseFile(Machine& m, const std::string& name) {
  m.NoteIOOutcome(m.Dos().Delete(name));
}

void OpenPrinterChannel(Machine& m) {
  m.NoteIOOutcome(m.Dos().Open("LPT1", OpenMode::Overwrite, m.PrinterChannel()));
}

void WriteToPrinter(Machine& m, const uint8_t* data, std::size_t count) {
  while (count > 0) {
    // The handle layer takes 16-bit counts, so 70000 bytes go as 65535 and then 4465; a failed
    // piece drops the rest.
    const auto piece = static_cast<uint16_t>(std::min<std::size_t>(count, UINT16_MAX));
    const uint16_t code = WriteAll(m, m.PrinterChannel(), data, piece);
    m.NoteIOOutcome(code);
    if (code != 0) return;
    data += piece;
    count -= piece;
  }
}

}  // namespace quire::pc
