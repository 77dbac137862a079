/*
 * Checks how a publication image is validated and how it is found inside a file, either bare or
 * behind reader bytes with a trailer at the end. FixtureBuilder makes a good image, and the tests
 * then damage one thing at a time and compare the exact fault text. Bound and VolumesFile assemble
 * whole files as reader bytes, one or more images, an eight-byte magic and the offset of the first
 * image. The find functions work backwards from that trailer and must return views into the
 * caller's bytes.
 */
#include "publication/image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fixture_builder.h"

namespace quire::publication {
namespace {

using quire::testing::FixtureBuilder;

// Four lines "Line 1".."Line 4" of 7 bytes each, at 0, 7, 14, 21; a menu-screen line at 28.
FixtureBuilder GoodBook() {
  FixtureBuilder b;
  b.Title("Book").HeaderLine("Head").HeaderLine("er").MenuEntry("One").MenuEntry("Two");
  b.Section(1).Section(3).InfoLine("Info").LeftMargin(80).NumberedLines(4).MenuScreenLine("menu");
  return b;
}

// Line numbers count from 1 and entries are two bytes wide, so LineEntry(3) is four bytes into the
// table.
std::size_t LineEntry(int i) {
  return offset::kLineTable + 2 * static_cast<std::size_t>(i - 1);
}
// Sections count from 1 as well, which matches the index printed in the fault messages.
std::size_t SectionEntry(int k) {
  return offset::kSectionTable + 2 * static_cast<std::size_t>(k - 1);
}
// The text block follows the fixed record, so offsets from the line table need the record size
// added to become image offsets.
std::size_t TextAt(std::size_t at) {
  return kRecordSize + at;
}

TEST(ValidateImage, AcceptsAGoodImage) {
  EXPECT_EQ(ValidateImage(GoodBook().Build()), std::nullopt);
  EXPECT_EQ(ValidateImage(FixtureBuilder().Build()), std::nullopt);  // no lines at all
}

TEST(ValidateImage, RefusesAWrongSize) {
  std::vector<uint8_t> image = GoodBook().Build();
  // One byte less and one byte more are both refused, so the size must match exactly.
  EXPECT_EQ(ValidateImage(std::span(image).first(kImageSize - 1)),
            "image is 101471 bytes, not 101472");
  image.push_back(0);
  EXPECT_EQ(ValidateImage(image), "image is 101473 bytes, not 101472");
}

// One change to the good book and the exact message it must cause. The change is made on the
// builder, before the image is built.
struct Damage {
  const char* name;
  std::function<void(FixtureBuilder&)> apply;
  std::optional<std::string> fault;  // nullopt: at the limit, still good
};

// Faults are mostly paired with a neighbour that is still allowed, so a check that is off by one
// fails a row. Strings are stored as a length byte followed by their capacity, which gives the
// steps used here: 41 bytes for header lines and menu entries. Adding 41 reaches the second entry,
// and adding 82 the third, which the good book does not use and whose length may therefore be
// anything.
std::vector<Damage> Damages() {
  return {
      {"lines above the table",
       [](FixtureBuilder& b) {
         // Menu-screen lines share the line table with the numbered lines, so the sum counts:
         // 16790 + 11 = 16801, one above the table's 16800 entries.
         b.LineCountOverride(16790).SetByte(offset::kMenuScreenLineCount, 11);
       },
       "LineCount 16790 + MenuScreenLineCount 11 = 16801 lines exceed the LineTable (16800 "
       "entries)"},
      {"lines fill the table",
       [](FixtureBuilder& b) {
         // 16795 + 5 = 16800 fills the table exactly and is accepted.
         b.LineCountOverride(16795).SetByte(offset::kMenuScreenLineCount, 5);
       },
       std::nullopt},
      {"line start beyond the block", [](FixtureBuilder& b) { b.SetWord(LineEntry(3), 64512); },
       "LineTable[3] = 64512 lies beyond the text block (64512 bytes)"},
      {"menu-screen line start beyond the block",
       [](FixtureBuilder& b) { b.SetWord(LineEntry(5), 65535); },
       "LineTable[5] = 65535 lies beyond the text block (64512 bytes)"},
      {"entries after the last line mean nothing",
       [](FixtureBuilder& b) { b.SetWord(LineEntry(6), 65535); }, std::nullopt},
      {"last byte of the block is a line end",
       [](FixtureBuilder& b) { b.SetWord(LineEntry(2), 64511).SetByte(TextAt(64511), 13); },
       std::nullopt},
      {"line without final 13",
       [](FixtureBuilder& b) { b.SetWord(LineEntry(2), 64510).SetByte(TextAt(64510), 'x'); },
       "line 2 (LineTable[2] = 64510) has no final 13 inside the text block"},
      {"last line loses its 13", [](FixtureBuilder& b) { b.SetByte(TextAt(32), 'x'); },
       "line 5 (LineTable[5] = 28) has no final 13 inside the text block"},
      {"SectionCount above 140", [](FixtureBuilder& b) { b.SetByte(offset::kSectionCount, 141); },
       "SectionCount = 141 is above its capacity 140"},
      {"MenuCount above 56",
       [](FixtureBuilder& b) {
         // SectionCount is raised to its limit of 140 so that 57 menu entries are not also more
         // than the sections; the capacity of 56 is then the only menu limit broken.
         b.SetByte(offset::kSectionCount, 140).SetByte(offset::kMenuCount, 57);
       },
       "MenuCount = 57 is above its capacity 56"},
      {"InfoLineCount above 10", [](FixtureBuilder& b) { b.SetByte(offset::kInfoLineCount, 11); },
       "InfoLineCount = 11 is above its capacity 10"},
      {"HeaderLineCount above 3", [](FixtureBuilder& b) { b.SetByte(offset::kHeaderLineCount, 4); },
       "HeaderLineCount = 4 is above its capacity 3"},
      {"LeftMargin above 80", [](FixtureBuilder& b) { b.LeftMargin(81); },
       "LeftMargin = 81 is above its capacity 80"},
      {"Title too long", [](FixtureBuilder& b) { b.SetByte(offset::kTitle, 31); },
       "Title has length 31, above its capacity 30"},
      {"header line in use too long",
       [](FixtureBuilder& b) { b.SetByte(offset::kHeaderLines + 41, 41); },
       "HeaderLines[2] has length 41, above its capacity 40"},
      {"header line not in use may hold anything",
       [](FixtureBuilder& b) { b.SetByte(offset::kHeaderLines + 82, 255); }, std::nullopt},
      {"menu entry in use too long", [](FixtureBuilder& b) { b.SetByte(offset::kMenuEntries, 41); },
       "MenuEntries[1] has length 41, above its capacity 40"},
      {"menu entry not in use may hold anything",
       [](FixtureBuilder& b) { b.SetByte(offset::kMenuEntries + 82, 200); }, std::nullopt},
      {"info line in use too long",
       [](FixtureBuilder& b) {
         // Info lines take 59 bytes each, a length byte and 58 characters, so 59 * 9 reaches the
         // tenth. The count is raised to 10 to bring that line into use, since lengths of unused
         // entries are not faults.
         b.SetByte(offset::kInfoLineCount, 10).SetByte(offset::kInfoText + 59 * 9, 59);
       },
       "InfoText[10] has length 59, above its capacity 58"},
      {"MenuCount above SectionCount", [](FixtureBuilder& b) { b.MenuEntry("Three"); },
       "MenuCount 3 is above SectionCount 2"},
      {"section at line 0", [](FixtureBuilder& b) { b.SetWord(SectionEntry(1), 0); },
       "SectionTable[1] = 0 is not a line number"},
      {"section beyond LineCount", [](FixtureBuilder& b) { b.SetWord(SectionEntry(2), 5); },
       "SectionTable[2] = 5 lies beyond LineCount 4"},
      {"section at the last line", [](FixtureBuilder& b) { b.SetWord(SectionEntry(2), 4); },
       std::nullopt},
      {"sections out of order", [](FixtureBuilder& b) { b.Section(2); },
       "SectionTable[3] = 2 does not follow SectionTable[2] = 3"},
      {"two sections at one line", [](FixtureBuilder& b) { b.Section(3); },
       "SectionTable[3] = 3 does not follow SectionTable[2] = 3"},
      {"the first fault is named",
       [](FixtureBuilder& b) {
         // Both changes are faults, and the line's must be reported, which fixes the order: lines
         // are checked before SectionCount. The start 60000 is itself inside the 64512-byte block;
         // what is missing is a 13 after it.
         b.SetWord(LineEntry(1), 60000).SetByte(offset::kSectionCount, 200);
       },
       "line 1 (LineTable[1] = 60000) has no final 13 inside the text block"},
  };
}

TEST(ValidateImage, NamesTheFirstFault) {
  for (const Damage& d : Damages()) {
    SCOPED_TRACE(d.name);
    // Each row starts from a fresh book, so damage does not add up from row to row.
    FixtureBuilder b = GoodBook();
    d.apply(b);
    EXPECT_EQ(ValidateImage(b.Build()), d.fault);
  }
}

// Gives the 16 trailer bytes: the magic, then the offset with its lowest byte first. An offset of
// 100 becomes 64h followed by seven zero bytes.
std::vector<uint8_t> Trailer(uint64_t offset) {
  std::vector<uint8_t> t(kTrailerMagic, kTrailerMagic + 8);
  for (int i = 0; i < 8; ++i) t.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  return t;
}

// Reader bytes, the image and the trailer that points at it.
std::vector<uint8_t> Bound(const std::vector<uint8_t>& image, std::size_t readerBytes) {
  std::vector<uint8_t> file(readerBytes, 0x7F);
  file.insert(file.end(), image.begin(), image.end());
  // The image starts right after the reader bytes, so their number is also the offset to store.
  std::vector<uint8_t> t = Trailer(readerBytes);
  file.insert(file.end(), t.begin(), t.end());
  return file;
}

TEST(FindImage, AnImageFileIsTheImage) {
  std::vector<uint8_t> image = GoodBook().Build();
  std::string error;
  auto found = FindImage(image, error);
  ASSERT_TRUE(found);
  // The result points into the caller's buffer instead of at a copy, so it is valid only as long
  // as that buffer is.
  EXPECT_EQ(found->data(), image.data());
  EXPECT_EQ(found->size(), kImageSize);
  EXPECT_FALSE(HasTrailer(image));
}

TEST(FindImage, ABoundExecutableGivesTheImageBeforeTheTrailer) {
  std::vector<uint8_t> image = GoodBook().Build();
  // The odd sizes show that the image needs no alignment. With 0 reader bytes the image starts the
  // file, but the 16 trailer bytes still make it a bound book and not a plain image file.
  for (std::size_t reader : {std::size_t{0}, std::size_t{1}, std::size_t{5000}}) {
    std::vector<uint8_t> file = Bound(image, reader);
    std::string error;
    EXPECT_TRUE(HasTrailer(file));
    auto found = FindImage(file, error);
    ASSERT_TRUE(found) << error;
    EXPECT_EQ(found->data(), file.data() + reader);
    EXPECT_TRUE(std::equal(found->begin(), found->end(), image.begin(), image.end()));
  }
}

TEST(FindImage, RefusesWhatIsNeitherImageNorBook) {
  std::vector<uint8_t> image = GoodBook().Build();
  // The file is 100 + 101472 + 16 = 101588 bytes long, so its trailer starts at 101572, where the
  // image must end.
  std::vector<uint8_t> book = Bound(image, 100);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string error;
  } cases[] = {
      {"empty file",
       {},
       "the file is 0 bytes: neither a 101472-byte image nor a bound book with a trailer"},
      {"truncated image", std::vector<uint8_t>(image.begin(), image.end() - 1),
       "the file is 101471 bytes: neither a 101472-byte image nor a bound book with a trailer"},
      {"offset one too far",
       [&] {
         std::vector<uint8_t> f = Bound(image, 100);
         f.back() = 0;
         // The byte eight from the end is the lowest of the offset. With 101 the image would end
         // at 101573, one byte into the trailer.
         f[f.size() - 8] = 101;
         return f;
       }(),
       "the trailer places the image at offset 101, but a 101472-byte image there does not end "
       "right before the trailer (file of 101588 bytes)"},
      {"offset one short",
       [&] {
         std::vector<uint8_t> f = Bound(image, 100);
         // With 99 the image would end at 101571 and leave one byte before the trailer, which is
         // refused too.
         f[f.size() - 8] = 99;
         return f;
       }(),
       "the trailer places the image at offset 99, but a 101472-byte image there does not end "
       "right before the trailer (file of 101588 bytes)"},
      {"offset far beyond the file",
       [&] {
         std::vector<uint8_t> f = Bound(image, 100);
         // The last byte is the highest of the offset, so the value becomes FF00000000000064h, the
         // huge number in the message.
         f.back() = 0xFF;
         return f;
       }(),
       "the trailer places the image at offset 18374686479671623780, but a 101472-byte image "
       "there does not end right before the trailer (file of 101588 bytes)"},
      {"book cut inside the image",
       [&] {
         // The cut book gets a new, well-formed trailer, so the refusal comes from the image not
         // fitting: 50000 bytes are left where 100 + 101472 are needed.
         std::vector<uint8_t> f(book.begin(), book.begin() + 50000);
         std::vector<uint8_t> t = Trailer(100);
         f.insert(f.end(), t.begin(), t.end());
         return f;
       }(),
       "the trailer places the image at offset 100, but a 101472-byte image there does not end "
       "right before the trailer (file of 50016 bytes)"},
      {"trailer alone", Trailer(0),
       "the trailer places the image at offset 0, but a 101472-byte image there does not end "
       "right before the trailer (file of 16 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(FindImage(c.file, error));
    EXPECT_EQ(error, c.error);
  }
}

// A book of `count` volumes: reader bytes, the images, "QUIREVOL" and the offset.
std::vector<uint8_t> VolumesFile(std::size_t count, std::size_t readerBytes = 100) {
  std::vector<uint8_t> image = GoodBook().Build();
  std::vector<uint8_t> file(readerBytes, 0x7F);
  for (std::size_t v = 0; v < count; ++v) {
    // Marks each volume by the first letter of its title, one past the length byte, so the tests
    // can tell the order. The letters repeat after 26 volumes: the 27th is A again.
    image[offset::kTitle + 1] = static_cast<uint8_t>('A' + v % 26);
    file.insert(file.end(), image.begin(), image.end());
  }
  file.insert(file.end(), kVolumesTrailerMagic, kVolumesTrailerMagic + 8);
  // The trailer gives the offset of the first image alone. The number of volumes is not stored and
  // has to follow from the bytes between that offset and the trailer.
  for (int i = 0; i < 8; ++i) file.push_back(static_cast<uint8_t>(readerBytes >> (8 * i)));
  return file;
}

TEST(FindVolumes, EveryImageOfABookOfVolumesInOrder) {
  for (std::size_t count : {2u, 3u, 64u}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> file = VolumesFile(count);
    EXPECT_TRUE(HasTrailer(file));
    // The lookup for a single image must not accept the trailer of a book of volumes.
    EXPECT_FALSE(ImageOffset(file.size(), std::span(file).last(kTrailerSize)));
    std::string error;
    auto found = FindVolumes(file, error);
    ASSERT_TRUE(found) << error;
    ASSERT_EQ(found->size(), count);
    for (std::size_t v = 0; v < count; ++v) {
      // Volumes lie end to end: with three of them the starts are 100, 101572 and 203044.
      EXPECT_EQ((*found)[v].data(), file.data() + 100 + v * kImageSize);
      EXPECT_EQ((*found)[v][offset::kTitle + 1], 'A' + v % 26);
    }
  }
  // A book of one image and an image file are one volume.
  std::vector<uint8_t> image = GoodBook().Build();
  std::string error;
  // The bound book is a temporary that is gone after this statement, so only the number of views
  // is read, not the bytes behind them.
  EXPECT_EQ(FindVolumes(Bound(image, 7), error)->size(), 1u);
  EXPECT_EQ(FindVolumes(image, error)->size(), 1u);
}

TEST(FindVolumes, RefusesAnythingButTwoTo64WholeImagesBeforeTheTrailer) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"one volume", VolumesFile(1)},
      {"65 volumes", VolumesFile(65)},
      {"a byte short",
       [] {
         auto f = VolumesFile(2);
         // Dropping a reader byte moves the images down to 99 while the trailer still says 100.
         // From there to the trailer is one byte less than two whole images.
         f.erase(f.begin());
         return f;
       }()},
      {"the offset beyond the file",
       [] {
         auto f = VolumesFile(2);
         f.back() = 0x7F;
         return f;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(FindVolumes(c.file, error));
    // Only the opening words are compared, because the numbers differ from row to row.
    EXPECT_TRUE(error.starts_with("the trailer places the first of its volumes at offset "))
        << error;
  }
}

TEST(HasTrailer, LooksOnlyAtTheLastSixteenBytes) {
  std::vector<uint8_t> t = Trailer(0);
  // An offset of 0 with no image before it still counts as a trailer: the magic is looked at, and
  // whether the offset makes sense is left to the find functions.
  EXPECT_TRUE(HasTrailer(t));
  EXPECT_FALSE(HasTrailer(std::span(t).first(15)));
  EXPECT_FALSE(HasTrailer(std::span(t).last(15)));
  std::vector<uint8_t> moved = t;
  // One more byte at the end shifts the magic out of its place sixteen bytes from the end.
  moved.push_back(0);
  EXPECT_FALSE(HasTrailer(moved));
  // Index 7 is the last byte of the magic, so all eight bytes have to match up to the end.
  t[7] = 'b';
  EXPECT_FALSE(HasTrailer(t));
  std::copy(kVolumesTrailerMagic, kVolumesTrailerMagic + 8, t.begin());
  EXPECT_TRUE(HasTrailer(t)) << "a book of volumes ends in a trailer too";
}

}  // namespace
}  // namespace quire::publication
