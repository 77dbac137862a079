#pragma once
// The binder: a publication source laid out into the image the reader reads
// (the record followed by the text block), every line checked and encoded,
// and the result proven to decode back through the reader's own decoder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bind/source.h"
#include "bind/source_parser.h"

namespace quire::bind {

struct BindSummary {
  std::size_t lines = 0;            // LineCount
  std::size_t menuScreenLines = 0;  // MenuScreenLineCount
  std::size_t sections = 0;
  std::size_t menuEntries = 0;
  std::size_t textBytes = 0;   // of the text block, line ends included
  std::size_t plainBytes = 0;  // the same lines stored without phrase codes
  std::size_t volumes = 1;     // the images of a book too big for one
};

struct BoundImage {
  std::vector<uint8_t> image;  // exactly kImageSize bytes: the only volume, or the first
  BindSummary summary;
  // A book too big for one image: every volume in order, the first included,
  // each exactly kImageSize bytes. Empty for a book of one image.
  std::vector<std::vector<uint8_t>> volumes;
};

// Lays out a parsed source as one image. Faults go to `diagnostics` and give nullopt.
std::optional<BoundImage> LayOut(const PublicationSource& source, Diagnostics& diagnostics);

// LayOut of lines whose stored forms are made and that were checked before:
// `stored` holds one for each text line and then each menu-screen line.
std::optional<BoundImage> LayOutStored(const PublicationSource& source,
                                       const std::vector<std::vector<uint8_t>>& stored,
                                       Diagnostics& diagnostics);

// The image of lines already stored (text lines only), with the settings of
// `frame`: without the checks and the read-back of LayOut, for a volume shown
// while it is still being bound, which LayOutStored lays out once complete.
std::vector<uint8_t> OpenImage(const PublicationSource& frame,
                               const std::vector<std::vector<uint8_t>>& stored);

// A line's stored form (without the final 13), as LayOut stores it.
std::vector<uint8_t> StoredForm(const SourceLine& line, bool compressed);

// LayOut's check of one line: false, and the fault reported, when it cannot be stored.
bool CheckLine(const PublicationSource& source, const SourceLine& line, Diagnostics& diagnostics);

// Lays out a parsed source as a book: one image where it fits one, exactly as
// LayOut; else volumes of up to kMaxVolumes, each a whole image.
std::optional<BoundImage> LayOutBook(PublicationSource source, Diagnostics& diagnostics);

enum class SourceFormat {
  kByExtension,  // Markdown for .md and .markdown, plain text for .txt, the source format otherwise
  kSource,
  kMarkdown,
  kText,
};

// The format that `--from` names: "markdown", "text", "qsrc" (or "source").
std::optional<SourceFormat> FormatNamed(std::string_view name);

// Whether a file of this name is a source (.qsrc, .md, .markdown, .txt)
// rather than an image or a book.
bool IsSourcePath(const std::filesystem::path& path);

// The format a file of this name is read in.
SourceFormat FormatOf(const std::filesystem::path& path, SourceFormat chosen);

// Parses (in the given format) and lays out a source held in memory; `path`
// anchors the paths it names.
std::optional<BoundImage> BindSource(std::string_view content, const std::filesystem::path& path,
                                     SourceFormat format, Diagnostics& diagnostics,
                                     ParseOptions options = {});

// Reads, parses and lays out the source file named `path`; messages name it
// as given.
std::optional<BoundImage> BindSourceFile(const std::filesystem::path& path,
                                         Diagnostics& diagnostics,
                                         SourceFormat format = SourceFormat::kByExtension,
                                         ParseOptions options = {});

// The decoded text of a stored line as DecodeLine gives it (formatting bytes
// kept): what the round trip compares with.
std::vector<uint8_t> ExpectedDecoding(const SourceLine& line);

// A one-paragraph report of a bind for the terminal.
std::string SummaryText(const BindSummary& summary);

}  // namespace quire::bind
