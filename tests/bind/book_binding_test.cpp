// A book bound a volume at a time, as the reader binds what it shows: plain
// text read as it comes makes the book quire-bind makes of it, is cut where
// a book ends, and shows its first lines, and what a slow input brings, in
// an open volume that only grows.
#include "bind/book_binding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bind/reader_binding.h"
#include "bind/text_import.h"
#include "bind_helpers.h"
#include "publication/image.h"
#include "publication/layout.h"
#include "publication/publication_record.h"

namespace quire::bind {
namespace {

namespace pub = quire::publication;

// The span looks into the string's own storage, so the string must outlive every use of the span.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Numbered lines of words, a blank line after every `paragraph` of them.
std::string Paragraphs(std::size_t lines, std::size_t paragraph, std::size_t width = 60) {
  std::string text;
  for (std::size_t i = 1; i <= lines; ++i) {
    // The padding may run past the width and is cut back below, so each line is exactly `width`
    // characters long, whatever its number.
    std::string line = "line " + std::to_string(i) + " of the text that goes on";
    while (line.size() < width) line += " and on";
    text += line.substr(0, width) + "\n";
    // Zero means no blank lines at all; the test first keeps the remainder from dividing by zero.
    // 300 lines with a paragraph of 7 get 42 blank ones.
    if (paragraph && i % paragraph == 0) text += "\n";
  }
  return text;
}

// Lines of hexadecimal numbers, which phrase compression leaves as they are.
std::string Numbers(std::size_t lines) {
  std::string text;
  // Five numbers of 8 digits, 4 blanks and the line end take 45 characters. The largest value
  // here, 100,000 * 97, still fits 8 hexadecimal digits.
  char line[64];
  for (std::size_t i = 1; i <= lines; ++i) {
    std::snprintf(line, sizeof line, "%08zx %08zx %08zx %08zx %08zx\n", i, i * 7, i * 13, i * 31,
                  i * 97);
    text += line;
    if (i % 9 == 0) text += "\n";
  }
  return text;
}

// A text's bytes a few at a time, with a wait for more between the pieces.
class Trickle : public TextInput {
 public:
  Trickle(const std::string& text, std::size_t piece) : text_(text), piece_(piece) {}
  Got Read(std::vector<uint8_t>& into, std::size_t room, int /*waitMs*/) override {
    // Checked before the wait, so the end is told at once after the last piece.
    if (at_ == text_.size()) return Got::kEnd;
    // The flag turns at each call, so a wait comes before every piece. Ten bytes in pieces of 4
    // give: nothing, 4, nothing, 4, nothing, 2, end.
    if ((waited_ = !waited_)) return Got::kNothingYet;
    // The caller's room limits the piece too, and the last piece is whatever is left.
    const std::size_t n = std::min({piece_, room, text_.size() - at_});
    into.insert(into.end(), text_.begin() + static_cast<std::ptrdiff_t>(at_),
                text_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return Got::kBytes;
  }
  void Close() override { ++closed; }
  // Counts the calls, so that a test can tell one close from none or two.
  int closed = 0;

 private:
  // A reference, not a copy: the text must live as long as the input.
  const std::string& text_;
  std::size_t piece_;
  std::size_t at_ = 0;
  bool waited_ = false;
};

// Steps a binding to its end.
void Finish(BookBinding& book) {
  // The guard turns a binding that makes no progress into a failed test instead of an endless
  // loop.
  for (int guard = 0; !book.Done() && guard < 1'000'000; ++guard) book.Step(0);
  // A fatal failure leaves only this helper; the calling test goes on with its own checks.
  ASSERT_TRUE(book.Done());
}

std::vector<std::vector<uint8_t>> Streamed(TextInput& input, const std::string& name,
                                           std::size_t openFirstLines = 0) {
  Diagnostics diagnostics(name);
  TextBookOptions options;
  options.name = name;
  options.openFirstLines = openFirstLines;
  TextBook book(input, diagnostics, options);
  Finish(book);
  EXPECT_FALSE(book.Failed()) << (diagnostics.Messages().empty() ? "" : diagnostics.Messages()[0]);
  return book.Volumes();
}

// Takes a copy, which stays alive while the record reads from it. The count leaves out menu-screen
// lines.
uint16_t LineCountOf(std::vector<uint8_t> image) {
  return pub::PublicationRecord(image.data()).LineCount();
}

struct TextCase {
  const char* what;
  std::string text;
};

// The volumes are compared byte for byte with those of a binding that has the whole text at hand,
// so both the contents and the places of the cuts must agree, however the input arrives.
TEST(TextBook, MakesTheBookQuireBindMakesOfTheSameText) {
  const TextCase cases[] = {
      {"one volume", Paragraphs(300, 7)},
      {"volumes cut after blank lines", Paragraphs(6000, 9)},
      {"volumes without a blank line", Paragraphs(5000, 0)},
      {"overstrike, colours and tabs",
       Repeat("N\bNA\bAM\bME\bE\n\t_\bi_\bt \x1b[31mred\x1b[0m and \x1b[1mbold\x1b[m\n\n", 4000)},
      {"CR LF line ends, no last line end", Repeat("a line\r\n", 9000) + "last"},
      {"lines too long for the reader", Repeat(std::string(300, 'w') + " x\n", 900)},
      {"more lines than a volume's line table", Repeat("\n", 40000)},
      {"UTF-8 and a transliterated script",
       Repeat("caf\xc3\xa9 \xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb\n", 12000)},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::BindOutcome whole = testing::BindPlain(c.text, "t.txt");
    // Fatal, since the result is dereferenced next and an unbound one holds no value.
    ASSERT_TRUE(whole.bound) << (whole.messages.empty() ? "" : whole.messages[0]);
    const std::vector<std::vector<uint8_t>> want = testing::VolumesOf(*whole.bound);
    BytesInput all(Bytes(c.text));
    EXPECT_EQ(Streamed(all, "t.txt"), want) << "read at once";
    // An odd size makes pieces end inside things that belong together. The CR LF lines are 8 bytes
    // long, so a first piece of 4093 ends 5 bytes into one; the UTF-8 lines are 15 bytes long, and
    // there it ends after the first byte of a two-byte letter.
    Trickle pieces(c.text, 4093);
    EXPECT_EQ(Streamed(pieces, "t.txt"), want) << "read as it comes";
  }
}

TEST(TextBook, ATextPastWhatABookHoldsIsCutAfterItsLastVolume) {
  // 100,000 lines and a blank one after every ninth make 111,111, more than 64 volumes take. The
  // numbers do not compress, so the size stays large.
  const std::string text = Numbers(100000);
  Trickle input(text, 1 << 16);
  Diagnostics diagnostics("t.txt");
  TextBook book(input, diagnostics, {.name = "t.txt"});
  Finish(book);
  EXPECT_FALSE(book.Failed());
  ASSERT_EQ(book.Volumes().size(), pub::kMaxVolumes);
  EXPECT_EQ(book.CutNote(), "only its first 64 volumes are shown, the most a book holds");
  // The input must be closed once the last volume is full, although it still has text to give.
  EXPECT_EQ(input.closed, 1) << "the writer is not kept waiting";
  std::size_t lines = 0;
  for (const auto& v : book.Volumes()) {
    EXPECT_EQ(pub::ValidateImage(v), std::nullopt);
    lines += LineCountOf(v);
  }
  // Some lines must be missing, but the lower bound shows that the volumes were well filled before
  // the cut.
  EXPECT_LT(lines, 100000u + 100000u / 9);
  EXPECT_GT(lines, 60000u);
  // Without the cut every line would have come.
  const std::string fits = Numbers(20000);
  BytesInput all(Bytes(fits));
  Diagnostics quiet("t.txt");
  TextBook whole(all, quiet, {.name = "t.txt"});
  Finish(whole);
  EXPECT_EQ(whole.CutNote(), "");
}

TEST(TextBook, AnInputPastTheByteLimitIsCutAtItsLastWholeLine) {
  const std::string row = std::string(29, 'r') + "\n";  // 30 bytes
  struct Case {
    std::size_t bytes;
    bool cut;
    uint16_t lines;
  };
  for (Case c : {Case{1000, false, 34}, Case{1020, true, 34}, Case{990, false, 33}}) {
    SCOPED_TRACE(c.bytes);
    std::string text = Repeat(row, 40).substr(0, c.bytes);
    if (!c.cut && text.back() != '\n') text += "\n";
    Trickle input(text, 64);
    Diagnostics diagnostics("standard input");
    TextBookOptions options;
    options.name = "standard input";
    // Without a cut the limit equals the size of the text: an input that just reaches it must not
    // be reported as cut.
    options.byteLimit = c.cut ? 1000 : text.size();
    options.inputName = "standard input";
    TextBook book(input, diagnostics, options);
    Finish(book);
    ASSERT_EQ(book.Volumes().size(), 1u);
    EXPECT_EQ(LineCountOf(book.Volumes()[0]), c.cut ? 33 : c.lines);
    EXPECT_EQ(book.CutNote(),
              c.cut ? "only the first 1,000 bytes of standard input are shown" : "");
  }
}

TEST(TextBook, TheFirstLinesAreShownBeforeTheFirstVolumeIsFull) {
  const std::string text = Paragraphs(6000, 9);
  BytesInput input(Bytes(text));
  Diagnostics diagnostics("t.txt");
  TextBookOptions options;
  options.name = "t.txt";
  options.openFirstLines = 200;
  TextBook book(input, diagnostics, options);
  // A single step must be enough to have something to show.
  book.Step(-1);
  ASSERT_EQ(book.Volumes().size(), 1u);
  EXPECT_TRUE(book.LastOpen());
  // A copy, because the steps that follow put a longer volume in its place.
  std::vector<uint8_t> open = book.Volumes()[0];
  EXPECT_EQ(LineCountOf(open), 200);
  EXPECT_EQ(pub::ValidateImage(open), std::nullopt);
  Finish(book);
  std::vector<uint8_t> closed = book.Volumes()[0];
  EXPECT_FALSE(book.LastOpen());
  EXPECT_GT(LineCountOf(closed), 200);
  // The open volume's lines stand in the closed one as they stood: its line
  // table and text are the start of the closed volume's.
  testing::Opened before(open), after(closed);
  // Lines count from 1. The check is fatal so that one shift does not report 200 differing lines.
  for (uint16_t line = 1; line <= 200; ++line) ASSERT_EQ(before.Decode(line), after.Decode(line));
  // And the book is the one quire-bind makes.
  testing::BindOutcome whole = testing::BindPlain(text, "t.txt");
  EXPECT_EQ(book.Volumes(), testing::VolumesOf(*whole.bound));
}

TEST(TextBook, WhatASlowInputBringsIsShownAndStaysInItsVolume) {
  // Blank lines early in each volume: a cut there would take shown lines back.
  std::string text;
  for (int i = 0; i < 6000; ++i)
    text +=
        (i % 1000 == 990 ? std::string() : "a line of a slowly written log " + std::to_string(i)) +
        "\n";
  Trickle input(text, 8000);
  Diagnostics diagnostics("log");
  TextBookOptions options;
  options.name = "log";
  options.openFirstLines = 200;
  TextBook book(input, diagnostics, options);
  std::vector<uint16_t> shown;  // the open volume's lines, each time it is shown
  std::size_t closedVolumes = 0;
  // Steps by hand instead of calling Finish, as the open volume has to be looked at after each
  // step.
  for (int guard = 0; !book.Done() && guard < 100000; ++guard) {
    book.Step(0);
    if (book.LastOpen()) {
      shown.push_back(LineCountOf(book.Volumes().back()));
      if (book.Volumes().size() - 1 == closedVolumes) {
        // Every image shown is one the reader takes.
        ASSERT_EQ(pub::ValidateImage(book.Volumes().back()), std::nullopt);
      }
    }
    if (!book.LastOpen()) closedVolumes = book.Volumes().size();
  }
  ASSERT_TRUE(book.Done());
  EXPECT_GT(shown.size(), 5u) << "each wait for the input shows what has come";
  ASSERT_GT(book.Volumes().size(), 1u);
  // A piece of 8000 bytes is about 230 of these lines, so the first two showings belong to the
  // first volume, which may not end up shorter than they were.
  EXPECT_GE(LineCountOf(book.Volumes()[0]), *std::max_element(shown.begin(), shown.begin() + 2))
      << "a volume keeps the lines it showed";
  std::size_t lines = 0;
  for (const auto& v : book.Volumes()) lines += LineCountOf(v);
  // No line may be lost or doubled where one volume ends and the next begins.
  EXPECT_EQ(lines, 6000u);
}

TEST(TextBook, AnEmptyInputBindsNothing) {
  BytesInput input(Bytes(""));
  Diagnostics diagnostics("standard input");
  TextBook book(input, diagnostics, {.name = "standard input"});
  // A failed binding must still count as done, or the steps would run to the guard.
  Finish(book);
  EXPECT_TRUE(book.Failed());
  EXPECT_EQ(book.BytesRead(), 0u);
  EXPECT_TRUE(book.Volumes().empty());
}

TEST(TextReader, StandardInputIsNamedByAManualPagesHeaderLine) {
  struct Case {
    const char* text;
    const char* title;
  };
  // The title is taken from the first line that is not blank, and only if it begins and ends with
  // the same name and section. Overstruck letters count once. Different ends, a name that stands
  // alone and empty brackets leave the input's own name.
  const Case cases[] = {
      {"BASH(1)        General Commands Manual        BASH(1)\n\nNAME\n", "BASH(1)"},
      {"\n\n  LS(1)   User Commands   LS(1)\n", "LS(1)"},
      {"G\bGI\bIT\bT-\b-L\bLO\bOG\bG(1)  Git Manual  G\bGI\bIT\bT-\b-L\bLO\bOG\bG(1)\n",
       "GIT-LOG(1)"},
      {"LS(1)   User Commands   BASH(1)\n", "standard input"},
      {"commit 4706bc461273f0aa763fd6e968c1a2667aae3af9\nAuthor: a\n", "standard input"},
      {"PRINTF(3)\n", "standard input"},
      {"x() y()\n", "standard input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Diagnostics diagnostics("standard input");
    TextReader reader("standard input", diagnostics, {}, true);
    std::string text = c.text;
    for (std::size_t at = 0; at < text.size();) {
      // Each case must end in a line end: without one the search gives npos, end + 1 wraps to 0
      // and the loop starts again.
      std::size_t end = text.find('\n', at);
      reader.Line(Bytes(text.substr(at, end - at)));
      at = end + 1;
    }
    EXPECT_EQ(std::string(reader.Source().title.begin(), reader.Source().title.end()), c.title);
  }
  Diagnostics diagnostics("bash.txt");
  PublicationSource file = ImportText(Bytes(cases[0].text), "bash.txt", diagnostics);
  EXPECT_EQ(std::string(file.title.begin(), file.title.end()), "bash.txt")
      << "a file keeps its name";
}

TEST(PlannedBook, AReaderKeepsTheFirst64VolumesOfABiggerSource) {
  // Two text lines fit beside the 255-line menu screen in each volume.
  const std::string row = std::string(250, 'x') + "\n";
  // 64 * 2 + 5 is 133 lines, which at two a volume would need 67 volumes. Compression is off
  // because equal rows would shrink and more would fit.
  const std::string source = "@compression off\n@section Only\n" + Repeat(row, 64 * 2 + 5) +
                             "@menu-screen\n" + Repeat(row, 255) + "@end\n";
  Diagnostics diagnostics("t.qsrc");
  PlannedBook book(ParseSource(source, "/tmp", diagnostics), diagnostics, true);
  Finish(book);
  EXPECT_FALSE(book.Failed()) << (diagnostics.Messages().empty() ? "" : diagnostics.Messages()[0]);
  EXPECT_EQ(book.Volumes().size(), pub::kMaxVolumes);
  EXPECT_EQ(book.CutNote(), "only its first 64 volumes are shown, the most a book holds");
  // One section is one menu entry, however many volumes its lines are spread over.
  EXPECT_EQ(book.MenuEntries(), 1u);
}

TEST(ReaderBinding, AnEmptyStandardInputHasNothingToShow) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With the writing end closed, a read finds the end at once; left open, it would wait for bytes
  // that do not come.
  close(fds[1]);
  ReaderSource source;
  source.fd = fds[0];
  auto supply = BindForReader(source);
  // The test makes no step of its own, so the failure must be known when BindForReader returns.
  EXPECT_TRUE(supply->Binding().Failed());
  EXPECT_TRUE(supply->Empty());
}

}  // namespace
}  // namespace quire::bind
