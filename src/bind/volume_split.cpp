#include "bind/volume_split.h"

#include <algorithm>
#include <optional>

namespace quire::bind {

namespace {

class Planner {
 public:
  explicit Planner(const SplitInput& in) : in_(in) {
    bytesBefore_.assign(in.lineBytes.size() + 1, 0);
    for (std::size_t i = 0; i < in.lineBytes.size(); ++i)
      bytesBefore_[i + 1] = bytesBefore_[i] + in.lineBytes[i];
    captionsBefore_.assign(in.sections.size() + 1, 0);
    for (std::size_t k = 0; k < in.sections.size(); ++k)
      captionsBefore_[k + 1] = captionsBefore_[k] + (in.sections[k].captioned ? 1 : 0);
    for (const SplitSection& s : in.sections) levels_.push_back(s.level);
    std::sort(levels_.begin(), levels_.end());
    levels_.erase(std::unique(levels_.begin(), levels_.end()), levels_.end());
  }

  std::optional<std::vector<VolumeStart>> Plan() {
    const std::size_t n = in_.lineBytes.size();
    volumes_ = {{0, false}};
    if (n == 0) return volumes_;
    Split(0, n, 0);
    // The pieces in order, each volume taking as many as fit; a piece that
    // fits none is poured in by lines.
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const std::size_t from = pieces_[i].firstLine;
      const std::size_t end = i + 1 < pieces_.size() ? pieces_[i + 1].firstLine : n;
      if (pieces_[i].byLines) {
        if (!PourLines(from, end)) return std::nullopt;
      } else if (!Fits(volumes_.back().firstLine, end)) {
        NewVolume(from);
      }
    }
    return volumes_;
  }

 private:
  // The first section that starts at or after line `line`.
  std::size_t SectionFrom(std::size_t line) const {
    return static_cast<std::size_t>(
        std::lower_bound(in_.sections.begin(), in_.sections.end(), line,
                         [](const SplitSection& s, std::size_t l) { return s.firstLine < l; }) -
        in_.sections.begin());
  }

  // A volume beginning at `line` begins inside a section that started earlier.
  bool Continues(std::size_t line) const {
    std::size_t k = SectionFrom(line);
    bool startsHere = k < in_.sections.size() && in_.sections[k].firstLine == line;
    return k > 0 && !startsHere;
  }

  // Lines [a, b) as one volume, with the menu screen and a continued section.
  bool Fits(std::size_t a, std::size_t b) const {
    const VolumeLimits& l = in_.limits;
    std::size_t bytes = bytesBefore_[b] - bytesBefore_[a] + in_.fixedBytes;
    std::size_t lines = b - a + in_.fixedLines;
    std::size_t k0 = SectionFrom(a), k1 = SectionFrom(b);
    std::size_t sections = k1 - k0, captions = captionsBefore_[k1] - captionsBefore_[k0];
    if (Continues(a)) {
      ++sections;
      captions += in_.sections[k0 - 1].captioned ? 1 : 0;
    }
    return bytes <= l.textBytes && lines <= l.lines && sections <= l.sections &&
           captions <= l.captions;
  }

  void NewVolume(std::size_t line) { volumes_.push_back({line, Continues(line)}); }

  // Lines [a, b) as pieces that each fit a volume: whole where they fit, else
  // cut at the highest level of heading from `depth` on that has a section
  // starting inside them, else left to be cut by lines.
  void Split(std::size_t a, std::size_t b, std::size_t depth) {
    if (Fits(a, b)) {
      pieces_.push_back({a, false});
      return;
    }
    for (std::size_t d = depth; d < levels_.size(); ++d) {
      std::vector<std::size_t> cuts;
      for (std::size_t k = SectionFrom(a + 1); k < in_.sections.size(); ++k) {
        const SplitSection& s = in_.sections[k];
        if (s.firstLine >= b) break;
        if (s.level <= levels_[d] && (cuts.empty() || cuts.back() != s.firstLine))
          cuts.push_back(s.firstLine);
      }
      if (cuts.empty()) continue;
      cuts.push_back(b);
      for (std::size_t from = a; std::size_t to : cuts) {
        Split(from, to, d + 1);
        from = to;
      }
      return;
    }
    pieces_.push_back({a, true});
  }

  // Lines [a, b) into the volumes, as many as fit in each; a cut after a
  // blank line in the second half of a volume is taken over one in the
  // middle of a paragraph. False when not one line fits a volume of its own.
  bool PourLines(std::size_t a, std::size_t b) {
    while (!Fits(volumes_.back().firstLine, b)) {
      const std::size_t start = volumes_.back().firstLine;
      std::size_t low = a, high = b;  // Fits(start, low) holds; the longest fit lies in [low, high]
      while (low < high) {
        std::size_t mid = low + (high - low + 1) / 2;
        if (Fits(start, mid)) {
          low = mid;
        } else {
          high = mid - 1;
        }
      }
      if (low == a && start == a) return false;
      std::size_t cut = low;
      for (std::size_t j = low; j > a && j > start + (low - start) / 2; --j) {
        if (in_.blankLines[j - 1]) {
          cut = j;
          break;
        }
      }
      NewVolume(cut);
      a = cut;
    }
    return true;
  }

  const SplitInput& in_;
  std::vector<std::size_t> bytesBefore_;
  std::vector<std::size_t> captionsBefore_;
  std::vector<int> levels_;
  struct Piece {
    std::size_t firstLine;
    bool byLines;  // fits no volume whole: cut by lines
  };
  std::vector<Piece> pieces_;
  std::vector<VolumeStart> volumes_;
};

}  // namespace

std::vector<VolumeStart> PlanVolumes(const SplitInput& input) {
  return Planner(input).Plan().value_or(std::vector<VolumeStart>{});
}

}  // namespace quire::bind
