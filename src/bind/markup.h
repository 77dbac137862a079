#pragma once
// The named markup of text lines and the bytes it stands for: read by the
// source parser, written back by the dump.
#include <cstdint>
#include <optional>
#include <string_view>

#include "publication/layout.h"

namespace quire::bind {

struct TextMarkup {
  std::string_view name;  // between the braces
  uint8_t byte;
};

// {page} is not here: it stands for the publication's own page-break character.
inline constexpr TextMarkup kTextMarkup[] = {
    {"b", publication::kBoldOn},      {"/b", publication::kBoldOff},
    {"i", publication::kItalicOn},    {"/i", publication::kItalicOff},
    {"u", publication::kUnderlineOn}, {"/u", publication::kUnderlineOff},
    {"tab", publication::kTab},       {"ff", publication::kFormFeed},
};

inline std::optional<uint8_t> MarkupByte(std::string_view name) {
  for (const TextMarkup& m : kTextMarkup)
    if (m.name == name) return m.byte;
  return std::nullopt;
}

inline std::optional<std::string_view> MarkupName(uint8_t byte) {
  for (const TextMarkup& m : kTextMarkup)
    if (m.byte == byte) return m.name;
  return std::nullopt;
}

}  // namespace quire::bind
