// Books of one image are laid out as they always were; a book of several
// volumes is written as one file the reader finds them all in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "bind/markdown_import.h"
#include "bind/output_file.h"
#include "bind_helpers.h"
#include "publication/image.h"
#include "viewer/remembered_place.h"

namespace quire::bind {
namespace {

namespace pub = quire::publication;

const std::filesystem::path kBooks = std::filesystem::path(QUIRE_SOURCE_DIR) / "books";

// Every kind of line and setting the source format has.
constexpr const char* kGoldenSource = R"(@title Golden Book
@margin 1
@scheme 3
@header The golden book
@menu-style 12
@info A fixture bound the same way every time.
@output print-and-file
@page-break-char ¶
@key y yellow/black
@section First things
@colour-drawing
|  ▄▀▀▄ gold
:  yyyy yyyy
@end
The {b}first{/b} line, with {i}style{/i} and {u}more{/u}.
	A tabbed line that the phrase dictionary will shorten for you and them.
-C-A line for the screen only.
[X:echo hello]Say hello
@section Second
@drawing
|+--------+
||  box   |
|+--------+
@end
The second section's text: the quick brown fox, and the lazy dog.{page}
@section
A section without a caption.
)";

TEST(Volumes, ABookOfOneImageIsTheImageTheBinderAlwaysMade) {
  // The image of the source above as the binder made it before books could
  // have volumes, told by its FNV-1a hash.
  auto out = testing::BindText(kGoldenSource);
  // Must stop the test on failure, since the lines after it read through out.bound.
  ASSERT_TRUE(out.bound) << out.messages[0];
  // A book of one image leaves the list of volumes empty and has its bytes in image alone, though
  // the summary counts one volume.
  EXPECT_TRUE(out.bound->volumes.empty());
  EXPECT_EQ(out.bound->summary.volumes, 1u);
  // The number covers the whole image, so a change to the source text above or to any part of its
  // layout shows here, without telling where it lies.
  EXPECT_EQ(viewer::BookIdentity(out.bound->image), 0xdd9ffc62bde76bbau);
}

// Binds each book twice, once through BindSource, which may divide it, and once by calling the
// import or parse step and then LayOut directly. Both ways must give the same bytes.
TEST(Volumes, TheBundledBooksAreLaidOutAsOneImageExactlyAsBefore) {
  for (const char* name : {"manual.qsrc", "sample.md"}) {
    SCOPED_TRACE(name);
    std::ifstream file(kBooks / name, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Both collectors get the same name, since messages begin with it and the two lists are
    // compared whole at the end.
    Diagnostics book(name), image(name);
    auto bound = BindSource(content, kBooks / name, SourceFormat::kByExtension, book);
    ASSERT_TRUE(bound);
    EXPECT_TRUE(bound->volumes.empty());
    // Takes the same way in as the file's extension selects for BindSource. The Markdown import is
    // given the path of the file, the source parser the folder it lies in.
    PublicationSource source = FormatOf(name, SourceFormat::kByExtension) == SourceFormat::kMarkdown
                                   ? ImportMarkdown(content, kBooks / name, image)
                                   : ParseSource(content, kBooks, image);
    auto alone = LayOut(source, image);
    ASSERT_TRUE(alone);
    EXPECT_EQ(bound->image, alone->image);
    // The second collector has gathered from both reading and layout, so the messages must agree
    // in their order too.
    EXPECT_EQ(book.All(), image.All());
  }
}

// Follows a book from sixty short chapters through BuildBook and back through FindVolumes, which
// must return the volumes unchanged and in order.
TEST(Volumes, ABookFileHoldsEveryVolumeBeforeItsTrailer) {
  std::string body;
  for (int i = 1; i <= 60; ++i) body += "# H" + std::to_string(i) + "\n\nx\n\n";
  auto out = testing::BindMarkdown(body);
  ASSERT_TRUE(out.bound);
  ASSERT_EQ(out.bound->volumes.size(), 2u);
  // The content of the reader does not matter here, only its length: 1000 needs two bytes, so the
  // order of the bytes in the trailer is tested as well.
  const std::vector<uint8_t> reader(1000, 0x90);
  std::vector<uint8_t> book = BuildBook(reader, out.bound->volumes);
  ASSERT_EQ(book.size(), 1000 + 2 * pub::kImageSize + pub::kTrailerSize);
  // The file's last 16 bytes are this mark and then 8 more, which begin with the reader's length,
  // low byte first: 1000 is 3 * 256 + 232, so 232 and then 3. That is also where the first volume
  // starts.
  EXPECT_EQ(std::string(book.end() - 16, book.end() - 8), "QUIREVOL");
  EXPECT_EQ(book[book.size() - 8], 1000 % 256);
  EXPECT_EQ(book[book.size() - 7], 1000 / 256);
  std::string error;
  auto found = pub::FindVolumes(book, error);
  ASSERT_TRUE(found) << error;
  ASSERT_EQ(found->size(), 2u);
  for (std::size_t v = 0; v < 2; ++v) {
    // Given both ends of each range, std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal((*found)[v].begin(), (*found)[v].end(), out.bound->volumes[v].begin(),
                           out.bound->volumes[v].end()));
  }
  EXPECT_EQ(out.bound->image, out.bound->volumes[0]);
  // A caller that wants a single image is refused with the number of volumes, not handed the first
  // one.
  EXPECT_FALSE(pub::FindImage(book, error));
  EXPECT_EQ(error, "the file is a book of 2 volumes, not one image");
}

}  // namespace
}  // namespace quire::bind
