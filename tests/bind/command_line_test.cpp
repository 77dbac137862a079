// The quire-bind program: images, bound books, dump, check, and nothing
// left behind when it fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bind/output_file.h"
#include "bind_helpers.h"
#include "publication/image.h"

namespace quire::bind {
namespace {

namespace fs = std::filesystem;
namespace pub = quire::publication;

// Stand-ins for the reader: any file that carries the reader's mark.
const std::string kReaderBytes = std::string("reader bytes; ") + pub::kNoPublicationMessage;
// The leading "# " turns the mark into a shell comment, so the file is a runnable script and still
// passes for a reader. OptionsAreChecked shows the other side: a script without the mark is
// refused.
const std::string kScriptReader =
    std::string("#!/bin/sh\necho pretend reader\n# ") + pub::kNoPublicationMessage + "\n";

// The exit code starts at -1, which is none of the codes 0, 1 and 2 that the tests expect, so a
// run that never exited normally cannot pass for an expected result.
struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// Binary mode keeps every byte as written. A file that cannot be opened gives an empty string,
// since the iterator over a failed stream is at its end at once.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// QUIRE_BIND_BIN when set, else the quire-bind this test was built with.
std::string BinderPath() {
  // A variable that is set but empty still counts as set; the existence check in SetUp then fails
  // the test.
  if (const char* bin = std::getenv("QUIRE_BIND_BIN")) return bin;
  return QUIRE_BIND_BUILT;
}

// GoogleTest builds a new fixture for each test, so every test has its own directory, and a test
// may point binder_ at another program without a later test seeing it.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    binder_ = BinderPath();
    // A failed assertion here skips the test body but not TearDown, which then finds dir_ still
    // empty. That is why TearDown tests it before removing anything.
    ASSERT_TRUE(fs::exists(binder_)) << binder_;
    // The random number keeps test processes that run at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() / ("quire_bind_cli_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // remove_all deletes symbolic links themselves and does not follow them, so the link to /proc
    // and the link that loops, made by tests below, do no harm here.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path Write(const std::string& name, const std::string& content) {
    // The temporary stream is closed at the end of this statement, so the whole content is on disk
    // before a binder is started. An existing file is truncated in place and keeps its mode; a
    // name with a directory in it needs that directory to exist already.
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return dir_ / name;
  }

  Outcome Bind(const std::string& arguments) {
    // Both capture files lie in the test's own directory, so they must be gone again before Bind
    // returns, or Products would list them.
    fs::path out = dir_ / ".out", err = dir_ / ".err";
    // An argument list that starts the binder itself names it as $BINDER.
    std::string line =
        arguments.find("$BINDER") == std::string::npos ? "$BINDER " + arguments : arguments;
    // Bind("--check big") runs: cd to the directory, set BINDER, then { $BINDER --check big; }
    // with both streams redirected. The cd lets tests use relative names, which the messages then
    // repeat as given. The braces put the redirection around the whole line, also when it holds
    // several commands. As a shell reads the arguments, they may contain redirections of their
    // own.
    std::string command = "cd '" + dir_.string() + "' && BINDER='" + binder_ + "' && { " + line +
                          "; } >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    Outcome run;
    // A binder killed by a signal shows up either as the shell's code above 128 or as -1 here.
    // Neither matches an expected code, so a crash fails the test.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  // The names in the directory, the source files excepted.
  std::vector<std::string> Products() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string name = e.path().filename().string();
      // Only .qsrc files and the name "reader" are left out. Other inputs, such as notes.txt or
      // the script "other", and directories are listed, so tests that make them must name them in
      // what they expect. The walk does not enter subdirectories.
      if (e.path().extension() != ".qsrc" && name != "reader") names.push_back(name);
    }
    // A directory is walked in no fixed order; sorting lets tests compare with a literal list,
    // which must itself be in byte order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string binder_;
  fs::path dir_;
};

// This binds to 1 line, 1 section and 1 menu entry: the two directives are not counted as lines.
const char* kSource = "@title CLI\n@section One\nThe first line of the book.\n";

