// A bounded, seeded stand-in for libFuzzer's driver, so that every fuzz body
// runs in the ordinary test build: each seed file as it is, then mutations of
// the seeds (byte flips, inserts, cuts, splices, runs of one byte) from a
// fixed random seed, until a count or a time budget runs out. A finding is a
// sanitizer report or a trap, and ends the run with a failing status.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> ReadSeeds(const std::filesystem::path& dir) {
  std::vector<Bytes> seeds;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());  // the same order on every run
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) seeds.emplace_back();
  return seeds;
}

Bytes Mutate(const std::vector<Bytes>& seeds, std::mt19937& rng, std::size_t maxLength) {
  auto pick = [&](std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  Bytes b = seeds[pick(seeds.size())];
  int edits = 1 + static_cast<int>(pick(8));
  for (int e = 0; e < edits; ++e) {
    auto byte = static_cast<uint8_t>(pick(256));
    switch (pick(6)) {
      case 0:  // flip bits
        if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
        break;
      case 1:  // set a byte, often to an edge value
        if (!b.empty()) {
          static const uint8_t kEdges[] = {0,    1,    9,    10,   13,  26,  27,
                                           0x7F, 0x80, 0xC3, 0xFF, '@', '{', '['};
          b[pick(b.size())] = pick(2) ? byte : kEdges[pick(sizeof kEdges)];
        }
        break;
      case 2:  // insert a few bytes
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), 1 + pick(4), byte);
        break;
      case 3:  // cut a run
        if (!b.empty()) {
          std::size_t at = pick(b.size());
          std::size_t n = std::min(b.size() - at, 1 + pick(16));
          b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                  b.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        break;
      case 4: {  // splice a piece of another seed
        const Bytes& other = seeds[pick(seeds.size())];
        if (other.empty()) break;
        std::size_t from = pick(other.size());
        std::size_t n = std::min(other.size() - from, 1 + pick(64));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)),
                 other.begin() + static_cast<std::ptrdiff_t>(from),
                 other.begin() + static_cast<std::ptrdiff_t>(from + n));
        break;
      }
      default:  // duplicate a run, as long inputs do
        if (!b.empty()) {
          std::size_t at = pick(b.size());
          std::size_t n = std::min(b.size() - at, 1 + pick(32));
          Bytes piece(b.begin() + static_cast<std::ptrdiff_t>(at),
                      b.begin() + static_cast<std::ptrdiff_t>(at + n));
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
        }
        break;
    }
  }
  if (b.size() > maxLength) b.resize(maxLength);
  return b;
}

}  // namespace

// Usage: NAME_loop SEED_DIR [RUNS] [SECONDS] [MAX_LENGTH]
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SEED_DIR [RUNS] [SECONDS] [MAX_LENGTH]\n", argv[0]);
    return 2;
  }
  const long runs = argc > 2 ? std::atol(argv[2]) : 2000;
  const double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
  const std::size_t maxLength = argc > 4 ? static_cast<std::size_t>(std::atol(argv[4])) : 4096;
  std::vector<Bytes> seeds = ReadSeeds(argv[1]);
  for (const Bytes& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
  std::mt19937 rng(20261223);
  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  for (; done < runs; ++done) {
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (spent.count() > seconds) break;
    Bytes input = Mutate(seeds, rng, maxLength);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("%zu seeds and %ld mutated inputs: no finding\n", seeds.size(), done);
  return 0;
}
