#pragma once
// The runtime's text files for reading: lines of at most 255 characters, a
// Ctrl-Z (1Ah) ending the file, a read failure reported rather than hidden.
#include <cstdint>
#include <string>

#include "base/fixed_string.h"
#include "pc/machine.h"

namespace quire::pc {

class TextFile {
 public:
  TextFile() = default;
  ~TextFile() { Close(); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // False when the file cannot be opened, or is a device (whose reads need not end).
  bool Open(Machine& machine, const std::string& path);
  // True at the physical end and at a Ctrl-Z; also after a failed read, so
  // that no loop over the lines can run on.
  bool AtEnd();
  // The next line without its end (CR LF, LF or a lone CR). Characters after
  // the 255th of a line are skipped. False when a read failed.
  bool ReadLine(String255& line);
  void Close();

 private:
  // The next byte, -1 at the end, -2 after a failed read.
  int Peek();
  void Take() { ++next_; }

  static constexpr std::size_t kBufferSize = 4096;
  Machine* machine_ = nullptr;  // while a file is open
  int16_t handle_ = -1;
  uint8_t buffer_[kBufferSize] = {};
  std::size_t next_ = 0, filled_ = 0;
  bool ended_ = false, failed_ = false;
};

}  // namespace quire::pc