TEST_F(CommandLine, WritesAnImageAndReportsIt) {
  Write("book.qsrc", kSource);
  Outcome run = Bind("book.qsrc -o book.qpub");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("1 line, 1 section, 1 menu entry; text"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("of 64,512 bytes; phrase compression saved"), std::string::npos);
  auto image = ReadWholeFile(dir_ / "book.qpub");
  ASSERT_TRUE(image);
  // The file must equal, byte for byte, what BindText gives for the same text, so the path through
  // the command line may neither add nor change anything.
  EXPECT_EQ(*image, testing::BindText(kSource).bound->image);
  // This is mode 0644, what a new file without execute bits gets under the usual umask of 022. The
  // test sets no umask itself, so it relies on the one it was started with.
  EXPECT_EQ(fs::status(dir_ / "book.qpub").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(Products(), std::vector<std::string>{"book.qpub"});
}

TEST_F(CommandLine, ASourceTooBigForOneImageBecomesOneBookOfVolumes) {
  std::string source = "@title Big\n@compression off\n";
  // With compression off the sizes can be worked out: a line of 250 characters takes 251 bytes in
  // the reported total, as 600 x 251 = 150,600. One section is 200 x 251 = 50,200 bytes and fits
  // in 64,512, but two are 100,400 and do not, so three sections need three volumes.
  for (int s = 1; s <= 3; ++s) {
    source += "@section Part " + std::to_string(s) + "\n";
    for (int i = 0; i < 200; ++i) source += std::string(250, 'a' + s) + "\n";
  }
  Write("big.qsrc", source);
  Write("reader", kScriptReader);
  // An image holds one volume: the binder says what to write instead, and writes nothing.
  Outcome image = Bind("big.qsrc -o big.qpub --reader reader");
  EXPECT_EQ(image.exitCode, 1);
  EXPECT_EQ(image.err,
            "quire-bind: the source needs 3 volumes and an image (.qpub) holds one: write a "
            "standalone book, which holds them all (-o big)\n");
  EXPECT_TRUE(Products().empty());

  Outcome book = Bind("big.qsrc -o big --reader reader");
  ASSERT_EQ(book.exitCode, 0) << book.err;
  EXPECT_EQ(book.out,
            "big: 3 volumes: 600 lines, 3 sections, 3 menu entries; text 150,600 bytes in 3 "
            "volumes of 64,512 each; phrase compression saved 0 bytes (0.0%)\n");
  auto bytes = ReadWholeFile(dir_ / "big");
  ASSERT_TRUE(bytes);
  // The reader comes once, then the three images at full size, then a single trailer for all of
  // them.
  EXPECT_EQ(bytes->size(), kScriptReader.size() + 3 * pub::kImageSize + pub::kTrailerSize);
  // The mark is the first 8 of the last 16 bytes. A book of several volumes ends with QUIREVOL
  // here, a book of one image with QUIREPUB, as WritesABookWithTrailerAndMode checks.
  EXPECT_EQ(std::string(bytes->end() - 16, bytes->end() - 8), "QUIREVOL");
  auto bound = testing::BindText(source).bound;
  std::string error;
  auto found = pub::FindVolumes(*bytes, error);
  ASSERT_TRUE(found) << error;
  ASSERT_EQ(found->size(), 3u);
  // The count is asserted first because this loop indexes both lists up to 2. Passing both ends of
  // each range makes a difference in length fail too.
  for (std::size_t v = 0; v < 3; ++v)
    EXPECT_TRUE(std::equal((*found)[v].begin(), (*found)[v].end(), bound->volumes[v].begin(),
                           bound->volumes[v].end()));

  Outcome check = Bind("--check big");
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out, "big: OK (3 volumes)\n");
  // A web page shows one image: a book of volumes is refused, not cut to its first.
  Outcome web = Bind("big.qsrc --web site");
  EXPECT_EQ(web.exitCode, 1);
  EXPECT_EQ(web.err,
            "quire-bind: the book has 3 volumes and its web page holds one image: nothing "
            "written\n");
  Outcome bookWeb = Bind("big --web site");
  EXPECT_EQ(bookWeb.exitCode, 1);
  EXPECT_EQ(bookWeb.err,
            "quire-bind: big: the book has 3 volumes and its web page holds one image: nothing "
            "written\n");
  EXPECT_FALSE(fs::exists(dir_ / "site"));
  Outcome dump = Bind("--dump big");
  EXPECT_EQ(dump.exitCode, 0);
  // The newline in front makes the match begin at the start of a line, so the heading itself is at
  // second + 1. The first heading has no newline before it; rfind with position 0 tests that the
  // output starts with it.
  std::size_t second = dump.out.find("\nvolume 2 of 3\n");
  EXPECT_EQ(dump.out.rfind("volume 1 of 3\n", 0), 0u);
  ASSERT_NE(second, std::string::npos);
  // The comparison covers just the length of volume 2's listing, since volume 3 follows it in the
  // output.
  const std::string volume2 = "volume 2 of 3\n" + DumpImage(bound->volumes[1]);
  EXPECT_TRUE(dump.out.compare(second + 1, volume2.size(), volume2) == 0)
      << "each volume listed in full after its name";
}

