// A host implements only the ports it has: the PC's null ports answer for
// the rest as a PC without that part would, and the reader runs on a machine
// made of a terminal alone.
#include "pc/ports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_start.h"
#include "pc/machine.h"
#include "support/fixture_builder.h"
#include "support/recording_machine.h"

namespace quire::testing {
namespace {

TEST(NullPorts, APcWithoutHostPartsAnswersAsOneWithoutThem) {
  pc::Machine m({});
  int16_t handle = -1;
  EXPECT_EQ(m.Dos().Open("HELP.DOC", pc::OpenMode::Read, handle), pc::kDosFileNotFound);
  EXPECT_EQ(m.Dos().Open("OUT.TXT", pc::OpenMode::CreateNew, handle), pc::kDosAccessDenied);
  EXPECT_EQ(m.FindFileAlong("HELP.DOC", ".;C:\\"), std::nullopt);
  EXPECT_EQ(m.FindOwnFile("HELP.DOC"), std::nullopt);
  EXPECT_FALSE(m.HasProgramEntry("EDIT.COM"));
  EXPECT_EQ(m.PrinterStatus(), pc::kPrinterAbsent);
  EXPECT_EQ(m.LoadAndExecute("C:\\EDIT.COM", ""), pc::kDosFileNotFound);
  EXPECT_EQ(m.GetEnv("PATH"), std::nullopt);
  EXPECT_EQ(m.ReadStateFile("place"), std::nullopt);
  EXPECT_FALSE(m.WriteStateFile("place", "x"));
  EXPECT_EQ(m.Milliseconds(), 0u);
  // The printer device opens (DOS always has LPT1), and takes no bytes.
  ASSERT_EQ(m.Dos().Open("LPT1", pc::OpenMode::Overwrite, handle), 0);
  const uint8_t byte = 'x';
  uint16_t done = 0;
  EXPECT_EQ(m.Dos().Write(handle, &byte, 1, done), pc::kDosWriteFault);
  EXPECT_EQ(m.Dos().Close(handle), 0);
  // No keyboard: a wait for a key would never end, so it ends as Ctrl-Break does.
  EXPECT_EQ(m.ReadKeystroke(), 0);
  EXPECT_TRUE(m.TakeBreak());
}

// The reader on the smallest host: a terminal with a list of keys, no disk,
// printer, programs or environment. It pages, asks for help (there is none)
// and quits.
TEST(RecordingMachine, TheReaderRunsOnATerminalAlone) {
  std::vector<std::string> tops;
  RecordingMachine machine({pc::Keystroke(0x51, 0), pc::Keystroke(0x3B, 0)}, [&](pc::Machine& pc) {
    std::string row;
    for (int column = 0; column < 8; ++column)
      row.push_back(static_cast<char>(pc.DisplayedPage()[160 + 2 * column]));
    tops.push_back(row);
  });
  const std::vector<uint8_t> image = FixtureBuilder().Title("Bare").NumberedLines(60).Build();
  EXPECT_EQ(app::RunProgram(machine, image), 0);
  ASSERT_GE(tops.size(), 3u);
  EXPECT_EQ(tops.front(), "Line 1  ");
  EXPECT_NE(std::find(tops.begin(), tops.end(), "Line 23 "), tops.end()) << "PgDn moved on";
}

}  // namespace
}  // namespace quire::testing
