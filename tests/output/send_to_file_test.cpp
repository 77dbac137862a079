#include "output/send_to_file.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/program_end.h"
#include "support/fixture_builder.h"
#include "viewer/block_marking.h"
#include "viewer/reader_harness.h"

namespace quire::testing {
namespace {

using output::SendToFile;

constexpr uint8_t kPageBreak = 0x14;
const std::string kStart = "\r\n\r\n";  // every command's two empty lines

// Margin 1; line 2 has runs of each style, a form feed and the page-break
// character; line 3 is for the screen only; sections from 2 and 5.
std::vector<uint8_t> Book(uint8_t rights = 2) {
  return FixtureBuilder()
      .Title("Book")
      .LeftMargin(1)
      .PageBreakChar(kPageBreak)
      .OutputRights(rights, 50)
      .Line("Hello")
      .Line(Bytes({'a', 6, 'b', 5, 12, 'c', 3, 'd', 4, 16, 'e', 17, kPageBreak, 'f'}))
      .Line("-C-shown on the screen only")
      .Line("after")
      .Line("Part two")
      .Line("-C")
      .Section(2)
      .Section(5)
      .Build();
}

class SendToFileTest : public ::testing::Test {
 protected:
  Reader& Start(const std::vector<uint8_t>& image = Book()) {
    image_ = image;
    return StartReader(m, image_);
  }
  // Range letter, file name and Enter, then the further keys.
  void Keys(std::string_view range, std::string_view name, std::string_view more = "") {
    m.Keys(range);
    m.Keys(name);
    m.Key(13);
    m.Keys(more);
  }
  std::string File(const std::string& name) { return m.File(name).value_or("<no file>"); }