TEST_F(CommandLine, WritesABookWithTrailerAndMode) {
  Write("book.qsrc", kSource);
  Write("reader", kScriptReader);
  Outcome run = Bind("book.qsrc -o book --reader reader");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto book = ReadWholeFile(dir_ / "book");
  ASSERT_TRUE(book);
  const std::string& reader = kScriptReader;
  ASSERT_EQ(book->size(), reader.size() + pub::kImageSize + pub::kTrailerSize);
  EXPECT_EQ(std::string(book->begin(), book->begin() + reader.size()), reader);
  std::string trailer(book->end() - 16, book->end() - 8);
  EXPECT_EQ(trailer, "QUIREPUB");
  uint64_t offset = 0;
  // The last 8 bytes hold the offset with the lowest byte first, so the loop goes from byte 7 down
  // to byte 0. Bytes 2C 01 followed by six zeros would give 0x012C, or 300. The value is where the
  // image starts, which is right after the reader.
  for (int i = 7; i >= 0; --i) offset = offset << 8 | (*book)[book->size() - 8 + i];
  EXPECT_EQ(offset, reader.size());
  EXPECT_TRUE(pub::HasTrailer(*book));
  std::string error;
  auto found = pub::FindImage(*book, error);
  ASSERT_TRUE(found) << error;
  auto expected = testing::BindText(kSource).bound->image;
  EXPECT_TRUE(std::equal(found->begin(), found->end(), expected.begin(), expected.end()));
  // This is mode 0755 under a umask of 022: unlike an image, a book is a program and gets the
  // execute bits.
  EXPECT_EQ(fs::status(dir_ / "book").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(Products(), std::vector<std::string>{"book"});
}

TEST_F(CommandLine, DefaultReaderIsQuireBesideTheBinder) {
  fs::path quire = fs::path(binder_).parent_path() / "quire";
  // The default can only be tried where both programs were built into one directory; elsewhere the
  // test is skipped rather than failed.
  if (!fs::exists(quire)) GTEST_SKIP() << "no quire beside quire-bind";
  Write("book.qsrc", kSource);
  Outcome run = Bind("book.qsrc -o book");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto book = ReadWholeFile(dir_ / "book", nullptr, FileKind::kProgram);
  auto reader = ReadWholeFile(quire, nullptr, FileKind::kProgram);
  ASSERT_TRUE(book && reader);
  ASSERT_EQ(book->size(), reader->size() + pub::kImageSize + pub::kTrailerSize);
  // Only the reader's length is compared, and the size check above guarantees that the book is at
  // least that long.
  EXPECT_TRUE(std::equal(reader->begin(), reader->end(), book->begin()));
}

TEST_F(CommandLine, FaultsLeaveNothingBehind) {
  // Columns count characters, not bytes. The opening quote is character 4 and the ten letters
  // after it are 5 to 14, so the closing quote is at 15; counted in bytes it would be at 17, as
  // the opening quote takes three.
  Write("bad.qsrc", "@title Fine\n@section One\nAn \xE2\x80\x9Cunmappable\xE2\x80\x9D quote\n");
  Write("reader", kReaderBytes);
  // The names cover both kinds of output, images and a standalone book. Both faults are expected
  // from one run, so the binder must go on past the first.
  for (const char* output : {"bad.qpub", "bad", "sub.qpub"}) {
    SCOPED_TRACE(output);
    Outcome run = Bind(std::string("bad.qsrc -o ") + output + " --reader reader");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "bad.qsrc:3:4: '\xE2\x80\x9C' (U+201C) has no code page 437 form; write '\"' (or "
              "use @typography ascii)\n"
              "bad.qsrc:3:15: '\xE2\x80\x9D' (U+201D) has no code page 437 form; write '\"' (or "
              "use @typography ascii)\n");
    EXPECT_TRUE(Products().empty());
  }
  // A reader that cannot be read, or that is already a book: nothing written.
  Write("good.qsrc", kSource);
  Outcome missing = Bind("good.qsrc -o good --reader no-such-reader");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot read the reader no-such-reader"), std::string::npos);
  // This bind has to succeed, because its product serves as the reader in the next one. The book
  // begins with the reader's bytes and so carries the mark too; it must be refused for being a
  // book, not for lacking the mark.
  ASSERT_EQ(Bind("good.qsrc -o good --reader reader").exitCode, 0);
  Outcome twice = Bind("good.qsrc -o again --reader good");
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_NE(twice.err.find("is itself a bound book"), std::string::npos);
  EXPECT_EQ(Products(), std::vector<std::string>{"good"});
  // The output may not be the source or the reader.
  Outcome self = Bind("good.qsrc -o good.qsrc");
  EXPECT_EQ(self.exitCode, 1);
  EXPECT_EQ(self.err, "quire-bind: the output good.qsrc is the source itself\n");
  EXPECT_EQ(ReadText(dir_ / "good.qsrc"), kSource);
  Outcome overReader = Bind("good.qsrc -o reader --reader reader");
  EXPECT_EQ(overReader.exitCode, 1);
  // The exit code alone would not show that the reader survived, so its content is compared as
  // well.
  EXPECT_EQ(ReadText(dir_ / "reader"), kReaderBytes);
  // A directory that cannot be written to.
  Outcome nowhere = Bind("good.qsrc -o no-such-dir/x.qpub");
  EXPECT_EQ(nowhere.exitCode, 1);
  EXPECT_EQ(nowhere.err,
            "quire-bind: cannot create a file beside no-such-dir/x.qpub: No such file or "
            "directory\n");
}

