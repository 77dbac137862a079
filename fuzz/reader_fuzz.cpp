// Fuzz target: the whole reader over a damaged publication. The input patches
// a small good image; an image that the start-up check accepts is then read
// on the simulated machine by a fixed key script that reaches every command:
// paging and scrolling, sections, bookmark, block marking, the menu, the info
// and help windows, search and repeat, send to file, printing and the program
// list. The first byte chooses the display and the row count.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/program_start.h"
#include "base_image.h"
#include "pc/simulated_machine.h"
#include "publication/image.h"

namespace {

namespace pc = quire::pc;

pc::VideoConfig Display(uint8_t choice) {
  static const pc::VideoConfig kDisplays[] = {pc::VideoConfig(pc::Adapter::Vga, true, 3, 25),
                                              pc::VideoConfig(pc::Adapter::Vga, true, 3, 50),
                                              pc::VideoConfig(pc::Adapter::Ega, true, 3, 43),
                                              pc::VideoConfig(pc::Adapter::Cga, true, 3, 25),
                                              pc::VideoConfig(pc::Adapter::Mda, false, 7, 25)};
  return kDisplays[choice % (sizeof kDisplays / sizeof kDisplays[0])];
}

void Script(pc::SimulatedMachine& m) {
  constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D, kPgUp = 0x49,
                    kPgDn = 0x51, kHome = 0x47, kEnd = 0x4F, kF1 = 0x3B, kF10 = 0x44,
                    kShiftTab = 0x0F, kAltC = 0x2E;
  for (uint8_t scan : {kPgDn, kPgDn, kDown, kUp, kRight, kLeft, kEnd, kPgUp, kHome, kShiftTab})
    m.ExtendedKey(scan);
  m.Keys("\t+-S");
  m.Key(0x13);  // Ctrl-S: back to the bookmark
  m.Keys("B");
  m.ExtendedKey(kDown);
  m.Keys("B");
  m.ExtendedKey(kAltC);
  m.Keys("M");
  m.ExtendedKey(kDown);
  m.Key(13);  // a menu entry
  m.ExtendedKey(kF10);
  m.Keys("C");  // the menu closed again
  m.Keys("I ");
  m.ExtendedKey(kF1);
  m.Keys(" H ");
  m.Keys("Fline\r");  // find, then the scope question
  m.Keys("G");
  m.Keys("R\r");
  m.Key(0x0C);      // Ctrl-L
  m.Keys("Fa\rL");  // a local search
  m.Keys("F");
  m.Key(27);
  m.Keys("TWout.txt\r");  // the whole text to a new file
  m.Keys("TS\rA");        // the section appended to it
  m.Keys("TC\rO");        // the screen over it
  m.Keys("TM");           // a marked block, or none
  m.Key(' ');
  m.Keys("Tw");
  m.Key(27);
  m.Keys("PEW\rNN");    // an Epson printout of everything
  m.Keys("PHC20\rYY");  // an HP printout of the screen, pausing
  m.Keys("YNY");
  m.Keys("Pw");
  m.Key(27);
  m.Keys("X");
  m.Key(27);
  m.Key(27);  // the menu, or the quit question
  m.Keys("NQ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<uint8_t> base = fuzzing::BaseImage();
  std::vector<uint8_t> image = base;
  fuzzing::ApplyPatches(image, data + 1, size - 1);
  if (quire::publication::ValidateImage(image)) return 0;
  pc::SimulatedMachine m(Display(data[0]));
  Script(m);
  try {
    quire::app::RunProgram(m, image);
  } catch (const pc::SimulatedMachine::OutOfKeys&) {
    // The script ended inside a question: the reader waited, as it should.
  }
  return 0;
}
