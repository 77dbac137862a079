// Send to file with QUIRE_EXPORT=utf8: the same text as the code page 437
// file, each byte as its Unicode character, LF line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/send_to_file.h"
#include "pc/runtime_files.h"
#include "support/fixture_builder.h"
#include "unicode/cp437.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

constexpr uint8_t kPageBreak = 0x14;

// Margin 2; accented letters and box characters; a line with a run of each
// style, a form feed and the page-break character; a screen-only line; a
// drawing; a text line with characters below 32 that are no formatting.
std::vector<uint8_t> Book() {
  return FixtureBuilder()
      .Title("Book")
      .LeftMargin(2)
      .PageBreakChar(kPageBreak)
      .OutputRights(2)
      .Line(Bytes({'C', 'a', 'f', 0x82, ' ', 0xC4, 0xC4, ' ', 0xB0, 0xDB, ' ', 0xE1, 0xAB}))
      .Line(Bytes({'a', 6, 'b', 5, 12, 'c', 3, 'd', 4, 16, 'e', 17, kPageBreak, 'f'}))
      .Line("-C-shown on the screen only")
      .Line(Bytes({27, 0x1E, 0xDC, 2, 0x1E, 0xB2, 3, 0x1E, 0xC9, 1}))
      .Line(Bytes({0x01, ' ', 'u', 'p', 0x18, 0x19, 0x1F}))
      .Line("plain ~ ASCII \x7f")
      .Build();
}

// The whole publication sent to `name` with `form`; the file's bytes.
std::string Export(pc::TextForm form, const std::string& name = "out.txt") {
  pc::SimulatedMachine m;
  m.Pc().Opts().exportForm = form;
  std::vector<uint8_t> image = Book();
  Reader& r = StartReader(m, image);
  m.Keys("W");
  m.Keys(name);
  m.Key(13);
  output::SendToFile(r);
  return m.File(name).value_or("<no file>");
}

TEST(TextExport, Utf8HasTheExactBytesOfTheSameText) {
  const std::string cp437 = Export(pc::TextForm::Cp437);
  EXPECT_EQ(cp437, std::string("\r\n\r\n") +
                       "  Caf\x82 \xC4\xC4 \xB0\xDB \xE1\xAB\r\n"
                       "  a<b> c<d><e>f\r\n"
                       "  \xDC\xDC\xB2\xB2\xB2\xC9\r\n"
                       "  \x01 up\x18\x19\x1F\r\n"
                       "  plain ~ ASCII \x7F\r\n");
  EXPECT_EQ(Export(pc::TextForm::Utf8), std::string("\n\n") +
                                            "  Café ── ░█ ß½\n"
                                            "  a<b> c<d><e>f\n"
                                            "  ▄▄▓▓▓╔\n"
                                            "  ☺ up↑↓▼\n"
                                            "  plain ~ ASCII ⌂\n");
}

TEST(TextExport, Utf8IsTheCodePage437FileCharacterByCharacter) {
  const std::string cp437 = Export(pc::TextForm::Cp437);
  std::string converted;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    if (cp437[i] == '\r' && i + 1 < cp437.size() && cp437[i + 1] == '\n') continue;
    if (cp437[i] == '\n') {
      converted += '\n';
      continue;
    }
    unicode::AppendUtf8(converted, unicode::kCp437[static_cast<uint8_t>(cp437[i])]);
  }
  EXPECT_EQ(Export(pc::TextForm::Utf8), converted);
}

// Every byte value through the runtime's file writing, across the buffer's
// edge: each as its character, nothing lost where a character's bytes are
// split between two hand-overs to the system.
TEST(TextExport, EveryByteValueAcrossTheBuffersEdge) {
  pc::SimulatedMachine m;
  pc::OutputFile file;
  pc::OpenForWriting(m, file, "all", pc::Machine::OpenMode::CreateNew, pc::TextForm::Utf8);
  ASSERT_EQ(m.Pc().TakeIOResult(), 0);
  std::string want;
  for (int round = 0; round < 6; ++round) {
    for (int b = 0; b < 256; ++b) {
      pc::WriteByte(m, file, static_cast<uint8_t>(b));
      unicode::AppendUtf8(want, unicode::kCp437[b]);
    }
    pc::WriteLineEnd(m, file);
    want += '\n';
  }
  pc::CloseFile(m, file);
  EXPECT_EQ(m.Pc().TakeIOResult(), 0);
  EXPECT_EQ(m.File("all"), want);
  ASSERT_GT(m.WriteSizes().size(), 1u);
  for (std::size_t i = 0; i + 1 < m.WriteSizes().size(); ++i)
    EXPECT_EQ(m.WriteSizes()[i], pc::kFileBufferSize);
}

}  // namespace
}  // namespace quire::testing
