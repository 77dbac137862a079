#include "bind/book_binding.h"

#include <algorithm>
#include <iterator>

#include "publication/layout.h"

namespace quire::bind {

namespace pub = quire::publication;

TextInput::Got BytesInput::Read(std::vector<uint8_t>& into, std::size_t room, int /*waitMs*/) {
  if (bytes_.empty()) return Got::kEnd;
  const std::size_t n = std::min(room, bytes_.size());
  into.insert(into.end(), bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  bytes_ = bytes_.subspan(n);
  return Got::kBytes;
}

namespace {

// What one read asks for: a pipe gives less, a file in memory all it has.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;

// A limit as a message names it: in MiB where it is a whole number of them.
std::string Size(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : Thousands(bytes) + " bytes";
}

bool BlankLine(const SourceLine& line) {
  return line.kind == LineKind::kText && line.text.empty();
}

}  // namespace

TextBook::TextBook(TextInput& input, Diagnostics& diagnostics, TextBookOptions options)
    : input_(input),
      diagnostics_(diagnostics),
      options_(std::move(options)),
      reader_(options_.name, diagnostics, options_.parse, options_.titleFromText) {}

bool TextBook::ReadMore(int waitMs) {
  // One byte past the limit tells a text that goes on from one that ends there.
  const std::size_t room = options_.byteLimit + 1 - bytesRead_;
  const std::size_t before = buffer_.size();
  TextInput::Got got = input_.Read(buffer_, std::min(room, kReadPiece), waitMs);
  bytesRead_ += buffer_.size() - before;
  if (got == TextInput::Got::kNothingYet) return false;
  if (got == TextInput::Got::kEnd) ended_ = true;
  if (bytesRead_ > options_.byteLimit) {
    // The text is cut at the limit, after its last whole line there.
    buffer_.resize(buffer_.size() - (bytesRead_ - options_.byteLimit));
    auto lastEnd = std::find(buffer_.rbegin(), buffer_.rend(), uint8_t{'\n'});
    if (lastEnd != buffer_.rend())
      buffer_.resize(static_cast<std::size_t>(buffer_.rend() - lastEnd));
    ended_ = true;
    limitNote_ =
        "only the first " + Size(options_.byteLimit) + " of " + options_.inputName + " are shown";
    input_.Close();
  }
  return true;
}

bool TextBook::Step(int waitMs) {
  if (done_) return false;
  const std::size_t closed = closed_;
  bool progress = false;
  for (;;) {
    auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(taken_);
    auto newline = std::find(from, buffer_.end(), uint8_t{'\n'});
    if (newline != buffer_.end()) {
      TakeLine(static_cast<std::size_t>(newline - buffer_.begin()));
      progress = true;
      if (done_ || closed_ > closed) return true;
      // The first lines are shown before the first volume is full.
      if (options_.openFirstLines > 0 && closed_ == 0 && !lastOpen_ &&
          lines_.size() >= options_.openFirstLines) {
        ShowOpen();
        return true;
      }
      continue;
    }
    if (ended_) {
      if (taken_ < buffer_.size()) TakeLine(buffer_.size());
      if (!done_) Finish();
      return true;
    }
    // What is taken in is dropped before more is read.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
    if (ReadMore(progress ? 0 : waitMs)) {
      progress = true;
      continue;
    }
    // The input keeps the reader waiting: what has come is shown meanwhile.
    if (options_.openFirstLines > 0 && lines_.size() > shownLines_) {
      ShowOpen();
      return true;
    }
    return progress;
  }
}

void TextBook::TakeLine(std::size_t end) {
  if (!detected_) {
    // How the bytes are read is decided on what has come by the first line.
    reader_.Detect(std::span(buffer_).subspan(taken_));
    detected_ = true;
  }
  reader_.Line(std::span(buffer_).subspan(taken_, end - taken_));
  taken_ = std::min(end + 1, buffer_.size());
  PublicationSource& source = reader_.Source();
  for (SourceLine& line : source.lines) {
    if (done_) break;
    if (!CheckLine(source, line, diagnostics_)) {
      failed_ = done_ = true;
      break;
    }
    std::vector<uint8_t> stored = StoredForm(line, source.compression);
    const std::size_t size = stored.size() + 1;
    if (bytes_ + size > pub::kTextSize || lines_.size() + 1 > pub::kMaxLines) {
      if (closed_ + 1 == pub::kMaxVolumes) {
        // The last volume keeps all that fits; the rest of the text is left out.
        Close(lines_.size());
        Cut("only its first " + std::to_string(pub::kMaxVolumes) +
            " volumes are shown, the most a book holds");
        break;
      }
      Close(CutPoint(lines_.size()));
      if (done_) break;
    }
    bytes_ += size;
    lines_.push_back(std::move(line));
    stored_.push_back(std::move(stored));
  }
  source.lines.clear();
}

std::size_t TextBook::CutPoint(std::size_t full) const {
  // A cut after a blank line in the second half of the volume is taken over
  // one in the middle of a paragraph, as LayOutBook cuts; never before a line
  // that was shown in it.
  for (std::size_t j = full; j > full / 2 && j >= shownLines_; --j) {
    if (BlankLine(lines_[j - 1])) return j;
  }
  return full;
}

void TextBook::Close(std::size_t end) {
  PublicationSource volume = reader_.Source();
  volume.lines.assign(std::make_move_iterator(lines_.begin()),
                      std::make_move_iterator(lines_.begin() + static_cast<std::ptrdiff_t>(end)));
  std::vector<std::vector<uint8_t>> stored(
      std::make_move_iterator(stored_.begin()),
      std::make_move_iterator(stored_.begin() + static_cast<std::ptrdiff_t>(end)));
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(end));
  stored_.erase(stored_.begin(), stored_.begin() + static_cast<std::ptrdiff_t>(end));
  bytes_ = 0;
  for (const auto& s : stored_) bytes_ += s.size() + 1;
  shownLines_ = 0;
  ++closed_;
  std::optional<BoundImage> bound = LayOutStored(volume, stored, diagnostics_);
  if (!bound) {
    failed_ = done_ = true;
    return;
  }
  Add(std::move(*bound));
}

void TextBook::ShowOpen() {
  Show(OpenImage(reader_.Source(), stored_));
  shownLines_ = lines_.size();
}

void TextBook::Finish() {
  done_ = true;
  diagnostics_.SumUpCharacters();
  if (lines_.empty() && volumes_.empty()) {
    // No lines at all: the binder's own fault says so.
    failed_ = !LayOut(reader_.Source(), diagnostics_);
    return;
  }
  if (!lines_.empty()) Close(lines_.size());
  if (!failed_) cutNote_ = limitNote_;
}

void TextBook::Cut(const std::string& note) {
  cutNote_ = note;
  done_ = ended_ = true;
  input_.Close();
}

}  // namespace quire::bind
