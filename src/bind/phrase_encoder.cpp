#include "bind/phrase_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

#include "publication/layout.h"
#include "publication/phrase_dictionary.h"

namespace quire::bind {

namespace pub = quire::publication;

namespace {

constexpr std::size_t kTabWidth = 8;

// One step of a parse: the byte it stores and how many characters it covers.
struct Step {
  uint8_t code = 0;
  std::size_t covers = 1;
};

// A phrase as the parse compares it: its characters packed little-endian
// into a word, with the mask of the bytes they fill.
struct PackedPhrase {
  uint64_t bits = 0;
  uint64_t mask = 0;
  uint8_t code = 0;
  uint8_t length = 0;
};

// Phrases by the first two characters of their text (every phrase has at
// least two), longest first and by code among equals: the order in which a
// parse tries them, so that of two parses of one length it keeps the same.
struct PhraseIndex {
  std::array<uint16_t, 65536 + 1> start{};  // phrases of pair p: phrases[start[p] .. start[p + 1])
  std::vector<PackedPhrase> phrases;
};

const PhraseIndex& PhrasesByFirstPair() {
  static const PhraseIndex index = [] {
    std::vector<uint8_t> ordered;
    for (int code = pub::kFirstPhraseCode; code <= pub::kLastPhraseCode; ++code)
      ordered.push_back(static_cast<uint8_t>(code));
    std::stable_sort(ordered.begin(), ordered.end(), [](uint8_t a, uint8_t b) {
      return pub::Phrase(a).size() > pub::Phrase(b).size();
    });
    auto pair = [](uint8_t code) {
      auto p = pub::Phrase(code);
      return static_cast<std::size_t>(static_cast<uint8_t>(p[0])) << 8 | static_cast<uint8_t>(p[1]);
    };
    PhraseIndex by;
    for (uint8_t code : ordered) ++by.start[pair(code) + 1];
    for (std::size_t p = 0; p < 65536; ++p) by.start[p + 1] += by.start[p];
    by.phrases.resize(ordered.size());
    std::array<uint16_t, 65536> next{};
    std::copy(by.start.begin(), by.start.end() - 1, next.begin());
    for (uint8_t code : ordered) {
      PackedPhrase& packed = by.phrases[next[pair(code)]++];
      std::string_view text = pub::Phrase(code);
      for (std::size_t i = 0; i < text.size(); ++i) {
        packed.bits |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
        packed.mask |= uint64_t{0xFF} << (8 * i);
      }
      packed.code = code;
      packed.length = static_cast<uint8_t>(text.size());
    }
    return by;
  }();
  return index;
}

// The parse's working rows, kept from line to line: a bind encodes tens of
// thousands of lines.
struct ParseRows {
  std::vector<uint8_t> text;     // the line and eight zero bytes, for whole-word loads
  std::vector<uint32_t> blanks;  // blanks[i]: how many blanks stand from i on
  std::vector<uint32_t> best;
  std::vector<Step> choice;

  void Prepare(std::span<const uint8_t> line) {
    const std::size_t n = line.size();
    text.assign(line.begin(), line.end());
    text.resize(n + 8, 0);
    blanks.assign(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) blanks[i] = line[i] == ' ' ? blanks[i + 1] + 1 : 0;
  }

