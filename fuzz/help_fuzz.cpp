// Fuzz target: the help file reader. Any bytes as HELP.DOC in the current
// directory: the text-file reader gives lines of at most 255 characters and
// comes to an end, and the help window shows the file and gives the page
// back. The first byte chooses the row count and where a read fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "base_image.h"
#include "pc/simulated_machine.h"
#include "pc/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  namespace pc = quire::pc;
  if (size == 0) return 0;
  static const uint8_t kRows[] = {25, 43, 50};
  const std::string contents(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = "C:\\HELP.DOC";

  pc::SimulatedMachine files;
  files.AddFile(path, contents);
  if (data[0] & 0x80) files.FailReadsAfter(path, data[0] & 0x3F);
  pc::TextFile text;
  if (!text.Open(files, path)) __builtin_trap();
  quire::String255 line;
  for (std::size_t lines = 0; !text.AtEnd(); ++lines) {
    if (!text.ReadLine(line)) break;
    if (line.size() > 255 || lines > contents.size()) __builtin_trap();  // no loop may run on
  }
  text.Close();

  pc::SimulatedMachine m(pc::VideoConfig(pc::Adapter::Vga, true, 3, kRows[data[0] % 3]));
  m.AddFile(path, contents);
  if (data[0] & 0x80) m.FailReadsAfter(path, data[0] & 0x3F);
  m.Key('C');           // past the section menu
  m.ExtendedKey(0x3B);  // F1
  m.Key(' ');
  m.Key('Q');
  try {
    quire::app::RunProgram(m, fuzzing::BaseImage());
  } catch (const pc::SimulatedMachine::OutOfKeys&) {
  }
  return 0;
}
