// The bundled manual binds and uses what it describes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "bind_helpers.h"
#include "publication/image.h"

namespace quire::bind {
namespace {

namespace pub = quire::publication;

const std::filesystem::path kBooks = std::filesystem::path(QUIRE_SOURCE_DIR) / "books";

TEST(Manual, BindsWithEveryKindOfLine) {
  Diagnostics diagnostics("manual.qsrc");
  auto bound = BindSourceFile(kBooks / "manual.qsrc", diagnostics);
  // The message list may be empty even on failure, so it is checked before its first entry is
  // printed.
  ASSERT_TRUE(bound) << (diagnostics.Messages().empty() ? "" : diagnostics.Messages()[0]);
  EXPECT_EQ(pub::ValidateImage(bound->image), std::nullopt);
  testing::Opened o(bound->image);
  const auto& r = o.Record();
  EXPECT_GE(r.MenuCount(), 2);
  EXPECT_EQ(r.MenuCount(), r.SectionCount());
  EXPECT_GE(r.HeaderLineCount(), 1);
  EXPECT_GE(r.InfoLineCount(), 1);
  EXPECT_NE(r.PhraseCompression(), 0);
  // Compression must be switched on and also save bytes on this text.
  EXPECT_LT(bound->summary.textBytes, bound->summary.plainBytes);

  bool plainDrawing = false, colourDrawing = false, screenOnly = false, program = false,
       pageBreak = false, bold = false, italic = false, underline = false;
  for (uint16_t line = 1; line <= r.LineCount(); ++line) {
    // Decode comes first: the check of isRunLine below relies on it having set the kind for this
    // same line.
    std::string text = o.Decode(line);
    uint8_t first = o.pub.text.At(r.LineTable(line));
    // Bytes of a drawing row are cell data, where a 3, 6 or 16 may be a count or a glyph, so the
    // formatting checks below must not see them.
    if (o.pub.kind.isRunLine) {
      (first == pub::kRunLineWithAttributes ? colourDrawing : plainDrawing) = true;
      continue;
    }
    screenOnly |= text.rfind("-C-", 0) == 0;
    program |= text.rfind("[X:date]", 0) == 0;
    pageBreak |= text.find(static_cast<char>(r.PageBreakChar())) != std::string::npos;
    bold |= text.find('\x06') != std::string::npos;
    italic |= text.find('\x10') != std::string::npos;
    underline |= text.find('\x03') != std::string::npos;
  }
  EXPECT_TRUE(plainDrawing);
  EXPECT_TRUE(colourDrawing);
  EXPECT_TRUE(screenOnly);
  EXPECT_TRUE(program);
  EXPECT_TRUE(pageBreak);
  EXPECT_TRUE(bold && italic && underline);
}

// The help window shows 21 lines on 25 rows, 78 columns inside its frame;
// the file is plain code page 437 text in CR LF lines.
TEST(Manual, HelpFileFitsTheHelpWindow) {
  // Binary mode keeps each CR; a text stream on Windows would drop it and the search for CR LF
  // would fail.
  std::ifstream in(kBooks / "HELP.DOC", std::ios::binary);
  ASSERT_TRUE(in);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int lines = 0;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find("\r\n", start);
    // This must stop the test: with npos, end + 2 would wrap round to 1 and the loop would read
    // the file again.
    ASSERT_NE(end, std::string::npos) << "line " << lines + 1 << " does not end in CR LF";
    std::string line = content.substr(start, end - start);
    ++lines;
    EXPECT_LT(line.size(), 60u) << line;
    // Bytes from 128 up fail whether char is signed (negative, below 32) or unsigned (above 126).
    for (char c : line) EXPECT_TRUE(c >= 32 && c < 127) << line;
    start = end + 2;
  }
  // An empty file never enters the loop, so the lower bound is what catches it.
  EXPECT_GT(lines, 10);
  EXPECT_LE(lines, 21);
}

}  // namespace
}  // namespace quire::bind