  pc::SimulatedMachine m;
  std::vector<uint8_t> image_;
};

TEST_F(SendToFileTest, WritesTheRangeWithMarginTranslatedAndTheScreenLinesLeftOut) {
  Reader& r = Start();
  const std::string status = m.RowText(25);
  Keys("W", "out.txt");
  SendToFile(r);
  EXPECT_EQ(File("C:\\OUT.TXT"), kStart +
                                     " Hello\r\n"
                                     " a<b> c<d><e>f\r\n"
                                     " after\r\n"
                                     " Part two\r\n"
                                     " -C\r\n");
  EXPECT_EQ(m.OpenFiles(), 0);
  EXPECT_EQ(m.RowText(25), status) << "no completion message";
  EXPECT_EQ(r.output.fileName, "out.txt");
}

TEST_F(SendToFileTest, EachRangeLetter) {
  struct Case {
    uint16_t top;
    std::string range;
    std::string want;
  } cases[] = {
      {1, "S", " a<b> c<d><e>f\r\n after\r\n"},  // line 1 lies before the first section
      {4, "S", " a<b> c<d><e>f\r\n after\r\n"},
      {5, "S", " Part two\r\n -C\r\n"},
      {5, "C", " Part two\r\n -C\r\n"},
  };
  for (const Case& c : cases) {
    pc::SimulatedMachine machine;
    std::vector<uint8_t> image = Book();
    Reader& r = StartReader(machine, image);
    r.nav.topLine = c.top;
    machine.Keys(c.range);
    machine.Keys("f\r");
    SendToFile(r);
    EXPECT_EQ(machine.File("F").value_or("<none>"), kStart + c.want) << c.top << c.range;
  }
}

TEST_F(SendToFileTest, MarkedBlockAndBlockOnlyRights) {
  for (uint8_t rights : {2, 3}) {
    pc::SimulatedMachine machine;
    std::vector<uint8_t> image = Book(rights);
    Reader& r = StartReader(machine, image);
    r.nav.topLine = 1;
    viewer::ToggleMarking(r);  // the last line on the screen: 6
    if (rights == 2) machine.Key('M');
    machine.Keys("f\r");
    SendToFile(r);
    EXPECT_EQ(machine.File("F").value_or("<none>"), kStart + " -C\r\n") << int(rights);
  }
}

TEST_F(SendToFileTest, ANameIsTakenFromTheCurrentDirectory) {
  m.SetCurrentDirectory("C:\\BOOK");
  m.AddFile("C:\\BOOK\\OLD.TXT", "OLD\r\n");
  Reader& r = Start();
  r.nav.topLine = 5;
  Keys("C", "out.txt");
  SendToFile(r);
  EXPECT_EQ(File("C:\\BOOK\\OUT.TXT"), kStart + " Part two\r\n -C\r\n");
  Keys("C", "old.txt", "A");  // the existing file is found there and appended to
  SendToFile(r);
  EXPECT_EQ(File("C:\\BOOK\\OLD.TXT"), "OLD\r\n" + kStart + " Part two\r\n -C\r\n");
  Keys("C", "..\\UP.TXT");
  SendToFile(r);
  EXPECT_EQ(File("C:\\UP.TXT"), kStart + " Part two\r\n -C\r\n");
  Keys("C", "c:drive.txt");  // a drive without a root: that drive's current directory
  SendToFile(r);
  EXPECT_EQ(File("C:\\BOOK\\DRIVE.TXT"), kStart + " Part two\r\n -C\r\n");
}

TEST_F(SendToFileTest, AnEmptyRangeGivesTheTwoEmptyLines) {
  Reader& r = Start(FixtureBuilder().OutputRights(2).Build());
  Keys("W", "empty");
  SendToFile(r);
  EXPECT_EQ(File("EMPTY"), kStart);
}

TEST_F(SendToFileTest, AppendOrOverwriteAndTheDefaultThatChanges) {
  Reader& r = Start();
  m.AddFile("C:\\F", "OLD\r\n");
  r.nav.topLine = 5;
  const std::string part = kStart + " Part two\r\n -C\r\n";
  Keys("C", "f", "\r");  // Enter appends the first time
  SendToFile(r);
  EXPECT_EQ(File("F"), "OLD\r\n" + part);
  Keys("C", "", "o");  // the name is offered again; "O" overwrites
  SendToFile(r);
  EXPECT_EQ(File("F"), part);
  EXPECT_EQ(r.output.appendDefault, 'O');
  Keys("C", "", "\r");  // now Enter overwrites
  SendToFile(r);
  EXPECT_EQ(File("F"), part);
  Keys("C", "", "a");
  SendToFile(r);
  EXPECT_EQ(File("F"), part + part);
}

TEST_F(SendToFileTest, TheAppendQuestion) {
  Reader& r = Start();
  m.AddFile("C:\\F", "OLD");
  Keys("W", "f");
  EXPECT_THROW(SendToFile(r), pc::SimulatedMachine::OutOfKeys);
  EXPECT_EQ(Cols(m, 25, 1, 59), " File already exists, <A>ppend or <O>verwrite ? (or Esc) A ");
  EXPECT_EQ(RowAttr(m, 25, 1, 59), r.colours.promptAttr);
  EXPECT_EQ(m.Pc().Con().WhereX(), 58);
  EXPECT_FALSE(m.Pc().Video().CursorHidden());
}

TEST_F(SendToFileTest, EscAtEachQuestionChangesNothing) {
  struct Case {
    std::string keys;
    std::string fileName;  // FileName afterwards
  } cases[] = {
      {"\x1b", "f"},     {"W\x1b", "f"},
      {"Wnew\x1b", "f"},                      // the name typed before Esc is not kept
      {"Wf\r\x1b", "f"}, {"Wf\rx\x1b", "f"},  // keys not offered are ignored
  };
  for (const Case& c : cases) {
    pc::SimulatedMachine machine;
    std::vector<uint8_t> image = Book();
    Reader& r = StartReader(machine, image);
    r.output.fileName = String80("f");
    machine.AddFile("C:\\F", "OLD");
    const std::string status = machine.RowText(25);
    machine.Keys(c.keys);
    SendToFile(r);
    EXPECT_EQ(machine.File("F").value_or("<none>"), "OLD") << c.keys;
    EXPECT_FALSE(machine.File("NEW").has_value());
    EXPECT_EQ(r.output.fileName, c.fileName) << c.keys;
    EXPECT_EQ(machine.RowText(25), status);
    EXPECT_EQ(machine.KeysLeft(), 0u);
  }
}

TEST_F(SendToFileTest, AnEmptyNameWritesNothing) {
  Reader& r = Start();
  r.output.fileName = String80("f");
  m.Keys("W");
  m.Key(8);  // backspace empties the offered name
  m.Key(13);
  SendToFile(r);
  EXPECT_EQ(r.output.fileName, "");
  EXPECT_EQ(m.OpenFiles(), 0);
  EXPECT_FALSE(m.File("F").has_value());
}

TEST_F(SendToFileTest, CannotCreateNamesTheFileAsEntered) {
  struct Case {
    std::string name, answer;
  } cases[] = {{"ro.txt", "a"}, {"ro.txt", "o"}, {"bad*name", ""}, {"unread", ""}};
  for (const Case& c : cases) {
    pc::SimulatedMachine machine;
    std::vector<uint8_t> image = Book();
    Reader& r = StartReader(machine, image);
    machine.AddFile("C:\\RO.TXT", "KEEP");
    machine.SetReadOnly("ro.txt");
    // A file the existence test cannot read is taken to be new, and is then not cut.
    machine.AddFile("C:\\UNREAD", "KEEP");
    machine.SetUnreadable("unread");
    machine.Keys("W" + c.name + "\r" + c.answer);
    EXPECT_THROW(SendToFile(r), pc::SimulatedMachine::OutOfKeys);
    std::string want = "  Cannot create " + c.name + ".  Press any key.  ";
    EXPECT_EQ(Cols(machine, 25, 1, static_cast<int>(want.size())), want) << c.name;
    EXPECT_EQ(machine.File("RO.TXT").value_or(""), "KEEP");
    EXPECT_EQ(machine.File("UNREAD").value_or(""), "KEEP");
    EXPECT_EQ(machine.OpenFiles(), 0);
  }
}

// Bytes go to the system 1,024 at a time and the rest at closing.
TEST_F(SendToFileTest, WritesGoThroughTheBuffer) {
  Reader& r = Start(FixtureBuilder().OutputRights(2).NumberedLines(300).Build());
  Keys("W", "big");
  SendToFile(r);
  const std::string file = m.File("BIG").value_or("");
  ASSERT_GT(file.size(), 2048u);
  std::vector<uint16_t> want(file.size() / 1024, 1024);
  if (file.size() % 1024 != 0) want.push_back(static_cast<uint16_t>(file.size() % 1024));
  EXPECT_EQ(m.WriteSizes(), want);
}

TEST_F(SendToFileTest, EscWhileWritingRemovesACreatedOrOverwrittenFile) {
  for (bool existed : {false, true}) {
    pc::SimulatedMachine machine;
    std::vector<uint8_t> image = Book();
    Reader& r = StartReader(machine, image);
    if (existed) machine.AddFile("C:\\F", "OLD");
    machine.Keys(existed ? "Wf\ro" : "Wf\r");
    machine.Key(27);
    SendToFile(r);
    EXPECT_FALSE(machine.File("F").has_value()) << existed;
    EXPECT_EQ(machine.OpenFiles(), 0);
  }
}

TEST_F(SendToFileTest, EscWhileAppendingKeepsTheEarlierBytesAndTheLinesWritten) {
  Reader& r = Start();
  m.AddFile("C:\\F", "OLD");
  m.Keys("Wf\ra");
  m.Key('x');  // another key is dropped
  m.Key(27);
  SendToFile(r);
  EXPECT_EQ(File("F"), "OLD" + kStart + " Hello\r\n a<b> c<d><e>f\r\n");
  EXPECT_EQ(m.OpenFiles(), 0);
}

// Ctrl-Break while writing ends the program: a file the command created or
// cut is removed as after Esc, an appended one keeps its bytes and whole lines.
TEST_F(SendToFileTest, CtrlBreakWhileWritingEndsTheProgramWithoutAHalfFile) {
  struct Case {
    const char* keys;
    bool existed;
    std::optional<std::string> left;
  };
  for (const Case& c : {Case{"Wf\r", false, std::nullopt}, Case{"Wf\ro", true, std::nullopt},
                        Case{"Wf\ra", true, "OLD" + kStart + " Hello\r\n"}}) {
    pc::SimulatedMachine machine;
    std::vector<uint8_t> image = Book();
    Reader& r = StartReader(machine, image);
    if (c.existed) machine.AddFile("C:\\F", "OLD");
    machine.Keys(c.keys);
    machine.CtrlBreak();
    try {
      SendToFile(r);
      ADD_FAILURE() << c.keys << ": the command went on after Ctrl-Break";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, kBreakExitCode) << c.keys;
    }
    EXPECT_EQ(machine.File("F"), c.left) << c.keys;
    EXPECT_EQ(machine.OpenFiles(), 0) << c.keys;
  }
}

// The sending notice, as it stands while the first bytes go out.
class NoticeWatcher : public pc::SimulatedMachine {
 public:
  uint16_t Open(const std::string& name, pc::OpenMode mode, uint8_t attributes,
                std::unique_ptr<pc::DiskFile>& file) override {
    uint16_t code = SimulatedDisk::Open(name, mode, attributes, file);
    if (code == 0) file = std::make_unique<Watched>(*this, std::move(file));
    return code;
  }
  std::string notice;
  uint8_t noticeAttr = 0;

