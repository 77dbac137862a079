#pragma once
// What tigetstr answers: null where the description lacks the capability, and
// (char*)-1 for a name that is no string capability; either way nothing to send.

namespace quire::host {

inline bool HasCapability(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

}  // namespace quire::host
