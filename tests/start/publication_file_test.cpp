/*
 * Builds publication images in memory, writes them out in various shapes, and checks what the
 * lookup makes of each: an image or volumes, or one exact error message. The shapes are a bare
 * image, filler bytes with an image and a trailer, several volumes, and damaged or cut variants of
 * these. The expected fault of a damaged image mostly comes from ValidateImage, so the lookup must
 * pass on the validator's own words. Further tests follow the found image into a simulated
 * machine's memory and look up a file while it is being rewritten.
 */
#include "start/publication_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/reader.h"
#include "pc/simulated_machine.h"
#include "publication/image.h"
#include "publication/layout.h"
#include "support/fixture_builder.h"

namespace quire::start {
namespace {

namespace fs = std::filesystem;
namespace pl = quire::publication;
using quire::testing::FixtureBuilder;

constexpr const char* kNoPublication =
    "quire: no publication: bind one with quire-bind or set QUIRE_PUBLICATION";

// The undamaged image the tests start from. Its one menu entry has one section to go with it, so
// adding a second entry alone is enough to break it.
std::vector<uint8_t> Book() {
  return FixtureBuilder().Title("Book").MenuEntry("One").Section(1).NumberedLines(3).Build();
}

// Sixteen bytes: the eight magic bytes, then the offset with its lowest byte first. Offset 12345
// (0x3039) becomes 0x39, 0x30 and six zero bytes.
std::vector<uint8_t> Trailer(uint64_t offset) {
  std::vector<uint8_t> t(pl::kTrailerMagic, pl::kTrailerMagic + 8);
  for (int i = 0; i < 8; ++i) t.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  return t;
}

class PublicationFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quire-pubfile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A second write under the same name replaces the first, which lets loops reuse one name. The
  // stream is closed on return, so the bytes are in the file before the caller looks it up.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  FoundPublication FindWith(const std::string& path) { return FindPublication("quire", path); }

  fs::path dir_;
};

TEST_F(PublicationFile, ReadsAnImageFile) {
  std::vector<uint8_t> image = Book();
  FoundPublication found = FindWith(Write("book.qpub", image));
  EXPECT_EQ(found.error, "");
  EXPECT_EQ(found.image, image);
}

TEST_F(PublicationFile, ReadsTheImageOfABoundExecutable) {
  std::vector<uint8_t> image = Book();
  // The filler takes the place of the reader program. Its length is the trailer's offset: 12345 +
  // 101472 = 113817, exactly where the trailer begins.
  std::vector<uint8_t> file(12345, 0x90);
  file.insert(file.end(), image.begin(), image.end());
  std::vector<uint8_t> trailer = Trailer(12345);
  file.insert(file.end(), trailer.begin(), trailer.end());
  FoundPublication found = FindWith(Write("book", file));
  EXPECT_EQ(found.error, "");
  EXPECT_EQ(found.image, image);
}

// Reader bytes, the images one after the other, "QUIREVOL" and the first's offset.
std::vector<uint8_t> VolumesBook(const std::vector<std::vector<uint8_t>>& volumes,
                                 std::size_t reader = 5000) {
  std::vector<uint8_t> file(reader, 0x90);
  for (const auto& v : volumes) file.insert(file.end(), v.begin(), v.end());
  file.insert(file.end(), pl::kVolumesTrailerMagic, pl::kVolumesTrailerMagic + 8);
  // The offset is the reader's length, lowest byte first as in Trailer: 5000 (0x1388) is stored as
  // 0x88, 0x13 and six zeros.
  for (int i = 0; i < 8; ++i) file.push_back(static_cast<uint8_t>(reader >> (8 * i)));
  return file;
}

// Each volume has its own line count and line prefix, so volumes returned twice or in the wrong
// order would not compare equal.
std::vector<std::vector<uint8_t>> ThreeVolumes() {
  return {FixtureBuilder().Title("Vols").NumberedLines(3, "One ").Build(),
          FixtureBuilder().Title("Vols").NumberedLines(4, "Two ").Build(),
          FixtureBuilder().Title("Vols").NumberedLines(5, "Three ").Build()};
}

TEST_F(PublicationFile, ReadsEveryVolumeOfABookOfSeveral) {
  const auto volumes = ThreeVolumes();
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "read whole" : "read in place");
    // A book read from a pipe is looked at whole, a file where its trailer places the images.
    std::string path = Write("vols", VolumesBook(volumes));
    if (stream) {
      std::string fifo = (dir_ / "fifo").string();
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      // Opening a pipe for writing waits until someone opens it for reading, so the writer needs
      // its own thread while this one does the lookup. The temporary output stream closes at the
      // end of the statement, which gives the reader its end of file.
      std::thread writer([&] {
        std::ofstream(fifo, std::ios::binary) << std::ifstream(path, std::ios::binary).rdbuf();
      });
      FoundPublication found = FindWith(fifo);
      writer.join();
      EXPECT_EQ(found.error, "");
      // With several volumes, image still holds the first one, beside the full list.
      EXPECT_EQ(found.image, volumes[0]);
      EXPECT_EQ(found.volumes, volumes);
      continue;
    }
    FoundPublication found = FindWith(path);
    EXPECT_EQ(found.error, "");
    EXPECT_EQ(found.image, volumes[0]);
    EXPECT_EQ(found.volumes, volumes);
  }
}

