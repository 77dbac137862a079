#pragma once
// The one loop that hands all of a buffer to a write(2)-like call, across
// short writes and interruptions.
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace quire {

// `write(data, count)` gives the bytes it took, or -1 with errno set. The
// errno of the failure, 0 when every byte went; a call that takes nothing
// counts as a full disk (ENOSPC). `written`, when given, gets the bytes that went.
template <typename Write>
int WriteAll(Write&& write, const uint8_t* data, std::size_t count,
             std::size_t* written = nullptr) {
  std::size_t done = 0;
  int error = 0;
  while (done < count) {
    auto n = write(data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written != nullptr) *written = done;
  return error;
}

}  // namespace quire
