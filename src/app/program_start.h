#pragma once
// The program's start: its layers in their order, then the reader.
#include <cstdint>
#include <span>

#include "pc/machine.h"

namespace quire {
struct Reader;
}

namespace quire::app {

// Lays the reader out on `machine` with the publication `image` and starts
// the layers below it in their order, up to the point where the reader runs.
Reader& StartLayers(pc::Machine& machine, std::span<const uint8_t> image);

// The reader laid out on `machine` by StartLayers.
Reader& ReaderOf(pc::Machine& machine);

// Starts the layers in order and runs the reader on `image`; every end of the
// program (ProgramEnd) comes back here, the exit procedures run, and the exit
// code is returned. Anything else a machine throws (the simulated machine's
// end of its key script) passes through untouched.
int RunProgram(pc::Machine& machine, std::span<const uint8_t> image);

}  // namespace quire::app
