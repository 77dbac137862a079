// What a whole-publication search costs: a miss over 16,800 lines, the
// reader's own repeat search from line 1 to the last line (every line decoded
// once and compared), on a plain and on a phrase-compressed image of the same
// text. Set against it: the floor, a plain scan of the same decoded bytes
// held in one buffer with the same a-z folding, and the same miss in `less -I`
// on the same text in a pseudo-terminal (its CPU time for the search alone,
// from the scheduler's count of the process). CPU times, median of 7 samples.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "app/start_up.h"
#include "bind/phrase_encoder.h"
#include "core/reader.h"
#include "cpu_timing.h"
#include "pc/simulated_machine.h"
#include "publication/layout.h"
#include "publication/line_decoding.h"
#include "search/text_search.h"

namespace {

namespace pl = quire::publication;
using Line = std::vector<uint8_t>;

constexpr const char* kNeedle = "meridian";

// 16,800 lines in nearly 64,000 bytes, as a long publication fills its block:
// paragraphs of prose lines of 20 to 72 columns between many empty lines.
std::vector<Line> GeneratedText() {
  static const char* kWords[] = {
      "the",    "of",   "and",  "to",    "a",       "in",     "that",   "is",     "was",
      "for",    "it",   "with", "as",    "on",      "be",     "at",     "by",     "this",
      "not",    "are",  "but",  "from",  "or",      "have",   "an",     "they",   "which",
      "one",    "you",  "were", "all",   "there",   "would",  "their",  "when",   "will",
      "more",   "if",   "out",  "about", "into",    "than",   "other",  "time",   "these",
      "reader", "page", "line", "text",  "section", "screen", "colour", "marked", "printer"};
  std::vector<Line> lines;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::size_t bytes = 0;
  while (lines.size() < pl::kMaxLines) {
    // Text only while the empty lines still to come fit behind it.
    bool text = next(100) < 10 && bytes + (pl::kMaxLines - lines.size()) + 73 < 64000;
    Line line;
    if (text) {
      std::size_t width = 20 + next(53);
      while (line.size() < width) {
        const char* w = kWords[next(sizeof kWords / sizeof *kWords)];
        line.insert(line.end(), w, w + std::strlen(w));
        line.push_back(' ');
      }
      line.resize(std::min<std::size_t>(line.size(), 72));
      if (!line.empty() && line.back() == ' ') line.pop_back();
    }
    bytes += line.size() + 1;
    lines.push_back(std::move(line));
  }
  return lines;
}

void PutWord(std::vector<uint8_t>& image, std::size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> Image(const std::vector<Line>& lines, bool compressed, std::size_t& stored) {
  std::vector<uint8_t> image(pl::kImageSize, 0);
  const std::string title = "Search bench";
  image[pl::offset::kTitle] = static_cast<uint8_t>(title.size());
  std::memcpy(&image[pl::offset::kTitle + 1], title.data(), title.size());
  image[pl::offset::kPhraseCompression] = compressed ? 1 : 0;
  PutWord(image, pl::offset::kLineCount, static_cast<uint16_t>(lines.size()));
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line bytes = quire::bind::EncodeTextLine(lines[i], compressed);
    if (at + bytes.size() + 1 > pl::kTextSize) {
      std::fprintf(stderr, "search_bench: the text does not fit the block\n");
      std::exit(1);
    }
    PutWord(image, pl::offset::kLineTable + 2 * i, static_cast<uint16_t>(at));
    std::memcpy(&image[pl::kRecordSize + at], bytes.data(), bytes.size());
    at += bytes.size();
    image[pl::kRecordSize + at++] = pl::kLineEnd;
  }
  stored = at;
  return image;
}

// The reader on a simulated machine, ready for repeat searches over the whole text.
struct SearchingReader {
  explicit SearchingReader(const std::vector<uint8_t>& image)
      : reader(quire::app::StartLayers(machine, image)) {
    quire::app::StartUp(reader);
    reader.search.searchText = quire::String80(kNeedle);
    reader.search.searchKey = quire::String80("MERIDIAN");
    reader.search.globalSearch = true;
    reader.search.searchFirst = 1;
    reader.search.searchLast = reader.core.lineCount;
  }
  // One repeat search from line 1; true when it ended in the failure message.
  bool Pass() {
    reader.search.lastFound = 1;
    reader.search.repeatSearch = true;
    quire::search::TextSearch(reader);
    reader.search.repeatSearch = false;
    return reader.search.lastFound == 1;
  }
  quire::pc::SimulatedMachine machine;
  quire::Reader& reader;
};

constexpr std::array<uint8_t, 256> kFold = [] {
  std::array<uint8_t, 256> fold{};
  for (int c = 0; c < 256; ++c) fold[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return fold;
}();

// The floor: the decoded lines in one buffer, scanned once with the same folding.
std::size_t ScanDecoded(const std::vector<uint8_t>& text, const char* key) {
  const std::size_t n = text.size(), m = std::strlen(key);
  const uint8_t head = static_cast<uint8_t>(key[0]);
  std::size_t hits = 0;
  for (std::size_t i = 0; i + m <= n; ++i) {
    if (kFold[text[i]] != head) continue;
    std::size_t j = 1;
    while (j < m && kFold[text[i + j]] == static_cast<uint8_t>(key[j])) ++j;
    hits += j == m;
  }
  return hits;
}

std::vector<uint8_t> DecodedText(quire::Reader& r) {
  std::vector<uint8_t> all;
  quire::String255 line;
  for (uint16_t l = 1; l <= r.core.lineCount; ++l) {
    pl::DecodeLine(r.pub, l, line, false);
    all.insert(all.end(), line.data(), line.data() + line.size());
    all.push_back('\n');
  }
  return all;
}

// CPU nanoseconds the process has run, from the scheduler.
std::optional<long long> TaskCpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  if (!(in >> ns)) return std::nullopt;
  return ns;
}

// Reads from `fd` until `marker` has arrived (or, for an empty marker, until
// nothing has come for 200 ms); false on a timeout of 10 s.
bool ReadUntil(int fd, const std::string& marker) {
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, 200);
    if (ready == 0 && marker.empty()) return true;
    if (ready <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (!marker.empty() && seen.find(marker) != std::string::npos) return true;
  }
  return false;
}

