/*
 * Gathers bytes in an OutputFile's buffer and passes them on through Flush, reached from Put when
 * the buffer fills and from CloseFile for the rest. OpenForWriting must come first, since it
 * resets the handle and count that the writers check and share. DOS and printer codes are noted
 * rather than returned, and an earlier failure stays pending over later ones.
 */
#include "pc/runtime_files.h"

#include "unicode/cp437.h"

namespace quire::pc {

namespace {

void Flush(Machine& m, OutputFile& file) {
  if (file.count == 0) return;
  uint16_t code = m.DosWrite(file.handle, file.buffer.data(), file.count);
  // What could not be written is dropped, as the runtime drops a failed buffer.
  file.count = 0;
  m.NoteIOOutcome(code);
}

// Expects room for one byte: flushing as soon as the count reaches 1024 keeps the next index in
// range.
void Put(Machine& m, OutputFile& file, uint8_t byte) {
  file.buffer[file.count++] = byte;
  if (file.count == kFileBufferSize) Flush(m, file);
}

}  // namespace

void TestOpenForReading(Machine& m, const std::string& name) {
  int16_t handle = -1;
  uint16_t code = m.DosOpen(name, Machine::OpenMode::Read, handle);
  if (code == 0) m.DosClose(handle);
  m.NoteIOOutcome(code);
}

void OpenForWriting(Machine& m, OutputFile& file, const std::string& name, Machine::OpenMode mode,
                    TextForm form) {
  // Reset before the open, so that after a failure IsOpen answers false.
  file.handle = -1;
  file.count = 0;
  file.form = form;
  int16_t handle = -1;
  uint16_t code = m.DosOpen(name, mode, handle);
  if (code == 0) file.handle = handle;
  m.NoteIOOutcome(code);
}

void WriteByte(Machine& m, OutputFile& file, uint8_t byte) {
  if (!file.IsOpen()) {
    m.NoteIOOutcome(Machine::kDosInvalidHandle);
    return;
  }
  if (file.form == TextForm::Cp437) return Put(m, file, byte);
  // One byte may become several: 82h is é, stored as C3h A9h.
  std::string utf8;
  unicode::AppendUtf8(utf8, unicode::kCp437[byte]);
  for (char c : utf8) Put(m, file, static_cast<uint8_t>(c));
}

void WriteLineEnd(Machine& m, OutputFile& file) {
  if (!file.IsOpen()) {
    m.NoteIOOutcome(Machine::kDosInvalidHandle);
    return;
  }
  if (file.form == TextForm::Cp437) Put(m, file, 13);
  Put(m, file, 10);
}

void CloseFile(Machine& m, OutputFile& file) {
  if (!file.IsOpen()) {
    m.NoteIOOutcome(Machine::kDosInvalidHandle);
    return;
  }
  Flush(m, file);
  m.NoteIOOutcome(m.DosClose(file.handle));
  file.handle = -1;
}

void EraseFile(Machine& m, const std::string& name) {
  m.NoteIOOutcome(m.DosDelete(name));
}

void OpenPrinterChannel(Machine& m) {
  m.NoteIOOutcome(m.OpenPrinterDevice());
}

void WriteToPrinter(Machine& m, const uint8_t* data, std::size_t count) {
  m.NoteIOOutcome(m.PrinterWrite(data, count));
}

}  // namespace quire::pc
