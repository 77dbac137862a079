#pragma once
// The settings that turn on what the reader does beyond its own behaviour:
// QUIRE_REMEMBER (0 or 1) and QUIRE_EXPORT (cp437 or utf8). Unset or empty,
// each leaves the reader exactly as it is; an unknown value is refused at the
// start with one line naming the setting and its values.
#include <functional>
#include <optional>
#include <string>

#include "pc/machine.h"

namespace quire::host {

// `getenv` gives a variable's value or null. Nothing, and `error` set to the
// one-line message, when a value is not one the setting knows.
std::optional<pc::Options> ParseOptions(const std::function<const char*(const char*)>& getenv,
                                        std::string& error);

}  // namespace quire::host
