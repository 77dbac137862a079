// Phrase compression: the binder's optimal parse against a greedy one, in
// bytes and in time, on a large generated English-like text and on the
// bundled manual. Every line of both encodings is decoded by the reader's
// DecodeLine and compared with its source before anything is reported.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bind/binder.h"
#include "bind/phrase_encoder.h"
#include "bind/source_parser.h"
#include "publication/layout.h"
#include "publication/line_decoding.h"

namespace {

namespace qb = quire::bind;
namespace pub = quire::publication;
using Line = std::vector<uint8_t>;

// A deterministic word generator: common English words drawn with a fixed
// linear congruential sequence, in sentences and paragraphs of varied length,
// wrapped at 72 columns.
std::vector<Line> GeneratedText(std::size_t bytes) {
  // The order matters, because the draw below favours low indexes. Adding, removing or moving a
  // word changes the whole text, and with it every figure measured on it.
  static const char* kWords[] = {
      "the",     "of",        "and",        "to",          "a",          "in",        "that",
      "is",      "was",       "he",         "for",         "it",         "with",      "as",
      "his",     "on",        "be",         "at",          "by",         "this",      "had",
      "not",     "are",       "but",        "from",        "or",         "have",      "an",
      "they",    "which",     "one",        "you",         "were",       "her",       "all",
      "she",     "there",     "would",      "their",       "we",         "him",       "been",
      "has",     "when",      "who",        "will",        "more",       "no",        "if",
      "out",     "so",        "said",       "what",        "up",         "its",       "about",
      "into",    "than",      "them",       "can",         "only",       "other",     "new",
      "some",    "could",     "time",       "these",       "two",        "may",       "then",
      "do",      "first",     "any",        "my",          "now",        "such",      "like",
      "our",     "over",      "man",        "me",          "even",       "most",      "made",
      "after",   "also",      "did",        "many",        "before",     "must",      "through",
      "back",    "years",     "where",      "much",        "your",       "way",       "well",
      "down",    "should",    "because",    "each",        "just",       "those",     "people",
      "how",     "too",       "little",     "state",       "good",       "very",      "make",
      "world",   "still",     "own",        "see",         "men",        "work",      "long",
      "get",     "here",      "between",    "both",        "life",       "being",     "under",
      "never",   "day",       "same",       "another",     "know",       "while",     "last",
      "might",   "us",        "great",      "old",         "year",       "off",       "come",
      "since",   "against",   "go",         "came",        "right",      "used",      "take",
      "three",   "reading",   "section",    "printer",     "screen",     "nothing",   "together",
      "whether", "rather",    "everything", "information", "government", "attention", "question",
      "however", "therefore", "thought",    "another",     "ever"};
  const std::size_t n = sizeof kWords / sizeof kWords[0];
  // The fixed seed makes each run produce the same text. The 32-bit unsigned state wraps around on
  // overflow, which serves as the modulus of the sequence.
  uint32_t state = 20261222;
  auto next = [&](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    // The lowest bits of such a sequence repeat after very few steps, so eight of them are dropped
    // before the remainder is taken. The result lies in 0 to range - 1, and range must not be
    // zero.
    return (state >> 8) % range;
  };
  // Words near the front of the list are drawn more often, as in English.
  auto word = [&] {
    // Keeping the smaller of two draws tilts the choice to the front: with four words, index 0
    // would come up in 7 of 16 cases and index 3 in 1 of 16.
    uint32_t a = next(static_cast<uint32_t>(n)), b = next(static_cast<uint32_t>(n));
    return std::string(kWords[a < b ? a : b]);
  };
  std::vector<Line> lines;
  std::string line;
  std::size_t total = 0;
  // Stores the current line even when it is empty, and counts one byte more than its length for
  // the line end.
  auto flush = [&] {
    lines.emplace_back(line.begin(), line.end());
    total += line.size() + 1;
    line.clear();
  };
  auto put = [&](const std::string& w) {
    // The 1 is the blank that goes before the word. A line of 66 characters still takes a word of
    // 5, making 72, while a word of 6 starts the next line, without a leading blank.
    if (line.size() + 1 + w.size() > 72) flush();
    if (!line.empty()) line += ' ';
    line += w;
  };
  // The size is tested only between paragraphs, so the text reaches the requested size and usually
  // runs past it by part of a paragraph.
  while (total < bytes) {
    int sentences = 2 + static_cast<int>(next(5));
    for (int s = 0; s < sentences; ++s) {
      int words = 5 + static_cast<int>(next(12));
      for (int w = 0; w < words; ++w) {
        std::string text = word();
        if (w == 0) text[0] = static_cast<char>(std::toupper(text[0]));
        // The last word takes the full stop and draws no number for a comma; changing that would
        // shift all later draws.
        if (w == words - 1) {
          text += ".";
        } else if (next(9) == 0) {
          text += ",";
        }
        put(text);
        // The next put adds a blank of its own, which makes two. The last sentence gets none, so a
        // paragraph does not end in a blank.
        if (w == words - 1 && s < sentences - 1) line += ' ';  // two blanks after a full stop
      }
    }
    flush();
    lines.emplace_back();  // an empty line between paragraphs
    total += 1;
  }
  return lines;
}

std::vector<Line> ManualText() {
  // The path starts from this source file's name as given at compile time: up from bench, then
  // down into books. A relative name is resolved against the working directory of the run.
  auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "books" / "manual.qsrc";
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qb::Diagnostics diagnostics(path.string());
  qb::PublicationSource source = qb::ParseSource(content, path.parent_path(), diagnostics);
  std::vector<Line> lines;
  for (const auto& l : source.lines) {
    // Lines of other kinds are left out, so the manual's figures cover its text lines only.
    if (l.kind == qb::LineKind::kText) lines.push_back(l.text);
  }
  // A file that cannot be opened gives empty content and is caught here by the missing lines. The
  // message does not stop the run.
  if (diagnostics.HasErrors() || lines.empty())
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
  return lines;
}

// Decodes one stored line with the reader's DecodeLine in a one-line image.
bool DecodesBack(const Line& stored, const Line& source) {
  // The zero fill also sets the first line table entry to 0, the start of the text block, which is
  // where the stored line is copied.
  std::vector<uint8_t> image(pub::kImageSize, 0);
  image[pub::offset::kLineCount] = 1;
  // Must agree with the encoders' second argument, which Measure passes as true.
  image[pub::offset::kPhraseCompression] = 1;
  std::copy(stored.begin(), stored.end(), image.begin() + pub::kRecordSize);
  image[pub::kRecordSize + stored.size()] = pub::kLineEnd;
  pub::Publication p;
  p.record = pub::PublicationRecord(image.data());
  p.text = pub::TextBlock(image.data() + pub::kRecordSize);
  quire::String255 s;
  pub::DecodeLine(p, 1, s, true);
  // The comparison is with the source after tab expansion, so a tab in the source does not count
  // as a mismatch by itself.
  Line expected = qb::ExpandTabs(source);
  return s.view() ==
         std::string_view(reinterpret_cast<const char*>(expected.data()), expected.size());
}

struct Sizes {
  // The three byte totals include one line end per line, so they compare like with like.
  std::size_t plain = 0, greedy = 0, optimal = 0, lines = 0;
  bool decodes = true;
};

Sizes Measure(const std::vector<Line>& lines) {
  Sizes s;
  for (const Line& l : lines) {
    Line optimal = qb::EncodeTextLine(l, true), greedy = qb::EncodeTextLineGreedy(l, true);
    s.plain += l.size() + 1;
    s.optimal += optimal.size() + 1;
    s.greedy += greedy.size() + 1;
    // After the first mismatch the flag stays false and no further line is decoded, but the sizes
    // are still summed to the end.
    s.decodes = s.decodes && DecodesBack(optimal, l) && DecodesBack(greedy, l);
    ++s.lines;
  }
  return s;
}

void Report(const char* name, const std::vector<Line>& lines) {
  Sizes s = Measure(lines);
  auto pct = [&](std::size_t v) {
    return 100.0 * static_cast<double>(v) / static_cast<double>(s.plain);
  };
  // The saving is a difference of unsigned totals and relies on the optimal one not being the
  // larger.
  std::printf(
      "%-10s %6zu lines  plain %6zu  greedy %6zu (%.1f%%)  optimal %6zu (%.1f%%)  "
      "optimal saves %zu bytes over greedy  decodes back: %s\n",
      name, s.lines, s.plain, s.greedy, pct(s.greedy), s.optimal, pct(s.optimal),
      s.greedy - s.optimal, s.decodes ? "yes" : "NO");
}

const std::vector<Line>& Generated() {
  // Built on the first call and kept, so the report and the benchmarks work on the same lines, and
  // main's report has already paid for building them.
  static const std::vector<Line> lines = GeneratedText(60000);
  return lines;
}
const std::vector<Line>& Manual() {
  static const std::vector<Line> lines = ManualText();
  return lines;
}

// Both encoders run through this one loop, with the choice fixed at compile time, so their times
// differ by the encoding alone.
template <bool Optimal>
void Encode(benchmark::State& state, const std::vector<Line>& (*text)()) {
  const auto& lines = text();
  std::size_t bytes = 0;
  for (const Line& l : lines) bytes += l.size() + 1;
  for (auto _ : state) {
    for (const Line& l : lines) {
      benchmark::DoNotOptimize(Optimal ? qb::EncodeTextLine(l, true)
                                       : qb::EncodeTextLineGreedy(l, true));
    }
  }
  // The rate is in bytes of source text, line ends included, not in encoded bytes, which keeps the
  // two encoders comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_Optimal(benchmark::State& state, const std::vector<Line>& (*text)()) {
  Encode<true>(state, text);
}
void BM_Greedy(benchmark::State& state, const std::vector<Line>& (*text)()) {
  Encode<false>(state, text);
}

// The whole bind of the generated text: checks, encoding, layout, the
// image check and the round trip through DecodeLine.
void BM_LayOutGenerated(benchmark::State& state) {
  qb::PublicationSource source;
  for (const Line& l : Generated()) {
    qb::SourceLine line;
    line.text = l;
    // One column entry for each byte of the text, all set to 1.
    line.columns.assign(l.size(), 1);
    source.lines.push_back(line);
  }
  for (auto _ : state) {
    // Made anew in each iteration, so messages from one bind do not carry over into the next.
    qb::Diagnostics diagnostics("generated");
    auto bound = qb::LayOut(source, diagnostics);
    if (!bound) state.SkipWithError("the generated text does not bind");
    benchmark::DoNotOptimize(bound);
  }
}

// The function itself is captured, not its lines, so registering the benchmark generates no text.
BENCHMARK_CAPTURE(BM_Optimal, generated_optimal, Generated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Greedy, generated_greedy, Generated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Optimal, manual_optimal, Manual)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Greedy, manual_greedy, Manual)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayOutGenerated)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both reports are printed before the arguments are read, so they appear whatever benchmarks are
  // selected. A failed decode shows as NO and leaves the exit code unchanged.
  Report("generated", Generated());
  Report("manual", Manual());
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows by now, so whatever is left is an error and ends the
  // run before any timing.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
