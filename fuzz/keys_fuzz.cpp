// Fuzz target: the terminal key decoder. The input is a stream of inputs,
// each a kind byte (bit 0: a key code rather than a character; bits 1-7:
// milliseconds since the previous input) and two value bytes, with a flush
// whenever the kind byte is FFh. Every input is answered, and a held Esc is
// always given out by a flush.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  namespace host = quire::host;
  host::KeyDecoder decoder;
  std::vector<host::PcKey> keys;
  for (std::size_t i = 0; i + 3 <= size; i += 3) {
    if (data[i] == 0xFF) {
      decoder.Flush(keys);
      if (decoder.Holding()) __builtin_trap();
      continue;
    }
    host::TermInput input;
    input.keyCode = data[i] & 1;
    // Characters reach the whole Unicode range; key codes ncurses' and our own.
    input.value = input.keyCode ? 0x100u + (data[i + 1] << 8 | data[i + 2]) % 0x1F00u
                                : static_cast<uint32_t>(data[i + 1] << 8 | data[i + 2]) *
                                      (data[i + 1] & 0x80 ? 17u : 1u);
    decoder.Feed(input, data[i] >> 1, keys);
  }
  decoder.Flush(keys);
  if (decoder.Holding()) __builtin_trap();
  return 0;
}