TEST_F(CommandLine, AFailedBindKeepsAnEarlierProduct) {
  Write("book.qsrc", kSource);
  ASSERT_EQ(Bind("book.qsrc -o book.qpub").exitCode, 0);
  auto before = ReadWholeFile(dir_ / "book.qpub");
  // The misspelt directive makes the second bind fail while its output name already exists.
  Write("book.qsrc", "@titel Typo\n");
  EXPECT_EQ(Bind("book.qsrc -o book.qpub").exitCode, 1);
  EXPECT_EQ(ReadWholeFile(dir_ / "book.qpub"), before);
  EXPECT_EQ(Products(), std::vector<std::string>{"book.qpub"});
}

TEST_F(CommandLine, CheckAndDump) {
  Write("book.qsrc",
        std::string(kSource) + "{b}Bold{/b} text\n@drawing\n|\xE2\x95\x90\xE2\x95\x90\n@end\n");
  Write("reader", kReaderBytes);
  ASSERT_EQ(Bind("book.qsrc -o book.qpub").exitCode, 0);
  ASSERT_EQ(Bind("book.qsrc -o book --reader reader").exitCode, 0);

  // The image and the book hold the same publication, so one set of expectations serves both.
  for (const char* file : {"book.qpub", "book"}) {
    Outcome check = Bind(std::string("--check ") + file);
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, std::string(file) + ": OK\n");
    Outcome dump = Bind(std::string("--dump ") + file);
    EXPECT_EQ(dump.exitCode, 0);
    EXPECT_NE(dump.out.find("  Title                \"CLI\"\n"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("  MenuEntries[1]       \"One\"\n"), std::string::npos);
    EXPECT_NE(dump.out.find("|{b}Bold{/b} text|"), std::string::npos);
    // The dump shows the drawing's row in two ways: as it looks, and as a run, where the two equal
    // characters become one character with the count x2.
    EXPECT_NE(dump.out.find("draw   |\xE2\x95\x90\xE2\x95\x90|"), std::string::npos);
    EXPECT_NE(dump.out.find("['\xE2\x95\x90' x2]"), std::string::npos);
  }

  // MenuCount above SectionCount: the reader's own check names it.
  auto image = *ReadWholeFile(dir_ / "book.qpub");
  // The source has one section, so a menu count of 5 is out of range. The copy is changed and
  // saved under a new name, and book.qpub stays intact.
  image[pub::offset::kMenuCount] = 5;
  std::ofstream(dir_ / "damaged.qpub", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  Outcome damaged = Bind("--check damaged.qpub");
  EXPECT_EQ(damaged.exitCode, 1);
  // The expected reason comes from ValidateImage on the same bytes, so the program has to pass on
  // that wording unchanged.
  EXPECT_EQ(damaged.err, "quire-bind: damaged.qpub: " + *pub::ValidateImage(image) + "\n");
  EXPECT_EQ(Bind("--dump damaged.qpub").out.rfind("DAMAGED: ", 0), 0u);

  // These 12 bytes are too few for an image, so there is nothing to list and --dump fails as well.
  // The damaged image above has the full size and is still listed, after a DAMAGED line.
  Write("short.qpub", "not an image");
  EXPECT_EQ(Bind("--check short.qpub").exitCode, 1);
  EXPECT_EQ(Bind("--dump short.qpub").exitCode, 1);
  EXPECT_EQ(Bind("--check missing.qpub").exitCode, 1);
}

TEST_F(CommandLine, OptionsAreChecked) {
  Write("book.qsrc", kSource);
  // Any program is not a reader.
  Write("other", "#!/bin/sh\necho another program\n");
  Outcome other = Bind("book.qsrc -o book --reader other");
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_EQ(other.err,
            "quire-bind: the reader other is not a quire reader (name the quire program with "
            "--reader)\n");
  // The image's extension in any case.
  ASSERT_EQ(Bind("book.qsrc -o tea.QPUB").exitCode, 0);
  // Exactly the image size means that no reader and no trailer were added: the upper-case
  // extension still selected an image.
  EXPECT_EQ(ReadWholeFile(dir_ / "tea.QPUB")->size(), pub::kImageSize);
  EXPECT_EQ(fs::status(dir_ / "tea.QPUB").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(Products(), (std::vector<std::string>{"other", "tea.QPUB"}));
  // Exit code 2 stands for a command line that cannot be used; code 1 is for a well-formed command
  // whose work failed.
  EXPECT_EQ(Bind("book.qsrc -o x.qpub --from rtf").exitCode, 2);
  EXPECT_EQ(Bind("book.qsrc -o x.qpub --typography fancy").exitCode, 2);
}

TEST_F(CommandLine, WarningsAndWerror) {
  // A program line without a caption binds, with a warning, exit code 0;
  // --werror makes it a fault and writes nothing.
  Write("warn.qsrc", "@title W\n[X:date]\n");
  Outcome warned = Bind("warn.qsrc -o warn.qpub");
  EXPECT_EQ(warned.exitCode, 0);
  const std::string warning =
      "warn.qsrc:2:1: warning: the program line has no caption after its ']': the screen shows "
      "it as an empty line\n";
  EXPECT_EQ(warned.err, warning);
  // The first product has to go, or the empty listing at the end could not show that the strict
  // run wrote nothing.
  fs::remove(dir_ / "warn.qpub");
  Outcome strict = Bind("warn.qsrc -o warn.qpub --werror");
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_EQ(strict.err,
            warning + "quire-bind: warnings are faults with --werror; nothing written\n");
  EXPECT_TRUE(Products().empty());
}

TEST_F(CommandLine, MarkdownAndTypography) {
  // (The info screen's lines are given: by default they name the file.)
  Write("book.md", "---\ninfo: x\n---\n# One\n\nIt\xE2\x80\x99s *here*.\n");
  // The content is the same as book.md. By its extension this file would be read as plain text, so
  // --from has to override that.
  Write("book.txt", "---\ninfo: x\n---\n# One\n\nIt\xE2\x80\x99s *here*.\n");
  ASSERT_EQ(Bind("book.md -o md.qpub").exitCode, 0);
  ASSERT_EQ(Bind("book.txt --from markdown -o txt.qpub").exitCode, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "md.qpub"), ReadWholeFile(dir_ / "txt.qpub"));
  // Markdown gets the plain apostrophe without an option, while the quire source below is refused
  // until --typography ascii is given.
  EXPECT_NE(Bind("--dump md.qpub").out.find("|It's {i}here{/i}.|"), std::string::npos);
  // The same text as a quire source needs --typography ascii.
  Write("prose.qsrc", "It\xE2\x80\x99s here.\n");
  EXPECT_EQ(Bind("prose.qsrc -o prose.qpub").exitCode, 1);
  ASSERT_EQ(Bind("prose.qsrc -o prose.qpub --typography ascii").exitCode, 0);
  EXPECT_NE(Bind("--dump prose.qpub").out.find("|It's here.|"), std::string::npos);
}

TEST_F(CommandLine, PlainTextAndCharacters) {
  // A .txt file is plain text, as is any file with --from text.
  Write("notes.txt", "\x1b[1mNAME\x1b[0m\n\tls \xE2\x82\xAC\n");
  // Without an extension, only --from text tells the binder how to read this file. The escape
  // sequences around NAME switch bold on and off.
  Write("notes", "\x1b[1mNAME\x1b[0m\n\tls \xE2\x82\xAC\n");
  Outcome text = Bind("notes.txt -o txt.qpub");
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The tab counts as one column here: tab, l, s and space are 1 to 4, so the euro sign is at 5,
  // although the dump below shows the tab as eight spaces.
  const std::string summary =
      "notes.txt:2:5: warning: 1 character without a code page 437 form was transliterated or "
      "replaced: '\xE2\x82\xAC' (U+20AC) once (--characters strict makes each one a fault)\n";
  EXPECT_EQ(text.err, summary);
  ASSERT_EQ(Bind("notes --from text -o plain.qpub").exitCode, 0);
  EXPECT_NE(Bind("--dump plain.qpub").out.find("|{b}NAME{/b}|"), std::string::npos);
  EXPECT_NE(Bind("--dump plain.qpub").out.find("|        ls EUR|"), std::string::npos);
  // The summary is a warning like any other: --werror makes it a fault.
  Outcome werror = Bind("notes.txt -o werror.qpub --werror");
  EXPECT_EQ(werror.exitCode, 1);
  EXPECT_EQ(werror.err,
            summary + "quire-bind: warnings are faults with --werror; nothing written\n");
  // --characters strict: each character its own fault, and nothing written.
  Outcome strict = Bind("notes.txt -o strict.qpub --characters strict");
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_EQ(strict.err, "notes.txt:2:5: '\xE2\x82\xAC' (U+20AC) has no code page 437 form\n");
  // A quire source takes --characters transliterate.
  Write("book.qsrc", "@title \xE2\x82\xAC\nx\n");
  EXPECT_EQ(Bind("book.qsrc -o book.qpub").exitCode, 1);
  EXPECT_EQ(Bind("book.qsrc -o book.qpub --characters transliterate").exitCode, 0);
  // The two sources named notes are listed since Products leaves out only .qsrc files and the
  // reader. What matters is what is absent: werror.qpub and strict.qpub were never written.
  EXPECT_EQ(Products(), (std::vector<std::string>{"book.qpub", "notes", "notes.txt", "plain.qpub",
                                                  "txt.qpub"}));
  EXPECT_EQ(Bind("notes.txt -o x.qpub --characters loose").exitCode, 2);
  EXPECT_EQ(Bind("notes.txt -o x.qpub --from rtf").err,
            "quire-bind: --from takes markdown, text or qsrc\n(quire-bind --help for the usage)\n");
}

TEST_F(CommandLine, MarkdownSectionLevelsAndTheBindTime) {
  // By default this gives three sections: the text before the first heading, A and B. With
  // --section-levels 3 the level 4 heading B no longer opens one, which leaves two.
  Write("readme.md", "Intro.\n\n### A\n\nx\n\n#### B\n\ny\n");
  ASSERT_EQ(Bind("readme.md -o a.qpub").exitCode, 0);
  EXPECT_NE(Bind("--dump a.qpub").out.find("SectionCount         3\n"), std::string::npos);
  ASSERT_EQ(Bind("readme.md -o b.qpub --section-levels 3").exitCode, 0);
  EXPECT_NE(Bind("--dump b.qpub").out.find("SectionCount         2\n"), std::string::npos);
  // 0 and 7 lie just outside the range and x is no number. 33 starts with a digit that would be
  // accepted alone, so the whole argument has to be looked at.
  for (const char* bad : {"0", "7", "x", "33"}) {
    Outcome refused = Bind(std::string("readme.md -o c.qpub --section-levels ") + bad);
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_EQ(refused.err,
              "quire-bind: --section-levels takes 1 to 6\n(quire-bind --help for the usage)\n");
  }
  // SOURCE_DATE_EPOCH, when set, is the time the info screen gives.
  setenv("SOURCE_DATE_EPOCH", "86400", 1);
  // The binder inherits the variable through the shell. 86,400 seconds are one day after the start
  // of 1970 in UTC, hence 1970-01-02 00:00.
  Outcome timed = Bind("readme.md -o d.qpub");
  // The variable is cleared before the assertion, because a failed ASSERT returns at once and
  // would leave it set for every later test in this process.
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(timed.exitCode, 0);
  EXPECT_NE(Bind("--dump d.qpub").out.find("\"Bound: 1970-01-02 00:00\""), std::string::npos);
}

TEST_F(CommandLine, UsageFaults) {
  EXPECT_EQ(Bind("--help").exitCode, 0);
  EXPECT_EQ(Bind("").exitCode, 2);
  EXPECT_EQ(Bind("a.qsrc").exitCode, 2);
  EXPECT_EQ(Bind("a.qsrc -o").exitCode, 2);
  EXPECT_EQ(Bind("a.qsrc b.qsrc -o x.qpub").exitCode, 2);
  EXPECT_EQ(Bind("a.qsrc -o x.qpub --frobnicate").exitCode, 2);
  EXPECT_EQ(Bind("--check").exitCode, 2);
  // This command is well formed, so a missing source gives code 1, not 2. The message uses
  // position 1:1, as there is no text to point into.
  Outcome missing = Bind("missing.qsrc -o x.qpub");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "missing.qsrc:1:1: cannot read the source file: no such file\n");
  EXPECT_TRUE(Products().empty());
}

