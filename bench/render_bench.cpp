// What showing video memory on a terminal costs: the bytes the terminal
// receives and the CPU time, for paging through a publication of 16,800 lines
// (the reader itself, drawing into video memory, included), for one full
// redraw, and for an idle point at which nothing changed. The terminal is
// described as tmux-256color (80 x 25), and is a pipe whose bytes a thread
// counts.
#include <benchmark/benchmark.h>
#include <curses.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "app/program_start.h"
#include "host/cell_style.h"
#include "host/renderer.h"
#include "pc/machine.h"
#include "publication/layout.h"
#include "support/recording_machine.h"

// term.h defines macros with common names: it comes last.
#include <term.h>

namespace {

namespace pl = quire::publication;
using quire::host::ColourModel;
using quire::host::DisplayState;
using quire::host::Renderer;

// A terminal whose output goes into a pipe drained and counted by a thread.
class CountingTerminal {
 public:
  CountingTerminal() {
    if (pipe(outPipe_) != 0) std::abort();
    drain_ = std::thread([this] {
      char buffer[65536];
      ssize_t n;
      while ((n = read(outPipe_[0], buffer, sizeof buffer)) > 0) bytes_ += n;
    });
    int status = 0;
    if (setupterm("tmux-256color", outPipe_[1], &status) != OK) std::abort();
  }
  ~CountingTerminal() {
    close(outPipe_[1]);
    drain_.join();
  }
  int OutputFd() const { return outPipe_[1]; }
  // Bytes received so far, once everything written has arrived.
  long Bytes() {
    long seen = -1;
    while (seen != bytes_.load()) {  // the drain thread catches up within microseconds
      seen = bytes_.load();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return seen;
  }

 private:
  int outPipe_[2];
  std::atomic<long> bytes_{0};
  std::thread drain_;
};

CountingTerminal& Terminal() {
  static CountingTerminal terminal;
  return terminal;
}

// A renderer drawing on the counting terminal.
Renderer MakeRenderer() {
  return Renderer(quire::host::TerminalDescription::Current(), ColourModel::Ansi16, "UTF-8",
                  quire::host::Alignment::Centre, Terminal().OutputFd());
}

DisplayState StateOf(const quire::pc::Machine& machine) {
  const auto& state = machine.Video().State();
  return {state.rows, state.blink, machine.Video().CursorHidden(), state.cursorColumn,
          state.cursorRow};
}

// The PC with the terminal as its display and a key list as its keyboard:
// the bench's host has these two parts and no other.
class BenchMachine {
 public:
  explicit BenchMachine(std::deque<uint16_t> keys)
      : machine_(std::move(keys), [this](quire::pc::Machine& pc) {
          renderer_.Render(pc.DisplayedPage(), pc.DirtyRows(), StateOf(pc));
          pc.ClearDirtyRows();
        }) {}
  quire::pc::Machine& Pc() { return machine_.Pc(); }

