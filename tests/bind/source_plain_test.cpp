// Plain files, "@typography ascii" and the limits named by section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind_helpers.h"
#include "publication/image.h"

namespace quire::bind {
namespace {

using testing::BindText;
using testing::DumpedLines;
using testing::Opened;
using Lines = std::vector<std::string>;

TEST(PlainSource, AFileWithoutDirectivesKeepsItsLeadingBlankLines) {
  auto plain = BindText("\n\n  Indented title\n\nText {b}still{/b} marked up.\n");
  ASSERT_TRUE(plain.bound) << plain.messages[0];
  EXPECT_EQ(DumpedLines(plain.bound->image),
            (Lines{"", "", "  Indented title", "", "Text {b}still{/b} marked up."}));
  // One directive (even a comment) makes the leading blank lines separators.
  for (const char* source : {"@title T\n\n\nText\n", "\n\n@# note\nText\n"}) {
    SCOPED_TRACE(source);
    auto directed = BindText(source);
    ASSERT_TRUE(directed.bound) << directed.messages[0];
    EXPECT_EQ(DumpedLines(directed.bound->image), (Lines{"Text"}));
  }
}

TEST(PlainSource, TypographyAsciiUsesThePlainForms) {
  const std::string prose =
      "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x98single\xE2\x80\x99 a\xE2\x80\x94"
      "b 1\xE2\x80\x93"
      "2 wait\xE2\x80\xA6 no\xC2\xA0"
      "break soft\xC2\xAD"
      "ly\n";
  auto exact = BindText(prose);
  EXPECT_FALSE(exact.bound);
  auto ascii = BindText("@typography ascii\n" + prose);
  ASSERT_TRUE(ascii.bound) << ascii.messages[0];
  EXPECT_EQ(DumpedLines(ascii.bound->image),
            (Lines{"\"Quoted\" 'single' a--b 1-2 wait... no break softly"}));
  // Also in captions and the title, and given on the command line.
  Diagnostics diagnostics("t.qsrc");
  auto bound = BindSource("@title It\xE2\x80\x99s\n@section A \xE2\x80\x94 B\nx\n", "t.qsrc",
                          SourceFormat::kSource, diagnostics, {.asciiTypography = true});
  ASSERT_TRUE(bound);
  testing::Opened o(bound->image);
  EXPECT_EQ(o.Record().Title().view(), "It's");
  EXPECT_EQ(o.Record().MenuEntry(1).view(), "A -- B");

  auto bad = BindText("@typography fancy\nx\n");
  ASSERT_FALSE(bad.messages.empty());
  EXPECT_EQ(bad.messages[0], "t.qsrc:1:13: @typography takes ascii or exact (the default)");
}

TEST(PlainSource, ATooBigSourceIsSplitAtItsSections) {
  // Uncompressed lines of 250 letters and their ends: 257 fit in 64,507
  // bytes, 260 do not; the second section begins the second volume.
  std::string source = "@compression off\n@title Split\n@info About it\n@section First\n";
  for (int i = 0; i < 200; ++i) source += std::string(250, 'x') + "\n";
  source += "@section Second part\n";
  for (int i = 0; i < 60; ++i) source += std::string(250, 'y') + "\n";
  auto out = BindText(source);
  ASSERT_TRUE(out.bound);
  ASSERT_EQ(out.bound->volumes.size(), 2u);
  Opened first(out.bound->volumes[0]), second(out.bound->volumes[1]);
  EXPECT_EQ(first.Record().LineCount(), 200);
  EXPECT_EQ(second.Record().LineCount(), 60);
  EXPECT_EQ(second.Record().MenuEntry(1).view(), "Second part");
  EXPECT_EQ(second.Decode(1), std::string(250, 'y'));
  // Each volume is a whole publication with the source's settings.
  for (Opened* o : {&first, &second}) {
    EXPECT_EQ(o->Record().Title().view(), "Split");
    EXPECT_EQ(o->Record().InfoLineCount(), 1);
    EXPECT_EQ(o->Record().PhraseCompression(), 0);
    EXPECT_FALSE(publication::ValidateImage(o->image));
  }
}

}  // namespace
}  // namespace quire::bind
