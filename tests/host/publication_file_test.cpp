/*
 * Checks what FindPublication returns for the file named by QUIRE_PUBLICATION: the image bytes, or
 * a one-line error that names the file and the fault. The tests build an image with
 * FixtureBuilder, write it to a temporary directory as it is, cut short, damaged or wrapped in a
 * larger file, and point the variable at it. The variable belongs to the whole process, so the
 * fixture saves it before a test and puts it back afterwards.
 */
#include "host/publication_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "publication/image.h"
#include "publication/layout.h"
#include "support/fixture_builder.h"

namespace quire::host {
namespace {

namespace fs = std::filesystem;
namespace pl = quire::publication;
using quire::testing::FixtureBuilder;

constexpr const char* kNoPublication =
    "quire: no publication: bind one with quire-bind or set QUIRE_PUBLICATION";

// A valid image, which the tests use whole or spoil in one way. It is 101472 bytes long, the size
// that the expected messages spell out.
std::vector<uint8_t> Book() {
  return FixtureBuilder().Title("Book").MenuEntry("One").Section(1).NumberedLines(3).Build();
}

// Builds the 16 bytes that end a bound book: 8 of magic, then the image's offset with the lowest
// byte first. For 12345, which is 3039h, the offset bytes are 39 30 and six zeros.
std::vector<uint8_t> Trailer(uint64_t offset) {
  std::vector<uint8_t> t(pl::kTrailerMagic, pl::kTrailerMagic + 8);
  for (int i = 0; i < 8; ++i) t.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  return t;
}

class PublicationFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quire-pubfile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* old = std::getenv("QUIRE_PUBLICATION");
    // Copied, because a later setenv may invalidate the pointer that getenv returned. The flag
    // next to it tells an unset variable from one that was set but empty.
    if (old) saved_ = old;
    hadSaved_ = old != nullptr;
  }
  void TearDown() override {
    if (hadSaved_) {
      setenv("QUIRE_PUBLICATION", saved_.c_str(), 1);
    } else {
      unsetenv("QUIRE_PUBLICATION");
    }
    fs::remove_all(dir_);
  }

  // The stream is closed when the function returns, so the file is complete before anyone opens
  // it.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The variable stays set after the call, until the next call or TearDown.
  FoundPublication FindWith(const std::string& path) {
    setenv("QUIRE_PUBLICATION", path.c_str(), 1);
    return FindPublication("quire");
  }

  fs::path dir_;
  std::string saved_;
  bool hadSaved_ = false;
};

TEST_F(PublicationFile, ReadsAnImageFile) {
  std::vector<uint8_t> image = Book();
  FoundPublication found = FindWith(Write("book.qpub", image));
  EXPECT_EQ(found.error, "");
  EXPECT_EQ(found.image, image);
}

TEST_F(PublicationFile, ReadsTheImageOfABoundExecutable) {
  std::vector<uint8_t> image = Book();
  // The filler stands for the program. The image starts at 12345 and ends at 12345 + 101472 =
  // 113817, exactly where the trailer begins.
  std::vector<uint8_t> file(12345, 0x90);
  file.insert(file.end(), image.begin(), image.end());
  std::vector<uint8_t> trailer = Trailer(12345);
  file.insert(file.end(), trailer.begin(), trailer.end());
  FoundPublication found = FindWith(Write("book", file));
  EXPECT_EQ(found.error, "");
  EXPECT_EQ(found.image, image);
}

TEST_F(PublicationFile, RefusesATruncatedFile) {
  std::vector<uint8_t> image = Book();
  // Cuts off the tail, so the length is not that of an image and no trailer ends the file.
  image.resize(60000);
  std::string path = Write("cut.qpub", image);
  FoundPublication found = FindWith(path);
  EXPECT_TRUE(found.image.empty());
  EXPECT_EQ(found.error, "quire: damaged publication " + path +
                             ": the file is 60000 bytes: neither a 101472-byte image nor a bound "
                             "book with a trailer");
}

