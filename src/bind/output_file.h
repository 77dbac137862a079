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

// The most of a source (a .qsrc or .md file, or the art an @ansi line names)
// that is ever read. A publication holds 16,800 lines of at most 255 columns
// in a text block of 64,512 bytes: prose, after phrase compression (six
// characters a byte at best) and its markup, binds from well under 1 MB of
// source, and the largest source that could still fit, a book of nothing but
// full-width coloured drawings, each row a run of one character, is some
// 13 MB. 16 MiB leaves room over that for comments and markup that bind to
// nothing. Raise it with the room that a source split into volumes can use.
inline constexpr std::size_t kMaxSourceBytes = std::size_t{16} << 20;
// The most of a reader program, or of a book (a reader with its image), that
// is read: a reader built for debugging with the sanitizers is some 30 MB.
inline constexpr std::size_t kMaxProgramBytes = std::size_t{256} << 20;

enum class FileKind { kSource, kProgram };

// The bytes of a regular file or a pipe, at most the limit of its kind; a
// file larger than that is refused before anything is read, one whose size is
// not known beforehand (a pipe, a file under /proc) once the limit is passed.
// Anything else (missing, a directory, a device) gives nullopt too, and
// `fault` (when given) says why in a few words.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                  std::string* fault = nullptr,
                                                  FileKind kind = FileKind::kSource);

}  // namespace quire::bind