  // The eight bytes from `at`, little-endian.
  uint64_t Word(std::size_t at) const {
    uint64_t w = 0;
    std::memcpy(&w, text.data() + at, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
  }
};

ParseRows& Rows() {
  thread_local ParseRows rows;
  return rows;
}

// Every step that can stand at `at`: the literal byte, a tab for eight
// blanks, the phrases whose text begins there.
template <typename Visit>
void ForEachStep(const ParseRows& rows, std::size_t n, std::size_t at, bool phrases, Visit visit) {
  visit(Step{rows.text[at], 1});
  if (rows.blanks[at] >= kTabWidth) visit(Step{pub::kTab, kTabWidth});
  if (!phrases || at + 1 >= n) return;
  const PhraseIndex& index = PhrasesByFirstPair();
  const std::size_t pair = static_cast<std::size_t>(rows.text[at]) << 8 | rows.text[at + 1];
  const uint16_t first = index.start[pair], last = index.start[pair + 1];
  if (first == last) return;
  const uint64_t word = rows.Word(at);
  for (uint16_t k = first; k < last; ++k) {
    const PackedPhrase& p = index.phrases[k];
    if (at + p.length <= n && (word & p.mask) == p.bits) visit(Step{p.code, p.length});
  }
}

// Shortest parse by dynamic programming from the line's end: best[i] is the
// fewest bytes that store text[i..].
std::vector<uint8_t> ShortestParse(std::span<const uint8_t> text, bool phrases) {
  const std::size_t n = text.size();
  ParseRows& rows = Rows();
  rows.Prepare(text);
  rows.best.assign(n + 1, std::numeric_limits<uint32_t>::max());
  rows.choice.assign(n + 1, Step{});
  uint32_t* best = rows.best.data();
  Step* choice = rows.choice.data();
  best[n] = 0;
  for (std::size_t i = n; i-- > 0;) {
    ForEachStep(rows, n, i, phrases, [&](Step step) {
      uint32_t cost = 1 + best[i + step.covers];
      if (cost < best[i]) {
        best[i] = cost;
        choice[i] = step;
      }
    });
  }
  std::vector<uint8_t> out;
  out.reserve(best[0]);
  for (std::size_t i = 0; i < n; i += choice[i].covers) out.push_back(choice[i].code);
  return out;
}

std::vector<uint8_t> GreedyParse(std::span<const uint8_t> text, bool phrases) {
  std::vector<uint8_t> out;
  ParseRows& rows = Rows();
  rows.Prepare(text);
  for (std::size_t i = 0; i < text.size();) {
    Step longest;
    ForEachStep(rows, text.size(), i, phrases, [&](Step step) {
      if (step.covers > longest.covers) longest = step;
    });
    if (longest.covers == 1) longest.code = text[i];
    out.push_back(longest.code);
    i += longest.covers;
  }
  return out;
}

// Phrase codes may stand in a line only when no literal byte of the text
// would read as one and the text does not begin with the marker byte.
bool PhrasesAllowed(std::span<const uint8_t> text) {
  if (!text.empty() && text[0] == pub::kUncompressedMarker) return false;
  return std::none_of(text.begin(), text.end(), pub::IsPhraseCode);
}

template <typename Parse>
std::vector<uint8_t> Encode(std::span<const uint8_t> text, bool compressed, Parse parse) {
  if (!compressed) return {text.begin(), text.end()};
  std::vector<uint8_t> expanded = ExpandTabs(text);
  // Phrases only add steps, so a parse with them is never longer than the
  // marker and one without: that one is made only where phrases may not stand.
  if (PhrasesAllowed(expanded)) return parse(expanded, true);
  std::vector<uint8_t> marked{pub::kUncompressedMarker};
  std::vector<uint8_t> plain = parse(expanded, false);
  marked.insert(marked.end(), plain.begin(), plain.end());
  return marked;
}

}  // namespace

std::vector<uint8_t> ExpandTabs(std::span<const uint8_t> text) {
  std::vector<uint8_t> out;
  out.reserve(text.size());
  for (uint8_t c : text) {
    if (c == pub::kTab) {
      out.insert(out.end(), kTabWidth, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<uint8_t> EncodeTextLine(std::span<const uint8_t> text, bool compressed) {
  return Encode(text, compressed, ShortestParse);
}

std::vector<uint8_t> EncodeTextLineGreedy(std::span<const uint8_t> text, bool compressed) {
  return Encode(text, compressed, GreedyParse);
}

}  // namespace quire::bind