TEST_F(PublicationFile, ABookOfVolumesNamesItsDamagedVolume) {
  auto volumes = ThreeVolumes();
  // These volumes are built without menu entries or sections, so a menu count of 1 exceeds a
  // section count of 0. Index 1 is reported as volume 2, since the message counts from one.
  volumes[1][pl::offset::kMenuCount] = 1;  // an entry without a section
  std::string path = Write("vols", VolumesBook(volumes));
  FoundPublication found = FindWith(path);
  EXPECT_TRUE(found.image.empty());
  EXPECT_EQ(found.error, "quire: damaged publication " + path +
                             ": volume 2: MenuCount 1 is above SectionCount 0");
  std::vector<uint8_t> cut = VolumesBook(ThreeVolumes());
  // Byte 6000 lies in the first volume, so the trailer stays whole and still says 5000. Between
  // that offset and the trailer there are now 304415 bytes, one less than three images.
  cut.erase(cut.begin() + 6000);
  path = Write("cut", cut);
  EXPECT_EQ(FindWith(path).error,
            "quire: damaged publication " + path +
                ": the trailer places the first of its volumes at offset 5000, but 2 to 64 whole "
                "101472-byte images from there do not end right before the trailer (file of " +
                std::to_string(cut.size()) + " bytes)");
}

TEST_F(PublicationFile, RefusesATruncatedFile) {
  std::vector<uint8_t> image = Book();
  // The cut takes the end of the image and leaves no trailer, so the message can only give the
  // size and the two shapes that would have been accepted.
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
  // One too many for ten bytes of filler: 11 + 101472 = 101483, while the trailer begins at
  // 101482.
  std::vector<uint8_t> trailer = Trailer(11);
  file.insert(file.end(), trailer.begin(), trailer.end());
  std::string path = Write("book", file);
  FoundPublication found = FindWith(path);
  EXPECT_EQ(found.error, "quire: damaged publication " + path +
                             ": the trailer places the image at offset 11, but a 101472-byte "
                             "image there does not end right before the trailer (file of 101498 "
                             "bytes)");
}

