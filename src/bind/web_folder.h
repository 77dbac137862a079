#pragma once
// A book's page on the web: the web reader's files (made by make web) and the
// book itself, in a folder that any static web server serves and that a
// browser also opens from a file:// address.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace quire::bind {

// The files of the web reader that a page is made of, besides the book.
inline constexpr const char* kWebReaderFiles[] = {"index.html", "quire.js", "quire-wasm.js"};

// Writes index.html (with the book's title), quire.js and quire-wasm.js from
// `reader`, and book.js with `image`, into `folder`, which is made when it is
// missing; other files there are left alone. The fault as one line, or nullopt.
std::optional<std::string> WriteWebFolder(const std::filesystem::path& folder,
                                          const std::filesystem::path& reader,
                                          std::span<const uint8_t> image);

// The book as the page's script holds it: the image in base64, without the
// zero bytes at its end, which the page puts back from the size it is told.
std::string BookScript(std::span<const uint8_t> image);

// Bytes in base64 (RFC 4648, with padding).
std::string Base64(std::span<const uint8_t> bytes);

}  // namespace quire::bind
