#pragma once
// Where a source too big for one image is divided into the volumes of a book:
// at section starts, at the highest heading level that makes each part fit,
// each volume filled as far as it goes. A section that fits no volume even at
// its lowest headings goes on in the next volume, after a blank line where one
// lies near the end of the room.
#include <cstddef>
#include <vector>

namespace quire::bind {

// What one volume holds: an image's capacities.
struct VolumeLimits {
  std::size_t textBytes = 0;
  std::size_t lines = 0;
  std::size_t sections = 0;
  std::size_t captions = 0;
};

struct SplitSection {
  std::size_t firstLine = 0;  // index of its first line, from 0
  int level = 1;              // 1 the highest heading
  bool captioned = false;
};

struct SplitInput {
  std::vector<std::size_t> lineBytes;  // each line's stored size with its line end
  std::vector<bool> blankLines;        // lines after which a section is best cut
  std::vector<SplitSection> sections;  // in the order of their first lines
  // What every volume carries besides its own lines: the publisher's menu screen.
  std::size_t fixedBytes = 0;
  std::size_t fixedLines = 0;
  VolumeLimits limits;
};

struct VolumeStart {
  std::size_t firstLine = 0;  // from 0
  // The volume begins inside a section, which goes on in it as a section of
  // its own at the volume's first line, with the same caption.
  bool continues = false;
};

// The volumes in order, the first at line 0; as many as the text needs, the
// caller judges whether that is too many. Empty when not even one line fits
// beside what every volume carries.
std::vector<VolumeStart> PlanVolumes(const SplitInput& input);

}  // namespace quire::bind
