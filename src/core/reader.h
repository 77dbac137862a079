#pragma once
// The reader: every subsystem's state in one plain object, which lives in the
// emulated PC's memory at the start of the reader's image, so that swapping the
// image out and in moves it byte for byte. Operations take the Reader.
#include <cstdint>
#include <span>
#include <type_traits>

#include "base/fixed_string.h"
#include "launcher/launcher_state.h"
#include "menus/menu_state.h"
#include "output/output_state.h"
#include "pc/heap.h"
#include "pc/machine.h"
#include "publication/line_decoding.h"
#include "screen/screen_state.h"
#include "search/search_state.h"
#include "viewer/viewer_state.h"

namespace quire {

struct Reader {
  pc::Machine* machine = nullptr;
  pc::HeapState heap;
  // The reader's copies of PublicationRecord and TextBlock, and the decoder.
  publication::Publication pub;
  viewer::CoreState core;
  viewer::NavigationState nav;
  viewer::VolumeState volumes;
  viewer::PlaceState place;
  viewer::ColourState colours;
  screen::ScreenState screen;
  screen::KeyboardState keys;
  viewer::BlockState block;
  output::OutputState output;
  output::PrintState print;
  search::SearchState search;
  menus::MenuState menu;
  menus::HelpState help;
  launcher::LauncherState launcher;

  pc::Machine& m() const { return *machine; }
  const publication::PublicationRecord& record() const { return pub.record; }
};

static_assert(std::is_trivially_copyable_v<Reader>, "the reader's state is swapped as bytes");

// Where the reader's copies of the two blocks begin: right after its state,
// on a paragraph.
inline constexpr uint32_t kPublicationAt = pc::kImageStart + ((sizeof(Reader) + 15u) & ~15u);

// Lays the reader out in the machine's memory: the state at the image start,
// then the copies of the two blocks taken from `image` (101,472 bytes), then
// the heap up to the end of the reader's memory block. An `image` that already
// stands at kPublicationAt in the machine's memory stays where it is.
Reader& CreateReader(pc::Machine& machine, std::span<const uint8_t> image);

}  // namespace quire