TEST_F(PublicationFile, RefusesABoundExecutableWithAWrongOffset) {
  std::vector<uint8_t> image = Book();
  std::vector<uint8_t> file(10, 0);
  file.insert(file.end(), image.begin(), image.end());
  // The image really starts at 10. From 11 it would end at 101483, one byte past the trailer's
  // start at 101482. The file size in the message is 10 + 101472 + 16 = 101498.
  std::vector<uint8_t> trailer = Trailer(11);
  file.insert(file.end(), trailer.begin(), trailer.end());
  std::string path = Write("book", file);
  FoundPublication found = FindWith(path);
  EXPECT_EQ(found.error, "quire: damaged publication " + path +
                             ": the trailer places the image at offset 11, but a 101472-byte "
                             "image there does not end right before the trailer (file of 101498 "
                             "bytes)");
}

// Every kind of damage reaches the user as its own fault, on one line.
TEST_F(PublicationFile, NamesTheFaultOfADamagedImage) {
  // Each entry spoils a valid book in one way, some by overwriting bytes and some by ordinary
  // builder calls that no longer fit together: a second menu entry for one section, section 1
  // given twice, or section 9 in a book of 3 lines.
  struct Damage {
    const char* name;
    std::function<void(FixtureBuilder&)> apply;
  } damages[] = {
      {"line count", [](FixtureBuilder& b) { b.LineCountOverride(16801); }},
      {"line start", [](FixtureBuilder& b) { b.SetWord(pl::offset::kLineTable + 2, 64600); }},
      {"no final 13", [](FixtureBuilder& b) { b.SetByte(pl::kRecordSize + 20, 'x'); }},
      {"capacity", [](FixtureBuilder& b) { b.SetByte(pl::offset::kInfoLineCount, 11); }},
      {"string length", [](FixtureBuilder& b) { b.SetByte(pl::offset::kTitle, 31); }},
      {"menu count", [](FixtureBuilder& b) { b.MenuEntry("Two"); }},
      {"section order", [](FixtureBuilder& b) { b.Section(1); }},
      {"section beyond", [](FixtureBuilder& b) { b.Section(9); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // A new builder for each entry, so that the damages do not add up.
    FixtureBuilder b = FixtureBuilder().Title("Book").MenuEntry("One").Section(1).NumberedLines(3);
    d.apply(b);
    std::vector<uint8_t> image = b.Build();
    // The expected text comes from ValidateImage itself, so this test checks that the fault is
    // passed on unchanged, not how it is worded. It must be present before it is dereferenced
    // below.
    std::optional<std::string> fault = pl::ValidateImage(image);
    ASSERT_TRUE(fault);
    std::string path = Write("damaged.qpub", image);
    FoundPublication found = FindWith(path);
    EXPECT_TRUE(found.image.empty());
    EXPECT_EQ(found.error, "quire: damaged publication " + path + ": " + *fault);
    EXPECT_EQ(found.error.find('\n'), std::string::npos);
  }
}

TEST_F(PublicationFile, ReportsAFileThatCannotBeRead) {
  std::string missing = (dir_ / "missing.qpub").string();
  // The missing file and the directory fail for different reasons, and the system's own text for
  // each must come through.
  EXPECT_EQ(FindWith(missing).error,
            "quire: cannot read publication " + missing + ": No such file or directory");
  EXPECT_EQ(FindWith(dir_.string()).error,
            "quire: cannot read publication " + dir_.string() + ": Is a directory");
}

// The test program carries no trailer, so without the variable there is no publication.
TEST_F(PublicationFile, WithoutAnyPublication) {
  unsetenv("QUIRE_PUBLICATION");
  FoundPublication found = FindPublication("quire");
  EXPECT_TRUE(found.image.empty());
  EXPECT_EQ(found.error, kNoPublication);
  setenv("QUIRE_PUBLICATION", "", 1);  // empty counts as unset
  // Even with a null argument the message is the same and still begins with "quire:".
  EXPECT_EQ(FindPublication(nullptr).error, kNoPublication);
}

}  // namespace
}  // namespace quire::host
