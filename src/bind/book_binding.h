#pragma once
// A book bound a volume at a time, so that a reader can show the first
// volume while the rest is bound: a parsed source whose volumes are planned
// first (PlannedBook), or plain text read and bound as it comes (TextBook),
// from a file or a pipe. Each volume is the image LayOutBook makes of it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bind/binder.h"
#include "bind/output_file.h"
#include "bind/source.h"
#include "bind/source_parser.h"
#include "bind/text_import.h"

namespace quire::bind {

class BookBinding {
 public:
  virtual ~BookBinding() = default;
  // Binds on: at most one more volume. `waitMs` is how long it may wait for
  // input that has not come yet (0 not at all, -1 as long as it takes).
  // True when it got on (a volume bound, or text taken in).
  virtual bool Step(int waitMs) = 0;
  // Nothing is left to bind: the book is complete, cut or failed.
  bool Done() const { return done_; }
  // An internal fault ended the binding (the diagnostics say which).
  bool Failed() const { return failed_; }
  // The volumes bound so far, in order, each exactly kImageSize bytes. The
  // last one may be open: bound as far as the text has come, and replaced
  // by a longer one (the same lines and more after them) as more comes.
  std::vector<std::vector<uint8_t>>& Volumes() { return volumes_; }
  // The first volume that is new or replaced since the last TakeChanges.
  std::size_t ChangedFrom() const { return changedFrom_; }
  void TakeChanges() { changedFrom_ = volumes_.size(); }
  // The last volume is open.
  bool LastOpen() const { return lastOpen_; }
  // The section-menu entries of the whole book, known from the start.
  virtual std::size_t MenuEntries() const = 0;
  // What the book leaves out of its text, when it ends before the text does:
  // a few words for the reader to show; empty when nothing is left out.
  const std::string& CutNote() const { return cutNote_; }
  // The input was cut short before it was bound (`note` says how), unless
  // the book was cut earlier in its text.
  void NoteCutInput(const std::string& note) {
    if (cutNote_.empty()) cutNote_ = note;
  }
  // Something the binding waits on (a file descriptor to poll), -1 when it
  // waits on nothing.
  virtual int WaitHandle() const { return -1; }
  // The counts of what is bound so far.
  const BindSummary& Summary() const { return summary_; }

 protected:
  // The volume's image and counts to the book; in place of the open one,
  // when there is one.
  void Add(BoundImage&& volume);
  // The open volume's image as it stands, new or in place of the last.
  void Show(std::vector<uint8_t>&& image);
  bool done_ = false;
  bool lastOpen_ = false;
  std::size_t changedFrom_ = 0;
  bool failed_ = false;
  std::vector<std::vector<uint8_t>> volumes_;
  std::string cutNote_;
  BindSummary summary_{.volumes = 0};
};

// A parsed source: checked and planned at once (the faults reported then),
// its volumes laid out one a step.
class PlannedBook : public BookBinding {
 public:
  // `cutPastLimit`: a source that needs more than kMaxVolumes volumes keeps
  // the first ones and says so (for a reader), rather than being refused.
  PlannedBook(PublicationSource source, Diagnostics& diagnostics, bool cutPastLimit = false);
  bool Step(int waitMs) override;
  std::size_t MenuEntries() const override { return menuEntries_; }
  // The volumes the plan makes (1 for a book of one image).
  std::size_t PlannedVolumes() const { return plan_.size(); }

 private:
  Diagnostics& diagnostics_;
  PublicationSource source_;  // the settings and menu screen, for every volume
  std::vector<SourceLine> lines_;
  std::vector<SourceSection> sections_;
  std::vector<std::vector<uint8_t>> stored_;  // every line's stored form, once encoded
  struct Volume {
    std::size_t firstLine = 0;
    std::size_t endLine = 0;
    bool continues = false;
  };
  std::vector<Volume> plan_;  // empty: one image, laid out as LayOut does
  std::size_t menuEntries_ = 0;
  bool single_ = false;
};

// Where a text's bytes come from, a piece at a time.
class TextInput {
 public:
  virtual ~TextInput() = default;
  enum class Got { kBytes, kNothingYet, kEnd };
  // Appends up to `room` bytes to `into`, waiting for them no longer than
  // `waitMs` (as BookBinding::Step). kEnd at the end, and on a read error.
  virtual Got Read(std::vector<uint8_t>& into, std::size_t room, int waitMs) = 0;
  virtual int WaitHandle() const { return -1; }
  // Nothing more will be read: a writer at the other end may stop.
  virtual void Close() {}
};

// Bytes already in memory.
class BytesInput : public TextInput {
 public:
  explicit BytesInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  Got Read(std::vector<uint8_t>& into, std::size_t room, int waitMs) override;

 private:
  std::span<const uint8_t> bytes_;
};

struct TextBookOptions {
  std::string name;            // the text's file name, or the stream's, for the title
  bool titleFromText = false;  // a manual page's header line names it (standard input)
  ParseOptions parse{};
  // For a reader: the first volume is shown open once it has this many
  // lines, before it is full (0: only whole volumes); and the open volume is
  // shown as far as the text has come whenever the input keeps it waiting.
  std::size_t openFirstLines = 0;
  // The most of the input that is read; the text is cut there.
  std::size_t byteLimit = kMaxSourceBytes;
  // How the input is named where it is cut ("the file", "standard input").
  std::string inputName = "the text";
};

// Plain text read and bound as it comes, the volumes cut where LayOutBook
// cuts them, so that the book is the one quire-bind makes of the same text.
// A text that needs more than kMaxVolumes volumes, or is longer than the
// byte limit, is cut there; CutNote says so.
class TextBook : public BookBinding {
 public:
  TextBook(TextInput& input, Diagnostics& diagnostics, TextBookOptions options);
  bool Step(int waitMs) override;
  std::size_t MenuEntries() const override { return 0; }
  int WaitHandle() const override { return ended_ ? -1 : input_.WaitHandle(); }
  // Of the input, what has been read.
  std::size_t BytesRead() const { return bytesRead_; }

 private:
  // Takes in what the input has; false when it had nothing.
  bool ReadMore(int waitMs);
  // The lines of the input line that ends at `end` (or the last one), into the open volume.
  void TakeLine(std::size_t end);
  // The open volume's lines before `end` as a volume of the book.
  void Close(std::size_t end);
  // The open volume as it stands, shown.
  void ShowOpen();
  // Where the open volume is best cut before line `full`, the first that does not fit.
  std::size_t CutPoint(std::size_t full) const;
  void Finish();
  void Cut(const std::string& note);

  TextInput& input_;
  Diagnostics& diagnostics_;
  TextBookOptions options_;
  TextReader reader_;
  std::vector<uint8_t> buffer_;  // read and not yet taken in
  std::size_t taken_ = 0;        // of buffer_
  std::size_t bytesRead_ = 0;
  bool detected_ = false;
  bool ended_ = false;
  // The open volume: its lines and their stored forms.
  std::vector<SourceLine> lines_;
  std::vector<std::vector<uint8_t>> stored_;
  std::size_t bytes_ = 0;       // stored bytes with line ends
  std::size_t shownLines_ = 0;  // of the open volume, shown (its cut comes after them)
  std::size_t closed_ = 0;      // volumes closed
  std::string limitNote_;       // the input went on past the byte limit
};

}  // namespace quire::bind
