/*
 * Puts a book's image and the web reader's files into one folder. The reader's files are all read
 * into memory before the folder is made, so a missing one leaves the target untouched. The first
 * of them is the page, whose title placeholder is filled from the image's record. The image itself
 * is written last, as a script that sets a global of the window.
 */
#include "bind/web_folder.h"

#include <string_view>
#include <system_error>
#include <vector>

#include "bind/cp437.h"
#include "bind/output_file.h"
#include "publication/layout.h"
#include "publication/publication_record.h"

namespace quire::bind {

namespace fs = std::filesystem;

namespace {

std::string HtmlText(std::string_view text) {
  std::string html;
  // Going byte by byte is sound for UTF-8, as bytes of longer characters are 80h or above and
  // match none of the four tests.
  for (char c : text) {
    if (c == '&') {
      html += "&amp;";
    } else if (c == '<') {
      html += "&lt;";
    } else if (c == '>') {
      html += "&gt;";
    } else if (c == '"') {
      html += "&quot;";
    } else {
      html += c;
    }
  }
  return html;
}

// The title row's text as the page's title, in UTF-8.
std::string TitleOf(std::span<const uint8_t> image) {
  // The image must hold at least kRecordSize bytes.
  std::vector<uint8_t> record(image.begin(), image.begin() + publication::kRecordSize);
  publication::PublicationRecord view(record.data());
  std::string title;
  auto field = view.Title();
  for (std::size_t i = 0; i < field.size(); ++i) title += Cp437ToUtf8(field[i]);
  // A title of blanks alone finds no first character and ends as "quire".
  std::size_t first = title.find_first_not_of(' '), last = title.find_last_not_of(' ');
  title = first == std::string::npos ? "" : title.substr(first, last - first + 1);
  return title.empty() ? "quire" : title;
}

std::optional<std::string> WriteText(const fs::path& target, const std::string& text) {
  return WriteOutputFile(target, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                         false);
}

}  // namespace

std::string Base64(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Missing bytes count as zero bits: the single byte 4Dh makes 4D0000h, digits 19 and 16, hence
    // "TQ==".
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    text += kDigits[group >> 18 & 63];
    text += kDigits[group >> 12 & 63];
    text += i + 1 < bytes.size() ? kDigits[group >> 6 & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return text;
}

std::string BookScript(std::span<const uint8_t> image) {
  std::size_t used = image.size();
  while (used > 0 && image[used - 1] == 0) --used;
  // Base64 has no quote or backslash, so the string needs no escaping. The bytes 05 00 00 give
  // size 3 and "BQ==".
  return "window.quireBook = {size: " + std::to_string(image.size()) + ", image: \"" +
         Base64(image.first(used)) + "\"};\n";
}

std::optional<std::string> WriteWebFolder(const fs::path& folder, const fs::path& reader,
                                          std::span<const uint8_t> image) {
  std::vector<std::vector<uint8_t>> files;
  for (const char* name : kWebReaderFiles) {
    std::string fault;
    auto bytes = ReadWholeFile(reader / name, &fault);
    if (!bytes)
      return "cannot read the web reader's " + (reader / name).string() + ": " + fault +
             " (build it with make web, or name its folder with --web-reader)";
    files.push_back(std::move(*bytes));
  }
  std::error_code error;
  fs::create_directories(folder, error);
  // What counts is that a folder stands there now, so an existing one will do.
  if (!fs::is_directory(folder, error))
    return "cannot make the folder " + folder.string() + (error ? ": " + error.message() : "");
  std::string page(files[0].begin(), files[0].end());
  std::size_t at = page.find("@TITLE@");
  // The 7 is the placeholder's length; a page without one is written unchanged.
  if (at != std::string::npos) page.replace(at, 7, HtmlText(TitleOf(image)));
  if (auto fault = WriteText(folder / kWebReaderFiles[0], page)) return fault;
  for (std::size_t i = 1; i < files.size(); ++i)
    if (auto fault = WriteOutputFile(folder / kWebReaderFiles[i], files[i], false)) return fault;
  return WriteText(folder / "book.js", BookScript(image));
}

}  // namespace quire::bind