 private:
  Renderer renderer_ = MakeRenderer();
  quire::testing::RecordingMachine machine_;
};

void PutWord(std::vector<uint8_t>& image, std::size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

// 16,800 lines of ordinary prose, 40 different lines of 60 to 79 characters
// with a bold word in each, repeated.
std::vector<uint8_t> LongPublication() {
  std::vector<uint8_t> image(pl::kImageSize, 0);
  const std::string title = "Render bench";
  image[pl::offset::kTitle] = static_cast<uint8_t>(title.size());
  std::memcpy(&image[pl::offset::kTitle + 1], title.data(), title.size());
  static const char* kWords[] = {"the",  "reader", "shows",  "a",       "page", "of",
                                 "text", "with",   "its",    "colours", "and",  "frame",
                                 "rows", "while",  "paging", "on"};
  std::vector<uint16_t> offsets;
  std::size_t at = 0;
  for (int line = 0; line < 40; ++line) {
    std::string text;
    for (int w = line; text.size() < 60u + line % 20; ++w) {
      if (w == line + 3)
        text +=
            "\x06"
            "bold\x05 ";
      text += kWords[w % 16];
      text += ' ';
    }
    text.resize(std::min<std::size_t>(text.size(), 79));
    offsets.push_back(static_cast<uint16_t>(at));
    std::memcpy(&image[pl::kRecordSize + at], text.data(), text.size());
    at += text.size();
    image[pl::kRecordSize + at++] = 13;
  }
  PutWord(image, pl::offset::kLineCount, pl::kMaxLines);
  for (std::size_t line = 0; line < pl::kMaxLines; ++line)
    PutWord(image, pl::offset::kLineTable + 2 * line, offsets[line % offsets.size()]);
  return image;
}

// The reader on the long publication, given `count` presses of one key per
// iteration; the bytes the terminal received in the last one.
long RunKeys(benchmark::State& state, uint16_t key, int count) {
  CountingTerminal& terminal = Terminal();
  const std::vector<uint8_t> image = LongPublication();
  long bytes = 0;
  for (auto _ : state) {
    BenchMachine machine(std::deque<uint16_t>(static_cast<std::size_t>(count), key));
    long before = terminal.Bytes();
    benchmark::DoNotOptimize(quire::app::RunProgram(machine.Pc(), image));
    bytes = terminal.Bytes() - before;
  }
  return bytes;
}

void BM_PageThroughPublication(benchmark::State& state) {
  const int pages = static_cast<int>(pl::kMaxLines / 22);
  const long bytes = RunKeys(state, quire::pc::Keystroke(0x51, 0), pages);  // PgDn
  state.counters["pages"] = pages;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / pages;
  state.counters["cpu_us_per_page"] = benchmark::Counter(
      pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageThroughPublication)->Unit(benchmark::kMillisecond)->UseRealTime();

// Down through the first lines of the same publication: a one-line scroll per key.
void BM_ScrollLineByLine(benchmark::State& state) {
  const int steps = 2000;
  const long bytes = RunKeys(state, quire::pc::Keystroke(0x50, 0), steps);  // Down
  state.counters["lines"] = steps;
  state.counters["bytes_per_line"] = static_cast<double>(bytes) / steps;
  state.counters["cpu_us_per_line"] = benchmark::Counter(
      steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollLineByLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full page: text with colour changes along every row, frame rows in the bar colour.
std::array<uint8_t, 80 * 50 * 2> FullPage(int variant) {
  std::array<uint8_t, 80 * 50 * 2> page{};
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      bool frame = row == 0 || row == 24;
      // Upper or lower case by variant, so that no row of one page is a row of the other
      // (ncurses would scroll instead of drawing).
      page[(row * 80 + column) * 2] =
          static_cast<uint8_t>((variant ? 'A' : 'a') + (row + column) % 26);
      page[(row * 80 + column) * 2 + 1] = frame                                   ? 0x70
                                          : (column / 8 + row + variant) % 3 == 0 ? 0x0E
                                                                                  : 0x07;
    }
  return page;
}

// The whole screen drawn again from nothing, as after a resize.
void BM_FullRedraw(benchmark::State& state) {
  CountingTerminal& terminal = Terminal();
  Renderer renderer = MakeRenderer();
  auto page = FullPage(0);
  long frames = 0;
  long before = terminal.Bytes();
  for (auto _ : state) {
    renderer.Invalidate();
    renderer.Render(page.data(), ~uint64_t{0}, {25, false, true, 0, 0});
    ++frames;
  }
  state.counters["bytes_per_redraw"] =
      static_cast<double>(terminal.Bytes() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

// Every cell of the screen changed (one page replaced by another).
void BM_EveryCellChanged(benchmark::State& state) {
  CountingTerminal& terminal = Terminal();
  Renderer renderer = MakeRenderer();
  auto a = FullPage(0), b = FullPage(1);
  long frames = 0;
  long before = terminal.Bytes();
  for (auto _ : state) {
    renderer.Render((frames % 2 ? a : b).data(), ~uint64_t{0}, {25, false, true, 0, 0});
    ++frames;
  }
  state.counters["bytes_per_frame"] =
      static_cast<double>(terminal.Bytes() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_EveryCellChanged)->Unit(benchmark::kMicrosecond);

void BM_UnchangedScreen(benchmark::State& state) {
  CountingTerminal& terminal = Terminal();
  Renderer renderer = MakeRenderer();
  auto page = FullPage(0);
  renderer.Render(page.data(), ~uint64_t{0}, {25, false, true, 0, 0});
  long before = terminal.Bytes();
  for (auto _ : state) renderer.Render(page.data(), ~uint64_t{0}, {25, false, true, 0, 0});
  state.counters["bytes"] = static_cast<double>(terminal.Bytes() - before);
}
BENCHMARK(BM_UnchangedScreen)->Unit(benchmark::kMicrosecond);

// The same idle point if nothing were known of what the terminal shows (what the comparison
// with it saves): every cell is sent again.
void BM_UnchangedScreenAllCellsHandedOver(benchmark::State& state) {
  CountingTerminal& terminal = Terminal();
  Renderer renderer = MakeRenderer();
  auto page = FullPage(0);
  renderer.Render(page.data(), ~uint64_t{0}, {25, false, true, 0, 0});
  long before = terminal.Bytes();
  for (auto _ : state) {
    renderer.Invalidate();
    renderer.Render(page.data(), ~uint64_t{0}, {25, false, true, 0, 0});
  }
  state.counters["bytes"] = static_cast<double>(terminal.Bytes() - before);
}
BENCHMARK(BM_UnchangedScreenAllCellsHandedOver)->Unit(benchmark::kMicrosecond);

// A page of text as the reader shows it, from line `first` on: a bar, lines
// of varying length with a coloured word, a status row.
std::array<uint8_t, 80 * 50 * 2> TextPage(int first, int rows) {
  std::array<uint8_t, 80 * 50 * 2> page{};
  auto put = [&](int row, int column, char character, uint8_t attr) {
    page[static_cast<std::size_t>((row * 80 + column) * 2)] = static_cast<uint8_t>(character);
    page[static_cast<std::size_t>((row * 80 + column) * 2 + 1)] = attr;
  };
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < 80; ++column) put(row, column, ' ', 0x07);
  for (int column = 0; column < 80; ++column) put(0, column, ' ', 0x70);
  for (int row = 1; row < rows - 1; ++row) {
    std::string text = "Line " + std::to_string(first + row) + " of the text";
    for (int i = 0; i < (first + row) % 7; ++i) text += " and more";
    for (std::size_t c = 0; c < text.size() && c < 80; ++c)
      put(row, static_cast<int>(c), text[c], (c / 9) % 3 == 2 ? 0x0E : 0x07);
  }
  std::string status = " L: " + std::to_string(first + rows - 2);
  for (int column = 0; column < 80; ++column)
    put(rows - 1, column, column < static_cast<int>(status.size()) ? status[column] : ' ', 0x70);
  return page;
}

// One frame of the renderer alone for a one-line scroll (Down and Up in
// turn), and for a page (PgDn and PgUp in turn): what a key costs it.
void RenderFrames(benchmark::State& state, int step) {
  CountingTerminal& terminal = Terminal();
  Renderer renderer = MakeRenderer();
  const auto a = TextPage(100, 25), b = TextPage(100 + step, 25);
  renderer.Render(a.data(), ~uint64_t{0}, {25, false, true, 0, 0});
  long frames = 0;
  long before = terminal.Bytes();
  for (auto _ : state) {
    renderer.Render((frames % 2 ? a : b).data(), ~uint64_t{0} >> 39, {25, false, true, 0, 0});
    ++frames;
  }
  state.counters["bytes_per_frame"] =
      static_cast<double>(terminal.Bytes() - before) / static_cast<double>(frames);
}
void BM_OneLineScrollFrame(benchmark::State& state) {
  RenderFrames(state, 1);
}
BENCHMARK(BM_OneLineScrollFrame)->Unit(benchmark::kMicrosecond);
void BM_PageFrame(benchmark::State& state) {
  RenderFrames(state, 22);
}
BENCHMARK(BM_PageFrame)->Unit(benchmark::kMicrosecond);

// What the start costs the renderer: reading the description, the looks, the first frame.
void BM_RendererStart(benchmark::State& state) {
  const auto page = TextPage(0, 25);
  for (auto _ : state) {
    Renderer renderer = MakeRenderer();
    renderer.Render(page.data(), ~uint64_t{0}, {25, false, true, 0, 0});
  }
}
BENCHMARK(BM_RendererStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