 private:
  // A file of the disk whose first write takes a look at the status row.
  class Watched : public pc::DiskFile {
   public:
    Watched(NoticeWatcher& watcher, std::unique_ptr<pc::DiskFile> file)
        : watcher_(watcher), file_(std::move(file)) {}
    uint16_t Read(uint8_t* data, uint16_t count, uint16_t& done) override {
      return file_->Read(data, count, done);
    }
    uint16_t Write(const uint8_t* data, uint16_t count, uint16_t& done) override {
      if (watcher_.notice.empty()) {
        watcher_.notice = watcher_.RowText(25);
        watcher_.noticeAttr = watcher_.AttrAt(1, 25);
      }
      return file_->Write(data, count, done);
    }

   private:
    NoticeWatcher& watcher_;
    std::unique_ptr<pc::DiskFile> file_;
  };
};

TEST_F(SendToFileTest, TheNoticeShowsTheNameUpperCased) {
  NoticeWatcher machine;
  std::vector<uint8_t> image = Book();
  Reader& r = StartReader(machine, image);
  machine.Keys("WMy.Txt\r");
  SendToFile(r);
  EXPECT_EQ(machine.notice.substr(0, 30), " . . . sending text to MY.TXT ");
  EXPECT_EQ(machine.noticeAttr, r.colours.promptAttr);
  EXPECT_TRUE(machine.File("my.txt").has_value());
}

// A disk that fills up: the message, the file closed with what reached it,
// an appended file's earlier bytes kept, and the reader goes on.
TEST_F(SendToFileTest, AFullDiskStopsWithAMessageAndKeepsWhatWasThere) {
  const std::vector<uint8_t> longer = FixtureBuilder().OutputRights(2).NumberedLines(300).Build();
  struct Case {
    const std::vector<uint8_t>* image;
    std::size_t room;
    bool append;
    std::size_t kept;  // bytes of this command that reached the file
  } cases[] = {
      {&image_, 0, false, 0},
      {&image_, 3, false, 3},  // short output: the failure shows at closing
      {&image_, 3, true, 3},
      {&longer, 1500, true, 1500},  // the second buffer fails in the middle of the lines
  };
  image_ = Book();
  for (const Case& c : cases) {
    for (bool lookAtMessage : {true, false}) {
      pc::SimulatedMachine machine;
      Reader& r = StartReader(machine, *c.image);
      if (c.append) machine.AddFile("C:\\F", "OLD");
      machine.SetFreeDiskSpace(c.room);
      machine.Keys(c.append ? "Wf\ra" : "Wf\r");
      if (lookAtMessage) {
        EXPECT_THROW(SendToFile(r), pc::SimulatedMachine::OutOfKeys);
        EXPECT_EQ(Cols(machine, 25, 1, 37), "  File write error.  Press any key.  ") << c.room;
        continue;
      }
      // The key comes only once the reader waits, so no poll between lines takes it.
      machine.Script({pc::Keystroke(0, ' '), false, 1});
      SendToFile(r);
      std::string file = machine.File("F").value_or("<none>");
      std::size_t old = c.append ? 3 : 0;
      EXPECT_EQ(file.size(), old + c.kept) << c.room;
      if (c.append) {
        EXPECT_EQ(file.substr(0, 3), "OLD");
      }
      EXPECT_EQ(file.substr(old, 4),
                std::string(kStart).substr(0, std::min<std::size_t>(4, c.kept)));
      EXPECT_EQ(machine.OpenFiles(), 0);
      EXPECT_EQ(machine.KeysLeft(), 0u);
    }
  }
}

}  // namespace
}  // namespace quire::testing