// One miss in less: the CPU time from the search command to its message.
std::optional<double> LessMiss(const std::string& file) {
  int master = -1;
  winsize size{25, 80, 0, 0};
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LESSHISTFILE", "-", 1);
    unsetenv("LESS");
    unsetenv("LESSOPEN");
    unsetenv("LESSCLOSE");
    execlp("less", "less", "-I", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::optional<double> seconds;
  if (ReadUntil(master, "")) {
    auto before = TaskCpuNs(pid);
    std::string command = std::string("/") + kNeedle + "\r";
    if (write(master, command.data(), command.size()) == static_cast<ssize_t>(command.size()) &&
        ReadUntil(master, "Pattern not found")) {
      auto after = TaskCpuNs(pid);
      if (before && after) seconds = static_cast<double>(*after - *before) / 1e9;
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(master);
  return seconds;
}

bool LessInstalled() {
  return std::system("command -v less >/dev/null 2>&1") == 0;
}

}  // namespace

int main() {
  const std::vector<Line> lines = GeneratedText();
  std::printf("search miss over %zu lines, key \"%s\", CPU time of one whole pass (median of 7)\n",
              lines.size(), kNeedle);
  double plainPass = 0;
  std::vector<uint8_t> plainText;
  for (bool compressed : {false, true}) {
    std::size_t stored = 0;
    const std::vector<uint8_t> image = Image(lines, compressed, stored);
    SearchingReader searching(image);
    const std::vector<uint8_t> decoded = DecodedText(searching.reader);
    if (!searching.Pass() || ScanDecoded(decoded, "MERIDIAN") != 0) {
      std::fprintf(stderr, "search_bench: the key was found or the search did not run\n");
      return 1;
    }
    double pass = bench::MedianSeconds([&] { searching.Pass(); }, 10);
    double floor = bench::MedianSeconds(
        [&] {
          volatile std::size_t hits = ScanDecoded(decoded, "MERIDIAN");
          (void)hits;
        },
        10);
    std::printf(
        "  %-10s %6zu stored bytes, %6zu decoded: search %8.1f us, floor %7.1f us, "
        "ratio %.1f\n",
        compressed ? "compressed" : "plain", stored, decoded.size(), pass * 1e6, floor * 1e6,
        pass / floor);
    if (!compressed) {
      plainPass = pass;
      plainText = decoded;
    }
  }
  if (!LessInstalled()) {
    std::printf("  less: not installed\n");
    return 0;
  }
  char path[] = "/tmp/quire-search-bench.XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 ||
      write(fd, plainText.data(), plainText.size()) != static_cast<ssize_t>(plainText.size())) {
    std::fprintf(stderr, "search_bench: cannot write the text for less\n");
    return 1;
  }
  close(fd);
  std::vector<double> samples;
  for (int i = 0; i < 7; ++i) {
    if (auto s = LessMiss(path)) samples.push_back(*s);
  }
  unlink(path);
  if (samples.empty()) {
    std::printf("  less: the search could not be measured\n");
    return 0;
  }
  std::sort(samples.begin(), samples.end());
  double less = samples[samples.size() / 2];
  std::printf("  less -I    same text: search %8.1f us; plain search / less = %.3f (1 / %.0f)\n",
              less * 1e6, plainPass / less, less / plainPass);
  return 0;
}