// A path that names a directory or a device is refused with a message and exit
// code 1: an input stream on a directory throws, and that must not abort the binder.
TEST_F(CommandLine, PathsThatAreNotFilesAreRefused) {
  // The directory art is itself listed by Products, so each case below expects it beside book.qpub
  // and nothing more.
  fs::create_directories(dir_ / "art");
  Write("art-dir.qsrc", "@title A\n@section One\n@ansi art/\nText.\n");
  Write("art-dot.qsrc", "@title A\n@section One\n@ansi .\nText.\n");
  Write("book.qsrc", kSource);
  ASSERT_EQ(Bind("book.qsrc -o book.qpub").exitCode, 0);
  struct Case {
    const char* arguments;
    const char* err;
  };
  const Case cases[] = {
      {"art -o x.qpub", "art:1:1: cannot read the source file: a directory, not a file\n"},
      {"art-dir.qsrc -o x.qpub",
       "art-dir.qsrc:3:7: cannot read the art file art/: a directory, not a file\n"},
      {"art-dot.qsrc -o x.qpub",
       "art-dot.qsrc:3:7: cannot read the art file .: a directory, not a file\n"},
      {"book.qsrc -o x --reader art",
       "quire-bind: cannot read the reader art: a directory, not a file (name it with --reader)\n"},
      {"--check art", "quire-bind: cannot read art: a directory, not a file\n"},
      {"--dump art", "quire-bind: cannot read art: a directory, not a file\n"},
      {"--check /dev/null", "quire-bind: cannot read /dev/null: not a regular file\n"},
      {"/dev/null -o x.qpub", "/dev/null:1:1: cannot read the source file: not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Outcome run = Bind(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.err);
    // The message belongs on the error stream alone; a --dump that fails must not have printed
    // part of a listing.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Products(), (std::vector<std::string>{"art", "book.qpub"}));
  }
}

// Every whole-file read of a file larger than any publication could use, or
// of one that has no end, is refused with the file and the limit named: the
// sizes that are known before anything is read, the rest once the limit is
// passed (a file under /proc, a pipe that is never closed). The reader binds
// a source the same way, before it touches the terminal.
TEST_F(CommandLine, HugeAndEndlessFilesAreRefused) {
  const std::size_t tera = std::size_t{1} << 40;
  // over.md is one byte above the limit, the smallest size that must be refused. The terabyte
  // files are the same case far beyond it, once as a source and once as a publication.
  for (auto [name, size] : {std::pair<const char*, std::size_t>{"over.md", kMaxSourceBytes + 1},
                            {"tera.md", tera},
                            {"tera.qpub", tera}}) {
    std::ofstream(dir_ / name);
    std::error_code error;
    // Growing an empty file this way writes no data, so where sparse files are supported it takes
    // almost no disk space. The error_code form reports a refusal instead of throwing, and the
    // test can then be skipped.
    fs::resize_file(dir_ / name, size, error);
    if (error) GTEST_SKIP() << "no sparse files of a terabyte here: " << error.message();
  }
  // Files under /proc give their size as 0, so the limit can only be noticed while reading. That
  // is why the messages for this file name no size.
  fs::create_symlink("/proc/self/pagemap", dir_ / "pagemap.md");
  Write("art.qsrc", "@title A\n@section One\n@ansi /proc/self/pagemap\nText.\n");
  Write("book.qsrc", kSource);
  // The case that uses this pipe starts yes in the background to fill it, and names $BINDER itself
  // because the binder is not the first command. Once the binder stops reading and closes its end,
  // yes is ended by the broken pipe.
  ASSERT_EQ(mkfifo((dir_ / "endless.md").c_str(), 0600), 0);
  // This text ends with a newline and the next one does not, because the message about a reader
  // continues with a hint after the limit.
  const std::string source = "more than the 16,777,216 bytes that a source can be\n";
  const std::string program = "more than the 268,435,456 bytes that a reader or a book can be";
  const std::string teraBytes = "the file is 1,099,511,627,776 bytes, ";
  struct Case {
    std::string arguments, err;
  };
  const Case cases[] = {
      {"over.md -o x.qpub",
       "over.md:1:1: cannot read the source file: the file is 16,777,217 bytes, " + source},
      {"tera.md -o x.qpub", "tera.md:1:1: cannot read the source file: " + teraBytes + source},
      {"pagemap.md -o x.qpub", "pagemap.md:1:1: cannot read the source file: " + source},
      {"art.qsrc -o x.qpub",
       "art.qsrc:3:7: cannot read the art file /proc/self/pagemap: " + source},
      {"(yes >endless.md &) && $BINDER endless.md -o x.qpub",
       "endless.md:1:1: cannot read the source file: " + source},
      {"--check tera.qpub", "quire-bind: cannot read tera.qpub: " + teraBytes + program + "\n"},
      {"--dump tera.qpub", "quire-bind: cannot read tera.qpub: " + teraBytes + program + "\n"},
      {"--check /proc/self/pagemap",
       "quire-bind: cannot read /proc/self/pagemap: " + program + "\n"},
      {"book.qsrc -o book --reader tera.qpub",
       "quire-bind: cannot read the reader tera.qpub: " + teraBytes + program +
           " (name it with --reader)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Outcome run = Bind(c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(fs::exists(dir_ / "x.qpub") || fs::exists(dir_ / "book"));
  }
  const char* named = std::getenv("QUIRE_BIN");
  const std::string reader = named ? named : (fs::path(binder_).parent_path() / "quire").string();
  for (const char* name : {"tera.md", "pagemap.md"}) {
    SCOPED_TRACE(name);
    // Bind runs whatever binder_ names, so from here on it starts the reader. Input from /dev/null
    // keeps a reader that wrongly got as far as waiting for keys from hanging the test.
    binder_ = reader;
    Outcome run = Bind(std::string(name) + " </dev/null");
    EXPECT_EQ(run.exitCode, 1);
    // The first letter tells the two files apart: only tera.md has a size known beforehand, so
    // only its message gives one.
    EXPECT_EQ(run.err, name + std::string(":1:1: cannot read the source file: ") +
                           (name[0] == 't' ? teraBytes : "") + source);
  }
}

// New products take the umask, a product written again keeps its mode, and a
// symbolic link is written through: the file it names is replaced, the link stays.
TEST_F(CommandLine, OutputModesAndLinks) {
  using fs::perms;
  // fs::status follows symbolic links, so for a link this would give the mode of the file it leads
  // to.
  auto modeOf = [&](const char* name) {
    return fs::status(dir_ / name).permissions() & perms::all;
  };
  Write("book.qsrc", kSource);
  Write("reader", kReaderBytes);
  const auto image = testing::BindText(kSource).bound->image;

  // The binder inherits this umask. It is restored before any assertion, since a failed ASSERT
  // would otherwise leave it in force for later tests. Under 077 an image goes from 0666 to 0600
  // and a book from 0777 to 0700.
  mode_t saved = umask(077);
  Outcome image077 = Bind("book.qsrc -o new.qpub");
  Outcome book077 = Bind("book.qsrc -o new --reader reader");
  umask(saved);
  ASSERT_EQ(image077.exitCode, 0) << image077.err;
  ASSERT_EQ(book077.exitCode, 0) << book077.err;
  EXPECT_EQ(modeOf("new.qpub"), perms::owner_read | perms::owner_write);
  EXPECT_EQ(modeOf("new"), perms::owner_all);

  // Mode 0600 differs from what a new image or book gets under a umask of 022, so finding it
  // afterwards shows that it was kept. The book stays without execute bits for the same reason.
  // The check on "older" makes sure that the file was really rewritten.
  for (const char* name : {"kept.qpub", "kept"}) {
    SCOPED_TRACE(name);
    Write(name, "older");
    fs::permissions(dir_ / name, perms::owner_read | perms::owner_write, fs::perm_options::replace);
    ASSERT_EQ(Bind(std::string("book.qsrc -o ") + name + " --reader reader").exitCode, 0);
    EXPECT_EQ(modeOf(name), perms::owner_read | perms::owner_write);
    EXPECT_NE(ReadText(dir_ / name), "older");
  }

  fs::create_directories(dir_ / "real");
  Write("real/linked.qpub", "older");
  fs::create_symlink("real/linked.qpub", dir_ / "link.qpub");
  // This link leads to another link, so the binder has to follow the chain to its end. A relative
  // target is resolved from the directory that holds the link.
  fs::create_symlink("link.qpub", dir_ / "link2.qpub");
  for (const char* name : {"link.qpub", "link2.qpub"}) {
    SCOPED_TRACE(name);
    // The old content is put back on each pass; otherwise the second pass could succeed on what
    // the first one wrote.
    Write("real/linked.qpub", "older");
    Outcome run = Bind(std::string("book.qsrc -o ") + name);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / name));
    EXPECT_EQ(ReadWholeFile(dir_ / "real/linked.qpub"), image);
  }
  EXPECT_EQ(fs::read_symlink(dir_ / "link.qpub"), "real/linked.qpub");
  std::vector<std::string> real;
  // Products does not look inside subdirectories, so this listing is what shows that nothing was
  // left beside the real file.
  for (const auto& e : fs::directory_iterator(dir_ / "real")) real.push_back(e.path().filename());
  EXPECT_EQ(real, std::vector<std::string>{"linked.qpub"});
  // The link names itself, so following it never reaches a file, and the binder has to give up
  // with a message.
  fs::create_symlink("loop.qpub", dir_ / "loop.qpub");
  Outcome loop = Bind("book.qsrc -o loop.qpub");
  EXPECT_EQ(loop.exitCode, 1);
  EXPECT_EQ(loop.err, "quire-bind: cannot write loop.qpub: too many symbolic links\n");
  // Nothing reads from this pipe, so opening it for writing in the ordinary way would block. The
  // binder has to refuse it by its type, and the check below shows that it was not replaced by a
  // regular file either.
  ASSERT_EQ(mkfifo((dir_ / "fifo.qpub").c_str(), 0600), 0);
  Outcome fifo = Bind("book.qsrc -o fifo.qpub");
  EXPECT_EQ(fifo.exitCode, 1);
  EXPECT_EQ(fifo.err, "quire-bind: cannot write fifo.qpub: not a regular file\n");
  EXPECT_EQ(fs::status(dir_ / "fifo.qpub").type(), fs::file_type::fifo);
  fs::create_directories(dir_ / "dir.qpub");
  EXPECT_EQ(Bind("book.qsrc -o dir.qpub").err, "quire-bind: cannot write dir.qpub: a directory\n");
}

}  // namespace
}  // namespace quire::bind
