// Where a source too big for one image is divided into volumes, on a table
// of heading patterns and sizes against small volumes.
#include "bind/volume_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quire::bind {
namespace {

// A run of lines: a section of the given heading level and caption, or the
// lines before the first section (level 0); then the stored sizes of its
// lines, 1 being a blank line.
struct Lines {
  int level;
  std::vector<std::size_t> lines;
  bool captioned = true;
};

// Lays the runs end to end, so lines are numbered across the whole text and a section is known by
// the number of its first line.
SplitInput Input(const std::vector<Lines>& runs, VolumeLimits limits, std::size_t fixedBytes = 0) {
  SplitInput in;
  for (const Lines& run : runs) {
    // The section goes in before its own lines, while the count of lines so far is still the
    // number of its first line: runs of two lines and one line give sections at 0 and 2. A level 0
    // run adds lines but no section.
    if (run.level > 0) in.sections.push_back({in.lineBytes.size(), run.level, run.captioned});
    for (std::size_t size : run.lines) {
      in.lineBytes.push_back(size);
      // Blankness is told from the size alone, so no case can have a one-byte line with text in
      // it.
      in.blankLines.push_back(size == 1);
    }
  }
  in.fixedBytes = fixedBytes;
  in.limits = limits;
  return in;
}

// Volume starts as "line" or "line+" for a volume that goes on in a section.
std::vector<std::string> Starts(const std::vector<VolumeStart>& plan) {
  std::vector<std::string> starts;
  for (const VolumeStart& v : plan)
    starts.push_back(std::to_string(v.firstLine) + (v.continues ? "+" : ""));
  return starts;
}

// In order: the bytes, lines, sections and captions a volume may hold. A volume may be filled to
// exactly 100 bytes, as 20 + 40 + 40 is in the case of a section cut by lines.
constexpr VolumeLimits kSmall{100, 50, 10, 10};

TEST(PlanVolumes, SplitsAtTheHighestHeadingLevelThatMakesEachPartFit) {
  struct Case {
    const char* name;
    std::vector<Lines> runs;
    VolumeLimits limits;
    std::vector<std::string> starts;
    // Last and defaulted, so that only the case about it need give a value. There 50 of the 100
    // bytes are taken, and two lines of 30 no longer fit together.
    std::size_t fixedBytes = 0;
  } cases[] = {
      {"a text that fits is one volume", {{1, {30, 30}}, {1, {30}}}, kSmall, {"0"}},
      {"chapters, each volume as full as it goes",
       {{1, {40}}, {1, {40}}, {1, {40}}, {1, {40}}},
       kSmall,
       {"0", "2"}},
      {"a chapter too big is cut at its own sections; the others stay whole",
       {{1, {30}}, {1, {10}}, {2, {50}}, {2, {60}}, {1, {20}}},
       kSmall,
       {"0", "3"}},
      {"the levels the document has, whatever their numbers",
       {{2, {30}}, {2, {10}}, {3, {50}}, {3, {60}}, {2, {20}}},
       kSmall,
       {"0", "3"}},
      {"a third level only inside the part that needs it",
       {{1, {20}}, {2, {10}}, {3, {50}}, {3, {50}}, {2, {30}}},
       kSmall,
       {"0", "3"}},
      {"the text before the first heading goes with the first volume",
       {{0, {20, 20}}, {1, {50}}, {1, {50}}},
       kSmall,
       {"0", "3"}},
      {"a section too big for any volume is cut after a blank line late in the room",
       {{1, {30, 30, 1, 30, 30}}},
       kSmall,
       {"0", "3+"}},
      {"a blank line early in the room is passed over for the fullest volume",
       {{1, {1, 30, 30, 30, 30}}},
       kSmall,
       {"0", "4+"}},
      {"a section cut by lines fills the volume it begins in",
       {{1, {20}}, {1, {40, 40, 40}}},
       kSmall,
       {"0", "3+"}},
      {"text without headings is cut by lines alone",
       {{0, {40, 1, 40, 40, 1, 40, 40}}},
       kSmall,
       {"0", "2", "5"}},
      {"at most as many sections as a volume holds",
       {{1, {5}}, {1, {5}}, {1, {5}}, {1, {5}}, {1, {5}}},
       {100, 50, 2, 10},
       {"0", "2", "4"}},
      {"and as many captions; sections without one do not count",
       {{1, {5}}, {1, {5}}, {1, {5}, false}, {1, {5}}, {1, {5}}},
       {100, 50, 10, 2},
       {"0", "3"}},
      {"at most as many lines",
       {{1, {1, 1, 1}}, {1, {1, 1, 1}}, {1, {1, 1}}},
       {100, 5, 10, 10},
       {"0", "3"}},
      {"a continued section counts in the volume it goes on in",
       {{1, {60, 60}}, {1, {5}}, {1, {5}}},
       {100, 50, 2, 10},
       {"0", "1+", "3"}},
      {"what every volume carries besides its text",
       {{1, {30}}, {1, {30}}, {1, {30}}},
       kSmall,
       {"0", "1", "2"},
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Starts(PlanVolumes(Input(c.runs, c.limits, c.fixedBytes))), c.starts);
  }
}

// An empty plan means that no division is possible, unlike the single start "0" of a text that
// fits. With 90 bytes taken, a line of 30 has no room, while one of 10 fits exactly.
TEST(PlanVolumes, NothingWhereNotOneLineFitsBesideWhatEveryVolumeCarries) {
  EXPECT_TRUE(PlanVolumes(Input({{1, {30}}}, kSmall, 90)).empty());
  EXPECT_EQ(Starts(PlanVolumes(Input({{1, {10}}}, kSmall, 90))), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace quire::bind
