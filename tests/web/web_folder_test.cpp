// quire-bind --web: the book's page folder, the book as the page's script.
#include "bind/web_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fixture_builder.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison of two missing files
// would pass. Binary mode keeps line ends as they are.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the text is on disk when the
// function returns. The folder must exist already.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(WebFolder, Base64AsTheBrowserDecodesIt) {
  // Lengths 0 to 4 go through each kind of padding. The single byte 66h splits into 25 and 32, Z
  // and g, and two equals signs fill the group. The last case needs its length spelled out, as its
  // first byte is zero.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xFF\x10", 3), "AP8Q"},
  };
  for (const auto& [bytes, text] : cases) {
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    EXPECT_EQ(bind::Base64(data), text) << bytes;
  }
}

TEST(WebFolder, TheBookScriptLeavesOutTheZerosAtItsEnd) {
  std::vector<uint8_t> image = FixtureBuilder().Title("Short").NumberedLines(3).Build();
  std::string script = bind::BookScript(image);
  // A search limited to position 0 is a test of how the script starts.
  EXPECT_EQ(script.rfind("window.quireBook = {size: 101472, image: \"", 0), 0u);
  // Counts back to the last byte that is not zero; this relies on the image having one.
  std::size_t used = image.size();
  while (image[used - 1] == 0) --used;
  // The first quote opens the image's text and the next one closes it, since Base64 contains no
  // quotes.
  std::string data = script.substr(script.find('"') + 1);
  data = data.substr(0, data.find('"'));
  EXPECT_EQ(data, bind::Base64(std::span<const uint8_t>(image).first(used)));
  // A book of three lines is mostly trailing zeros, so the shortened text must come to less than
  // half of the full one.
  EXPECT_LT(data.size(), bind::Base64(image).size() / 2);
}

// A scratch folder with a stand-in web reader in its folder "reader".
fs::path Scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() /
                 (name + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // A test that stops at a failed ASSERT never reaches its own clean-up, so leftovers of an
  // earlier run are cleared here first.
  fs::remove_all(dir);
  fs::create_directories(dir / "reader");
  for (const char* file : bind::kWebReaderFiles)
    Write(dir / "reader" / file, "<title>@TITLE@</title>");
  return dir;
}

TEST(WebFolder, WritesThePageWithTheBooksTitle) {
  fs::path dir = Scratch("quire-web-folder-");
  Write(dir / "reader" / "index.html", "<title>@TITLE@</title>");
  Write(dir / "reader" / "quire.js", "script");
  Write(dir / "reader" / "quire-wasm.js", "module");
  // The title has characters that HTML must escape and 81h, the PC's u with two dots. The literal
  // is split because b and e are hex digits and would otherwise be read as part of the escape.
  std::vector<uint8_t> image = FixtureBuilder()
                                   .Title(
                                       "Tom & Jerry <\x81"
                                       "ber>")
                                   .NumberedLines(3)
                                   .Build();
  // Neither page nor deep exists yet, so both have to be created. No value means success;
  // otherwise the value is the message.
  EXPECT_EQ(bind::WriteWebFolder(dir / "page" / "deep", dir / "reader", image), std::nullopt);
  EXPECT_EQ(Read(dir / "page" / "deep" / "index.html"),
            "<title>Tom &amp; Jerry &lt;\xC3\xBC"
            "ber&gt;</title>");
  EXPECT_EQ(Read(dir / "page" / "deep" / "quire.js"), "script");
  EXPECT_EQ(Read(dir / "page" / "deep" / "quire-wasm.js"), "module");
  EXPECT_EQ(Read(dir / "page" / "deep" / "book.js"), bind::BookScript(image));
  // Without the web reader nothing is written, and the message says how to get one.
  fs::remove(dir / "reader" / "quire-wasm.js");
  auto fault = bind::WriteWebFolder(dir / "other", dir / "reader", image);
  ASSERT_TRUE(fault);
  EXPECT_NE(fault->find("quire-wasm.js"), std::string::npos) << *fault;
  EXPECT_NE(fault->find("make web"), std::string::npos) << *fault;
  // The missing file has to be noticed before the target folder is made, so that a failure leaves
  // no half-written page behind.
  EXPECT_FALSE(fs::exists(dir / "other"));
  fs::remove_all(dir);
}

// quire-bind --web from a source, from an image and from a standalone book.
TEST(WebFolder, QuireBindWritesThePageFromAnyBook) {
  fs::path dir = Scratch("quire-web-bind-");
  Write(dir / "book.qsrc", "@title On the web\n@section One\nThe first line.\n");
  // A text file is enough for the reader program, as the test never runs it or the book bound with
  // it.
  Write(dir / "fake-reader",
        std::string("reader; ") +
            "quire: no publication: bind one with quire-bind or set QUIRE_PUBLICATION");
  // Each run starts in the scratch folder, so the arguments can be plain names, and overwrites
  // out.txt and err.txt, which therefore tell of the latest run only. A command that did not exit
  // normally gives -1, which no exit code equals.
  auto bind = [&](const std::string& arguments) {
    std::string command = "cd '" + dir.string() + "' && '" + QUIRE_BIND_BUILT + "' " + arguments +
                          " >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(bind("book.qsrc --web from-source --web-reader reader"), 0) << Read(dir / "err.txt");
  EXPECT_EQ(Read(dir / "out.txt"), "from-source: the book's web page\n");
  // The steps depend on each other: book.qpub and book, made here, are the inputs of the web binds
  // that follow, hence ASSERT.
  ASSERT_EQ(bind("book.qsrc -o book.qpub"), 0);
  ASSERT_EQ(bind("book.qpub --web from-image --web-reader reader"), 0) << Read(dir / "err.txt");
  ASSERT_EQ(bind("book.qsrc -o book --reader fake-reader"), 0) << Read(dir / "err.txt");
  ASSERT_EQ(bind("book --web from-book --web-reader reader"), 0) << Read(dir / "err.txt");
  std::string script = Read(dir / "from-source" / "book.js");
  // Guards the comparisons below, which missing files would otherwise satisfy.
  EXPECT_FALSE(script.empty());
  for (const char* made : {"from-image", "from-book"}) {
    // The same book must give the same script byte for byte, whether it comes from source, image
    // or standalone book.
    EXPECT_EQ(Read(dir / made / "book.js"), script) << made;
    EXPECT_EQ(Read(dir / made / "index.html"), "<title>On the web</title>") << made;
  }
  // A bind with -o and --web writes both.
  ASSERT_EQ(bind("book.qsrc -o again.qpub --web both --web-reader reader"), 0);
  EXPECT_TRUE(fs::exists(dir / "again.qpub"));
  EXPECT_EQ(Read(dir / "both" / "book.js"), script);
  // Without a web reader: one line, exit code 1.
  EXPECT_EQ(bind("book.qsrc --web none --web-reader missing"), 1);
  EXPECT_NE(
      Read(dir / "err.txt").find("quire-bind: cannot read the web reader's missing/index.html"),
      std::string::npos)
      << Read(dir / "err.txt");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quire::testing
