#pragma once
// What tigetstr answers: null where the description lacks the capability, and
// (char*)-1 for a name that is no string capability; either way nothing to send.
#include <cstring>
#include <string>

namespace quire::host {

inline bool HasCapability(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

// A capability as the terminal is to receive it: padding ("$<5>") is for
// terminals of another age and is left out.
inline void AppendCapability(std::string& out, const char* text) {
  if (!HasCapability(text)) return;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
}

}  // namespace quire::host
