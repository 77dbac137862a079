#pragma once
// Writing the binder's products so that a failed run leaves nothing behind:
// the bytes go to a fresh file beside the target, which is renamed over the
// target only when it is complete.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quire::bind {

// Writes `bytes` to `target`. A new file gets mode 755 when `executable`, else
// 644, less the umask; a file that exists keeps its mode; a symbolic link is
// written through: the file it names is replaced and the link stays.
// Returns the fault as one line, or nullopt.
std::optional<std::string> WriteOutputFile(const std::filesystem::path& target,
                                           std::span<const uint8_t> bytes, bool executable);

// A bound book: the reader executable's bytes, the image, and the trailer
// "QUIREPUB" + the image's offset as unsigned 64-bit little-endian.
std::vector<uint8_t> BuildBook(std::span<const uint8_t> reader, std::span<const uint8_t> image);

// A bound book of several volumes: the reader, the volumes' images one after
// the other, and the trailer "QUIREVOL" + the first image's offset likewise.
std::vector<uint8_t> BuildBook(std::span<const uint8_t> reader,
                               std::span<const std::vector<uint8_t>> volumes);

// The bytes of a regular file. Anything else (missing, a directory, a device)
// gives nullopt, and `fault` (when given) says why in a few words.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                  std::string* fault = nullptr);

}  // namespace quire::bind
