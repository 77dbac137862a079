#include "app/program_start.h"

#include "app/start_up.h"
#include "base/program_end.h"
#include "core/reader.h"
#include "launcher/memory_swapping.h"
#include "pc/runtime_files.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/remembered_place.h"

namespace quire::app {

Reader& StartLayers(pc::Machine& machine, std::span<const uint8_t> image) {
  // The runtime and its console came up with the machine; the printer
  // channel is opened once for the whole run. Its outcome is not the
  // reader's business until a print command asks whether the printer is ready.
  pc::OpenPrinterChannel(machine);
  machine.TakeIOResult();
  Reader& r = CreateReader(machine, image);
  viewer::NoteBook(r, image);
  screen::ScreenInit(r);
  screen::InitRegions(r);
  screen::InitKeyboard(r);
  // The swap layer's exit handler, then its three operations handed to the
  // run-program layer, with EMS allowed.
  launcher::InitSwap(r);
  launcher::ConnectSwapLayer(r);
  return r;
}

Reader& ReaderOf(pc::Machine& machine) {
  return *reinterpret_cast<Reader*>(machine.MemoryAt(pc::kImageStart));
}

int RunProgram(pc::Machine& machine, std::span<const uint8_t> image) {
  int exitCode = 0;
  try {
    RunReader(StartLayers(machine, image));
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  }
  machine.RunExitProcedures();
  return exitCode;
}

}  // namespace quire::app
