/*
 * Reads lines from a DOS handle through a buffer that Peek refills once next_ reaches filled_.
 * Peek does not consume and Take does; ReadLine leaves a Ctrl-Z untaken, so the end it marks still
 * holds for later calls until the next Open.
 */
#include "pc/text_file.h"

namespace quire::pc {

namespace {
constexpr int kEnd = -1, kFailed = -2;
constexpr uint8_t kCr = 13, kLf = 10, kCtrlZ = 0x1A;
}  // namespace

bool TextFile::Open(Machine& machine, const std::string& path) {
  Close();
  next_ = filled_ = 0;
  ended_ = failed_ = false;
  int16_t handle = -1;
  if (machine.Dos().Open(path, OpenMode::Read, handle) != 0) return false;
  if (machine.Dos().IsDevice(handle)) {
    machine.Dos().Close(handle);
    return false;
  }
  machine_ = &machine;
  handle_ = handle;
  return true;
}

void TextFile::Close() {
  if (machine_ != nullptr) machine_->Dos().Close(handle_);
  machine_ = nullptr;
  handle_ = -1;
}

int TextFile::Peek() {
  if (failed_) return kFailed;
  if (ended_ || machine_ == nullptr) return kEnd;
  if (next_ == filled_) {
    uint16_t got = 0;
    if (machine_->Dos().Read(handle_, buffer_, kBufferSize, got) != 0) {
      // Kept until the next Open, so later calls fail without reading again.
      failed_ = true;
      return kFailed;
    }
    if (got == 0) {
      ended_ = true;
      return kEnd;
    }
    next_ = 0;
    filled_ = got;
  }
  return buffer_[next_];
}

bool TextFile::AtEnd() {
  int c = Peek();
  return c == kEnd || c == kFailed || c == kCtrlZ;
}

bool TextFile::ReadLine(String255& line) {
  line.clear();
  for (;;) {
    int c = Peek();
    if (c == kFailed) return false;
    if (c == kEnd || c == kCtrlZ) return true;
    Take();
    if (c == kLf) return true;
    if (c == kCr) {
      // This Peek may refill the buffer, so a CR LF split across two reads still counts as one
      // line end.
      c = Peek();
      if (c == kFailed) return false;
      if (c == kLf) Take();
      return true;
    }
    line.Append(static_cast<uint8_t>(c));
  }
}

}  // namespace quire::pc
