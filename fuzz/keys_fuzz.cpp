// Fuzz target: the terminal key decoder. The first byte chooses UTF-8 or a
// one-byte locale; then comes a stream of inputs, each a kind byte (bit 0: a
// key code rather than a byte of input; bits 1-7: milliseconds since the
// previous input) and two value bytes, with a flush whenever the kind byte
// is FFh. A flush always gives out whatever the decoder held.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  namespace host = quire::host;
  if (size == 0) return 0;
  host::KeyDecoder utf8;
  host::KeyDecoder latin1([](const uint8_t* bytes, std::size_t, char32_t& character) {
    character = bytes[0];
    return 1;
  });
  host::KeyDecoder& decoder = data[0] & 1 ? latin1 : utf8;
  std::vector<host::PcKey> keys;
  for (std::size_t i = 1; i + 3 <= size; i += 3) {
    if (data[i] == 0xFF) {
      decoder.Flush(keys);
      if (decoder.Holding()) __builtin_trap();
      continue;
    }
    host::TermInput input;
    input.keyCode = data[i] & 1;
    // Key codes: ncurses' and our own modified ones.
    input.value = input.keyCode ? 0x100u + (data[i + 1] << 8 | data[i + 2]) % 0x1F00u : data[i + 2];
    decoder.Feed(input, data[i] >> 1, keys);
  }
  decoder.Flush(keys);
  if (decoder.Holding()) __builtin_trap();
  return 0;
}
