// The documents people have: every Markdown file that Debian's packages
// installed under /usr/share/doc on this machine (gzipped ones too) binds;
// one too big for one image binds as a book of volumes, each a whole image
// that the reader's check takes, together holding every line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bind/binder.h"
#include "bind/output_file.h"
#include "publication/image.h"
#include "publication/publication_record.h"

namespace quire::bind {
namespace {

namespace fs = std::filesystem;

const fs::path kDocs = "/usr/share/doc";

// The size test must come first: for "a.md" against ".markdown", 4 - 9 would wrap around and
// compare would throw out_of_range.
bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Nothing means the file could not be opened or read to its end; an empty file gives an empty
// string.
std::optional<std::string> Gunzipped(const fs::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string text;
  char buffer[65536];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  // gzread returns 0 at the end and -1 on an error, so the n that ended the loop tells the two
  // apart.
  bool ok = n == 0;
  gzclose(file);
  return ok ? std::optional<std::string>(text) : std::nullopt;
}

// The volumes of a book too big for one image, checked as the reader checks
// each: the fault of the first that fails, or nothing.
std::optional<std::string> VolumeFault(const BoundImage& book) {
  std::size_t lines = 0;
  for (std::size_t v = 0; v < book.volumes.size(); ++v) {
    std::vector<uint8_t> image = book.volumes[v];
    // The record is read only from an image that has passed the check.
    if (auto fault = publication::ValidateImage(image))
      return "volume " + std::to_string(v + 1) + ": " + *fault;
    lines += publication::PublicationRecord(image.data()).LineCount();
  }
  // No volume may drop or repeat a line unnoticed: their counts must add up to the count for the
  // whole book.
  if (lines != book.summary.lines)
    return "the volumes hold " + std::to_string(lines) + " lines of " +
           std::to_string(book.summary.lines);
  return std::nullopt;
}

TEST(DocFiles, EveryMarkdownFileUnderUsrShareDocBinds) {
  std::vector<fs::path> files;
  std::error_code error;
  // With the error code the walk does not throw: an error ends the loop, and the files found so
  // far are still tried. If the directory is missing, the list stays empty and the test is
  // skipped.
  for (auto it = fs::recursive_directory_iterator(
           kDocs, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    // Only this copy of the name is lowered, so README.MD matches while the path keeps its
    // spelling. The lambda takes unsigned char because tolower is undefined for negative values.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!it->is_regular_file()) continue;
    // No name can end in two of these, so a file is listed at most once.
    for (const char* ending : {".md", ".markdown", ".md.gz", ".markdown.gz"})
      if (EndsWith(name, ending)) files.push_back(it->path());
  }
  if (files.empty()) GTEST_SKIP() << "no Markdown files under " << kDocs << " on this machine";
  // Directory order is unspecified; sorting keeps the refusals in the same order from run to run.
  std::sort(files.begin(), files.end());

  std::size_t bound = 0, inVolumes = 0, mostVolumes = 0, gzipped = 0;
  std::vector<std::string> refused;
  for (const fs::path& file : files) {
    bool gz = file.extension() == ".gz" || file.extension() == ".GZ";
    gzipped += gz;
    std::optional<std::string> text;
    if (gz) {
      text = Gunzipped(file);
    } else if (auto bytes = ReadWholeFile(file)) {
      text = std::string(bytes->begin(), bytes->end());
    }
    if (!text) {
      refused.push_back(file.string() + ": cannot be read");
      continue;
    }
    // stem() drops the last extension, so README.md.gz is bound, and named in messages, as
    // README.md.
    fs::path named = gz ? file.parent_path() / file.stem() : file;
    Diagnostics diagnostics(named.string());
    if (std::optional<BoundImage> book =
            BindSource(*text, named, SourceFormat::kMarkdown, diagnostics)) {
      ++bound;
      if (book->volumes.empty()) continue;
      ++inVolumes;
      mostVolumes = std::max(mostVolumes, book->volumes.size());
      // The book is already counted as bound, so a bad volume shows up in the refused list and not
      // in the bound count.
      if (std::optional<std::string> fault = VolumeFault(*book))
        refused.push_back(file.string() + ": " + *fault);
      continue;
    }
    std::vector<std::string> faults = diagnostics.Messages();
    std::string why;
    for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 3); ++i)
      why += "\n  " + faults[i];
    refused.push_back(file.string() + ":" + why);
  }
  std::cout << "tried " << files.size() << " Markdown files under " << kDocs.string() << " ("
            << gzipped << " gzipped): " << bound << " bound, " << inVolumes
            << " of them too big for one image and bound as volumes (at most " << mostVolumes
            << "), " << refused.size() << " refused\n";
  RecordProperty("tried", static_cast<int>(files.size()));
  RecordProperty("in_volumes", static_cast<int>(inVolumes));
  // Comparing with an empty list, not just its size, makes a failure print each refused file with
  // its reasons.
  EXPECT_EQ(refused, std::vector<std::string>{});
  EXPECT_EQ(bound, files.size());
}

}  // namespace
}  // namespace quire::bind
