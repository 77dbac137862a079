// Transliteration: characters per second of ToCp437 on a paragraph of each
// script and on symbols and emoji, with ICU and with the C library alone
// (the fallback when ICU is missing), beside what is left when nothing
// needs it (English); and the one-off cost of loading ICU. The results are
// checked, so that a path that did nothing cannot look fast.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bind/cp437.h"
#include "bind/transliteration.h"

namespace {

namespace qb = quire::bind;

std::u32string Utf32(std::string_view utf8) {
  std::u32string out;
  for (std::size_t at = 0; at < utf8.size();) {
    qb::Utf8Char u = qb::DecodeUtf8(utf8, at);
    at += u.length;
    out.push_back(u.value);
  }
  return out;
}

struct Text {
  const char* name;
  const char* utf8;
};
const Text kTexts[] = {
    {"English", "The program is installed with one command. You need a terminal and 64 kilobytes."},
    {"Russian",
     "Программа устанавливается одной командой. Вам понадобится только терминал и 64 КБ."},
    {"Greek", "Το πρόγραμμα εγκαθίσταται με μία εντολή. Χρειάζεστε μόνο ένα τερματικό και 64 KB."},
    {"Chinese", "这个程序用一个命令安装。你只需要一个终端和六十四千字节的内存。"},
    {"Japanese", "このプログラムは一つのコマンドでインストールできます。"},
    {"Arabic", "يتم تثبيت البرنامج بأمر واحد. تحتاج فقط إلى محطة طرفية."},
    {"symbols and emoji", "Price 5 € × 3 → 15 €, done ✓ ™ ≥ 2 😀 👍 🎉 ⚠ ★"},
};

// Loading ICU and opening its transliterator, as the first bind that needs
// it does: timed once, first, before anything else has loaded it.
void FirstLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(qb::LoadIcu());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(FirstLoad)->Iterations(1)->UseManualTime();

void Transliterate(benchmark::State& state, bool withIcu) {
  std::u32string text = Utf32(kTexts[state.range(0)].utf8);
  const qb::IcuLibrary* icu = withIcu ? qb::LoadIcu() : nullptr;
  if (withIcu && !icu) state.SkipWithError("ICU is not installed");
  std::size_t bytes = 0;
  for (auto _ : state) {
    qb::Cp437Text t = qb::ToCp437(text, {.plainTypography = true, .plainControlGlyphs = true}, icu);
    bytes += t.bytes.size();
    benchmark::DoNotOptimize(t.bytes.data());
  }
  if (bytes == 0) state.SkipWithError("nothing written");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(kTexts[state.range(0)].name);
}

void WithIcu(benchmark::State& state) {
  Transliterate(state, true);
}
void CLibraryAlone(benchmark::State& state) {
  Transliterate(state, false);
}
BENCHMARK(WithIcu)->DenseRange(0, 6);
BENCHMARK(CLibraryAlone)->DenseRange(0, 6);

}  // namespace

BENCHMARK_MAIN();
