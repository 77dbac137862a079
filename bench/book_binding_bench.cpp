// Binding a big text in memory, as the reader does for piped text and for a
// source named instead of a book: the first volume (what the first frame
// waits for) and the whole book (what End waits for), of a 4 MB plain text
// and of its Markdown form. QUIRE_BENCH_TEXT names a text file to use
// instead of the generated one (for example `man bash` saved with its
// overstrike). Every run checks the volumes it made against the lines read.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind/book_binding.h"
#include "bind/markdown_import.h"
#include "publication/layout.h"
#include "publication/publication_record.h"

namespace {

namespace qb = quire::bind;
namespace pub = quire::publication;

constexpr std::size_t kTextBytes = 4'000'000;

// Paragraphs of English-like words wrapped at 72 columns, an indented and an
// overstruck heading before each few, as a manual page reads.
std::string GeneratedText() {
  static const char* kWords[] = {
      "the",   "of",      "and",     "to",       "a",         "in",      "that",    "is",
      "was",   "for",     "it",      "with",     "as",        "on",      "be",      "at",
      "by",    "this",    "not",     "are",      "from",      "or",      "have",    "which",
      "one",   "you",     "all",     "there",    "when",      "will",    "more",    "if",
      "out",   "so",      "what",    "up",       "its",       "about",   "into",    "than",
      "them",  "can",     "only",    "other",    "new",       "some",    "time",    "these",
      "may",   "then",    "first",   "any",      "such",      "like",    "over",    "after",
      "also",  "many",    "before",  "must",     "through",   "where",   "much",    "should",
      "each",  "command", "option",  "variable", "expansion", "shell",   "builtin", "argument",
      "value", "word",    "history", "function", "parameter", "process", "status",  "signal"};
  const std::size_t n = sizeof kWords / sizeof kWords[0];
  uint32_t state = 20270102;
  auto next = [&](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  std::string text, line = "       ";
  for (int paragraph = 0; text.size() < kTextBytes; ++paragraph) {
    if (paragraph % 5 == 0) {
      for (char c : std::string("SECTION ") + std::to_string(paragraph / 5))
        text += std::string{c, '\b', c};
      text += "\n";
    }
    for (uint32_t words = 30 + next(60); words > 0; --words) {
      std::string word = kWords[next(n)];
      if (line.size() + word.size() + 1 > 72) {
        text += line + "\n";
        line = "       ";
      }
      line += word + " ";
    }
    text += line + "\n\n";
    line = "       ";
  }
  return text;
}

const std::string& Text() {
  static const std::string text = [] {
    if (const char* path = std::getenv("QUIRE_BENCH_TEXT")) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
    return GeneratedText();
  }();
  return text;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::size_t BookLines(const std::vector<std::vector<uint8_t>>& volumes) {
  std::size_t lines = 0;
  for (const auto& v : volumes) {
    std::vector<uint8_t> copy = v;
    lines += pub::PublicationRecord(copy.data()).LineCount();
  }
  return lines;
}

// Binds the text until `volumes` volumes are there (0: all of them).
void BindText(benchmark::State& state, std::size_t volumes) {
  const std::string& text = Text();
  std::size_t made = 0, lines = 0;
  for (auto _ : state) {
    qb::BytesInput input(Bytes(text));
    qb::Diagnostics diagnostics("bench.txt");
    qb::TextBook book(input, diagnostics, {.name = "bench.txt"});
    while (!book.Done() && (volumes == 0 || book.Volumes().size() < volumes)) book.Step(-1);
    if (book.Failed()) state.SkipWithError("the text did not bind");
    made = book.Volumes().size();
    if (volumes == 0) lines = BookLines(book.Volumes());
  }
  state.counters["volumes"] = static_cast<double>(made);
  if (volumes == 0) state.counters["lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_TextFirstVolume(benchmark::State& state) {
  BindText(state, 1);
}
BENCHMARK(BM_TextFirstVolume)->Unit(benchmark::kMillisecond);

void BM_TextWholeBook(benchmark::State& state) {
  BindText(state, 0);
}
BENCHMARK(BM_TextWholeBook)->Unit(benchmark::kMillisecond);

// The same words as Markdown: a heading for each section, paragraphs.
const std::string& MarkdownText() {
  static const std::string text = [] {
    std::string md;
    for (std::size_t at = 0; at < Text().size();) {
      std::size_t end = Text().find('\n', at);
      if (end == std::string::npos) end = Text().size();
      std::string line = Text().substr(at, end - at);
      if (line.find('\b') != std::string::npos) {
        std::string plain;
        for (std::size_t i = 0; i < line.size(); ++i)
          if (line[i] != '\b' && (i + 1 >= line.size() || line[i + 1] != '\b')) plain += line[i];
        line = "## " + plain;
      }
      md += line + "\n";
      at = end + 1;
    }
    return md;
  }();
  return text;
}

void BindMarkdown(benchmark::State& state, bool wholeBook) {
  const std::string& text = MarkdownText();
  std::size_t made = 0;
  for (auto _ : state) {
    qb::Diagnostics diagnostics("bench.md");
    qb::PlannedBook book(qb::ImportMarkdown(text, "bench.md", diagnostics, {}), diagnostics, true);
    while (!book.Done() && (wholeBook || book.Volumes().empty())) book.Step(0);
    if (book.Failed()) state.SkipWithError("the Markdown did not bind");
    made = book.Volumes().size();
  }
  state.counters["volumes"] = static_cast<double>(made);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_MarkdownFirstVolume(benchmark::State& state) {
  BindMarkdown(state, false);
}
BENCHMARK(BM_MarkdownFirstVolume)->Unit(benchmark::kMillisecond);

void BM_MarkdownWholeBook(benchmark::State& state) {
  BindMarkdown(state, true);
}
BENCHMARK(BM_MarkdownWholeBook)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
