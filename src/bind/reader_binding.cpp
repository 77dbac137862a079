#include "bind/reader_binding.h"

#include <string>
#include <vector>

#include "bind/markdown_import.h"
#include "bind/output_file.h"
#include "bind/source_parser.h"

namespace quire::bind {

namespace {

// A source that could not be read: nothing to bind, its fault reported.
class Refused : public BookBinding {
 public:
  Refused() { done_ = failed_ = true; }
  bool Step(int) override { return false; }
  std::size_t MenuEntries() const override { return 0; }
};

// A file's bytes, read whole before the binding begins.
class FileBytes : public TextInput {
 public:
  explicit FileBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), view_(bytes_) {}
  Got Read(std::vector<uint8_t>& into, std::size_t room, int waitMs) override {
    return view_.Read(into, room, waitMs);
  }

 private:
  std::vector<uint8_t> bytes_;
  BytesInput view_;
};

// Enough for the first screen of 50 rows, and a few pages on.
constexpr std::size_t kFirstShownLines = 200;

std::string LimitNote(const std::string& input) {
  return "only the first " + std::to_string(kMaxSourceBytes >> 20) + " MiB of " + input +
         " are shown";
}

// A parsed source's book, cut past the volumes a book holds, as a reader shows it.
std::unique_ptr<BookBinding> PlannedSource(std::string_view content,
                                           const std::filesystem::path& path, SourceFormat format,
                                           Diagnostics& diagnostics, const ParseOptions& options) {
  PublicationSource source = format == SourceFormat::kMarkdown
                                 ? ImportMarkdown(content, path, diagnostics, options)
                                 : ParseSource(content, path.parent_path(), diagnostics, options);
  diagnostics.SumUpCharacters();
  // A Markdown source with faults may lack lines; the lines of another are
  // still checked, so that one run lists every fault.
  if (format == SourceFormat::kMarkdown && diagnostics.HasErrors())
    return std::make_unique<Refused>();
  return std::make_unique<PlannedBook>(std::move(source), diagnostics, true);
}

}  // namespace

std::unique_ptr<BindingSupply> BindForReader(const ReaderSource& source) {
  const bool standardInput = source.path.empty();
  const std::string name = standardInput ? kStandardInputTitle : source.path.string();
  auto diagnostics = std::make_unique<Diagnostics>(name);
  std::unique_ptr<TextInput> input;
  std::unique_ptr<BookBinding> binding;
  SourceFormat format = standardInput && source.format == SourceFormat::kByExtension
                            ? SourceFormat::kText
                            : FormatOf(source.path, source.format);
  if (standardInput) {
    input = std::make_unique<DescriptorInput>(source.fd);
  } else {
    std::string fault;
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(source.path, &fault);
    if (!bytes) {
      diagnostics->Error({1, 1}, "cannot read the source file: " + fault);
      return std::make_unique<BindingSupply>(std::move(diagnostics), nullptr,
                                             std::make_unique<Refused>());
    }
    input = std::make_unique<FileBytes>(std::move(*bytes));
  }
  if (format == SourceFormat::kText) {
    TextBookOptions options;
    options.name = standardInput ? name : source.path.filename().string();
    options.titleFromText = standardInput;
    options.parse = source.options;
    options.inputName = standardInput ? name : "the file";
    // The first screens are shown before the first volume is full.
    options.openFirstLines = kFirstShownLines;
    binding = std::make_unique<TextBook>(*input, *diagnostics, std::move(options));
    auto supply = std::make_unique<BindingSupply>(std::move(diagnostics), std::move(input),
                                                  std::move(binding));
    supply->BindFirst();
    const auto& text = static_cast<const TextBook&>(supply->Binding());
    supply->SetEmpty(text.Failed() && text.BytesRead() == 0);
    return supply;
  } else {
    std::vector<uint8_t> bytes;
    const bool cut = ReadAll(*input, kMaxSourceBytes, bytes);
    // A source cut at the limit ends at its last whole line there.
    while (cut && !bytes.empty() && bytes.back() != '\n') bytes.pop_back();
    std::string content(bytes.begin(), bytes.end());
    const std::filesystem::path path = standardInput ? std::filesystem::path(name) : source.path;
    binding = PlannedSource(content, path, format, *diagnostics, source.options);
    if (cut) binding->NoteCutInput(LimitNote(name));
    auto supply = std::make_unique<BindingSupply>(std::move(diagnostics), std::move(input),
                                                  std::move(binding));
    supply->BindFirst();
    supply->SetEmpty(bytes.empty());
    return supply;
  }
}

}  // namespace quire::bind