// The image is read alone, where the file's size and last bytes place it;
// every file near that shape is told as the whole file shows it.
TEST_F(PublicationFile, ReadsTheImageAloneOnlyWhereTheFileHoldsItWhole) {
  const std::vector<uint8_t> image = Book();
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> file;
    for (const auto& part : parts) file.insert(file.end(), part.begin(), part.end());
    return file;
  };
  // Eleven bytes match Trailer(11) in the table below: a whole image then ends at 101483, where
  // the trailer begins. With the image one byte short, the trailer begins at 101482 and the file
  // has 101498 bytes.
  const std::vector<uint8_t> reader(11, 0x90);
  std::vector<uint8_t> cut(image.begin(), image.end() - 1);
  std::vector<uint8_t> endsAsTrailer = image;
  std::vector<uint8_t> fakeTrailer = Trailer(0);
  // The file keeps the exact size of an image but ends in a trailer with offset 0. The expected
  // fault shows that the trailer is heeded before the size.
  std::copy(fakeTrailer.begin(), fakeTrailer.end(), endsAsTrailer.end() - 16);
  FixtureBuilder damagedBuilder = FixtureBuilder().Title("Book").MenuEntry("One").Section(1);
  damagedBuilder.NumberedLines(3).SetByte(pl::offset::kTitle, 31);
  std::vector<uint8_t> damaged = damagedBuilder.Build();
  // The validator supplies the expected text for the last shape. The assertion after it also
  // guards the dereference in the table.
  std::optional<std::string> damage = pl::ValidateImage(damaged);
  ASSERT_TRUE(damage);
  const std::string neither = " bytes: neither a 101472-byte image nor a bound book with a trailer";
  struct Shape {
    const char* name;
    std::vector<uint8_t> file;
    std::string fault;  // empty: the image is found
  } shapes[] = {
      {"an image", image, ""},
      {"a bound book", join({reader, image, Trailer(11)}), ""},
      {"one byte more", join({image, {0}}), "the file is 101473" + neither},
      {"one byte less", cut, "the file is 101471" + neither},
      {"a bound book cut short before its trailer", join({reader, cut, Trailer(11)}),
       "the trailer places the image at offset 11, but a 101472-byte image there does not end "
       "right before the trailer (file of 101498 bytes)"},
      {"a bound book that lost its end", join({reader, image}), "the file is 101483" + neither},
      {"a trailer alone", Trailer(0),
       "the trailer places the image at offset 0, but a 101472-byte image there does not end "
       "right before the trailer (file of 16 bytes)"},
      {"less than a trailer", {'Q', 'U', 'I'}, "the file is 3" + neither},
      {"an image that ends as a trailer would", endsAsTrailer,
       "the trailer places the image at offset 0, but a 101472-byte image there does not end "
       "right before the trailer (file of 101472 bytes)"},
      {"a bound book with a damaged image", join({reader, damaged, Trailer(11)}), *damage},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::string path = Write("shape", shape.file);
    FoundPublication found = FindWith(path);
    if (shape.fault.empty()) {
      EXPECT_EQ(found.error, "");
      EXPECT_EQ(found.image, image);
    } else {
      EXPECT_TRUE(found.image.empty());
      EXPECT_EQ(found.error, "quire: damaged publication " + path + ": " + shape.fault);
    }
  }
}

// The image stands where the reader keeps it, in memory the machine takes
// over as it is: nothing is copied, and the machine starts as a fresh one.
TEST_F(PublicationFile, HandsTheImageToTheMachineWhereItWasRead) {
  const std::vector<uint8_t> image = Book();
  FoundPublication found = FindWith(Write("book.qpub", image));
  ASSERT_EQ(found.error, "");
  // Taken before the move, because found.image is empty afterwards.
  const uint8_t* read = found.image.data();
  // Left untouched as the reference for all memory outside the image.
  pc::SimulatedMachine fresh;
  pc::SimulatedMachine machine;
  std::span<const uint8_t> placed = found.image.MoveInto(machine);
  EXPECT_TRUE(found.image.empty());
  EXPECT_EQ(placed.data(), read);
  EXPECT_EQ(placed.data(), machine.Pc().MemoryAt(kPublicationAt));
  EXPECT_TRUE(std::ranges::equal(placed, image));
  // Outside the image, the memory is what a fresh machine's start wrote.
  EXPECT_EQ(std::memcmp(machine.Pc().MemoryAt(0), fresh.Pc().MemoryAt(0), kPublicationAt), 0);
  // First byte past the image. This comparison and the one before it together cover the whole
  // memory except the image itself.
  std::size_t after = kPublicationAt + pl::kImageSize;
  EXPECT_EQ(std::memcmp(machine.Pc().MemoryAt(static_cast<uint32_t>(after)),
                        fresh.Pc().MemoryAt(static_cast<uint32_t>(after)), pc::kMemorySize - after),
            0);
  EXPECT_EQ(machine.Pc().DirtyRows(), ~uint64_t{0});
  // The reader laid out on it keeps the image as read.
  Reader& reader = CreateReader(machine, placed);
  // Equal addresses, not just equal bytes: the reader's record must lie in the machine's memory
  // and not in a copy.
  EXPECT_EQ(reader.pub.record.Bytes(), placed.data());
  EXPECT_TRUE(
      std::ranges::equal(std::span(machine.Pc().MemoryAt(kPublicationAt), pl::kImageSize), image));
}

