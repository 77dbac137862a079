#include "host/cp437.h"

namespace quire::host {

std::optional<uint8_t> Cp437FromUnicode(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<uint8_t>(c);
  for (int code = 0x80; code < 0x100; ++code)
    if (kCp437[code] == c) return static_cast<uint8_t>(code);
  return std::nullopt;
}

std::string Cp437TextToUtf8(const std::string& text) {
  std::string out;
  for (char ch : text) {
    auto byte = static_cast<uint8_t>(ch);
    // The console acts on CR, BS and BEL instead of showing them; the shell's line end is LF.
    if (byte == '\r' || byte == 8 || byte == 7) continue;
    if (byte == '\n') {
      out.push_back('\n');
      continue;
    }
    AppendUtf8(out, kCp437[byte]);
  }
  return out;
}

}  // namespace quire::host
