#include "bind/phrase_encoder.h"

#include <algorithm>
#include <array>
#include <limits>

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

// Phrase codes by the first character of their text, longest first.
const std::array<std::vector<uint8_t>, 256>& PhrasesByFirstCharacter() {
  static const std::array<std::vector<uint8_t>, 256> index = [] {
    std::array<std::vector<uint8_t>, 256> by{};
    for (int code = pub::kFirstPhraseCode; code <= pub::kLastPhraseCode; ++code) {
      auto phrase = pub::Phrase(static_cast<uint8_t>(code));
      by[static_cast<uint8_t>(phrase[0])].push_back(static_cast<uint8_t>(code));
    }
    for (auto& codes : by) {
      std::stable_sort(codes.begin(), codes.end(), [](uint8_t a, uint8_t b) {
        return pub::Phrase(a).size() > pub::Phrase(b).size();
      });
    }
    return by;
  }();
  return index;
}

bool StartsWith(std::span<const uint8_t> text, std::size_t at, std::string_view s) {
  if (at + s.size() > text.size()) return false;
  return std::equal(s.begin(), s.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

bool EightBlanksAt(std::span<const uint8_t> text, std::size_t at) {
  if (at + kTabWidth > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                     text.begin() + static_cast<std::ptrdiff_t>(at + kTabWidth),
                     [](uint8_t c) { return c == ' '; });
}

// Every step that can stand at `at`: the literal byte, a tab, the phrases.
template <typename Visit>
void ForEachStep(std::span<const uint8_t> text, std::size_t at, bool phrases, Visit visit) {
  visit(Step{text[at], 1});
  if (EightBlanksAt(text, at)) visit(Step{pub::kTab, kTabWidth});
  if (!phrases) return;
  for (uint8_t code : PhrasesByFirstCharacter()[text[at]]) {
    if (StartsWith(text, at, pub::Phrase(code))) visit(Step{code, pub::Phrase(code).size()});
  }
}

// Shortest parse by dynamic programming from the line's end: best[i] is the
// fewest bytes that store text[i..].
std::vector<uint8_t> ShortestParse(std::span<const uint8_t> text, bool phrases) {
  const std::size_t n = text.size();
  std::vector<std::size_t> best(n + 1, std::numeric_limits<std::size_t>::max());
  std::vector<Step> choice(n + 1);
  best[n] = 0;
  for (std::size_t i = n; i-- > 0;) {
    ForEachStep(text, i, phrases, [&](Step step) {
      std::size_t cost = 1 + best[i + step.covers];
      if (cost < best[i]) {
        best[i] = cost;
        choice[i] = step;
      }
    });
  }
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < n; i += choice[i].covers) out.push_back(choice[i].code);
  return out;
}

std::vector<uint8_t> GreedyParse(std::span<const uint8_t> text, bool phrases) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < text.size();) {
    Step longest;
    ForEachStep(text, i, phrases, [&](Step step) {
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
  std::vector<uint8_t> marked{pub::kUncompressedMarker};
  std::vector<uint8_t> plain = parse(expanded, false);
  marked.insert(marked.end(), plain.begin(), plain.end());
  if (!PhrasesAllowed(expanded)) return marked;
  std::vector<uint8_t> packed = parse(expanded, true);
  return packed.size() <= marked.size() ? packed : marked;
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