// Every kind of damage reaches the user as its own fault, on one line.
TEST_F(PublicationFile, NamesTheFaultOfADamagedImage) {
  // Each entry makes one change to a freshly built sound image, so the faults cannot mix. "menu
  // count", for example, adds a second entry and leaves the single section alone.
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
    FixtureBuilder b = FixtureBuilder().Title("Book").MenuEntry("One").Section(1).NumberedLines(3);
    d.apply(b);
    std::vector<uint8_t> image = b.Build();
    std::optional<std::string> fault = pl::ValidateImage(image);
    // Stops the test if a change no longer damages the image; without a fault there would be
    // nothing to compare and the dereference below would be invalid.
    ASSERT_TRUE(fault);
    std::string path = Write("damaged.qpub", image);
    FoundPublication found = FindWith(path);
    EXPECT_TRUE(found.image.empty());
    EXPECT_EQ(found.error, "quire: damaged publication " + path + ": " + *fault);
    EXPECT_EQ(found.error.find('\n'), std::string::npos);
  }
}

// The ends of both messages are the system's own texts for ENOENT and EISDIR.
TEST_F(PublicationFile, ReportsAFileThatCannotBeRead) {
  std::string missing = (dir_ / "missing.qpub").string();
  EXPECT_EQ(FindWith(missing).error,
            "quire: cannot read publication " + missing + ": No such file or directory");
  EXPECT_EQ(FindWith(dir_.string()).error,
            "quire: cannot read publication " + dir_.string() + ": Is a directory");
}

// A file that shrinks while the reader looks at it is a message, never the end
// of the reader (a mapped file that shrinks ends it with SIGBUS). The file is
// cut to nothing and written again over and over while the reader looks at it
// again and again, in a child, whose way of ending tells.
TEST_F(PublicationFile, AFileThatShrinksWhileItIsLookedAtIsAMessage) {
  const std::string path = (dir_ / "changing.qpub").string();
  // Eight mebibytes of blanks contain no trailer wherever the file is cut, so every lookup has to
  // end in an error, whatever length it meets.
  const std::vector<char> blanks(8 << 20, ' ');
  // Opened before the fork, so the child inherits the descriptor. The changer uses ftruncate and
  // pwrite, which do not depend on the file position.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, blanks.data(), blanks.size(), 0), static_cast<ssize_t>(blanks.size()));
  // A fatal signal ends only the child, and the parent can read it from the wait status instead of
  // dying with it.
  pid_t child = fork();
  if (child == 0) {
    std::atomic<bool> stop{false};
    std::thread changer([&] {
      while (!stop) {
        (void)!ftruncate(fd, 0);
        (void)!pwrite(fd, blanks.data(), blanks.size(), 0);
      }
    });
    bool messages = true;
    // One lookup without an error turns messages false for good, and the remaining rounds then
    // skip the lookup.
    for (int round = 0; round < 200; ++round)
      messages = messages && !LoadNamedPublication(path).error.empty();
    stop = true;
    changer.join();
    // _exit leaves without running the exit handlers or flushing the buffers copied from the
    // parent, so the child adds nothing to the test output. Code 2 means that some lookup gave no
    // error.
    _exit(messages ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(fd);
  // Must come before the exit status is read, which has a meaning only for a child that ended
  // normally.
  ASSERT_TRUE(WIFEXITED(status)) << "the reader ended on signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The test program carries no trailer, so without the variable there is no publication.
TEST_F(PublicationFile, WithoutAnyPublication) {
  FoundPublication found = FindPublication("quire", std::nullopt);
  EXPECT_TRUE(found.image.empty());
  EXPECT_EQ(found.error, kNoPublication);
  // A null program name must give the same message, so the "quire:" prefix cannot depend on that
  // argument.
  EXPECT_EQ(FindPublication(nullptr, std::nullopt).error, kNoPublication);
}

}  // namespace
}  // namespace quire::start
