// The printer channel on the host: a path that receives the raw bytes, and
// CUPS queues (run against a private scheduler by tests/e2e/cups_print_test.sh).
#include "host/printer_channel.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace quire::host {
namespace {

namespace fs = std::filesystem;
using Kind = PrinterSetting::Kind;

// Builds a 256-byte string whose byte at index n is n, so a byte that is lost, doubled or changed
// shows up in a comparison. The counter is an int because a uint8_t would wrap from 255 to 0 and
// the loop would never end. The zero byte comes first, so the result must be handled by its
// length, not as a C string.
std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

// Byte by byte, as printing hands them over.
uint16_t Send(HostPrinter& printer, const std::string& bytes) {
  // Stops at the first byte that is refused and hands back its code; the bytes after it are not
  // offered. A result of 0 therefore means that every byte was accepted, which is also the answer
  // for an empty string.
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    if (uint16_t code = printer.Write(&b, 1)) return code;
  }
  return 0;
}

// A file that cannot be opened reads as an empty string, so a missing printout fails the
// comparison in the caller rather than throwing. Binary mode keeps the bytes as they are.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Only the exact lower-case prefix "cups:" picks a queue, and what follows it is the target:
// "cups:lpt" gives "lpt", and "cups:" alone gives an empty target. An unset or empty value also
// means CUPS with an empty target. Everything else is a path, taken whole, so "Cups:lpt" is a file
// name.
TEST(PrinterSetting, PathsAndQueues) {
  struct Case {
    const char* value;
    Kind kind;
    std::string target;
  } cases[] = {{nullptr, Kind::Cups, ""},
               {"", Kind::Cups, ""},
               {"cups:", Kind::Cups, ""},
               {"cups:lpt", Kind::Cups, "lpt"},
               {"/dev/lp0", Kind::Path, "/dev/lp0"},
               {"out.prn", Kind::Path, "out.prn"},
               {"Cups:lpt", Kind::Path, "Cups:lpt"}};
  for (const Case& c : cases) {
    PrinterSetting s = ParsePrinterSetting(c.value);
    EXPECT_EQ(s.kind, c.kind) << (c.value ? c.value : "unset");
    EXPECT_EQ(s.target, c.target);
  }
}

class PathPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("quire-printer-" + std::to_string(getpid()));
    // Clears what an earlier run with the same process id may have left; it is no error when there
    // is nothing.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(PathPrinter, AFileIsMadeOnlyWhenAPrintCommandFindsItReady) {
  const std::string file = Path("lpt.bin");
  {
    // The inner block ends this printer's life before the second one opens the same file, so the
    // append checked further down is done by a new HostPrinter and not by a descriptor that was
    // still open.
    HostPrinter printer({Kind::Path, file});
    EXPECT_FALSE(fs::exists(file)) << "starting the reader creates nothing";
    ASSERT_EQ(printer.Status(), HostPrinter::kReady);
    EXPECT_EQ(Send(printer, AllBytes()), 0);
    EXPECT_EQ(printer.Done(), 0);
    // No Status() comes between Done() and this printout: ending one printout on a path leaves the
    // channel usable. The file then holds 256 + 6 = 262 bytes.
    EXPECT_EQ(Send(printer, "second"), 0);
  }
  EXPECT_EQ(Contents(file), AllBytes() + "second")
      << "every byte value unchanged, printouts in turn";
  HostPrinter again({Kind::Path, file});
  ASSERT_EQ(again.Status(), HostPrinter::kReady);
  EXPECT_EQ(Send(again, "third"), 0);
  // Read while `again` is still alive, so the bytes must have reached the file by the time Write
  // returns, not only when the printer is destroyed.
  EXPECT_EQ(Contents(file), AllBytes() + "secondthird") << "appended, never cut";
}

// Not ready, and why, named by the path.
TEST_F(PathPrinter, NotReady) {
  // Nothing opens this FIFO for reading. A plain blocking open for writing would wait here without
  // end, so Status() has to come back with a fault instead.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir_.string(), "Is a directory"},
      {Path("no/such/dir/lpt"), "No such file or directory"},
      {Path("fifo"), "nothing reads from it"},
  };
  for (const auto& [path, why] : cases) {
    HostPrinter printer({Kind::Path, path});
    EXPECT_EQ(printer.Status(), HostPrinter::kNotReady) << path;
    EXPECT_EQ(printer.Fault(), path + ": " + why);
    // A caller that writes in spite of kNotReady must get an error code, not a silent success.
    uint8_t b = 'x';
    EXPECT_NE(printer.Write(&b, 1), 0) << path;
  }
}

// A link that another user made in a shared directory that sticks (as /tmp
// is) could send the printout anywhere that user likes: it is not followed.
// One's own link there, and a link in a directory of one's own, are.
TEST_F(PathPrinter, AnotherUsersLinkInASharedDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
  fs::create_directories(dir_ / "shared");
  // World-writable with the sticky bit, the same modes as /tmp; the directory "own" below lacks
  // them, which is the only difference between the first and the last case.
  fs::permissions(dir_ / "shared", fs::perms::all | fs::perms::sticky_bit);
  fs::create_directories(dir_ / "own");
  std::ofstream(Path("victim")) << "theirs";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* link;
    uid_t owner;
    bool followed;
  };
  const Case cases[] = {
      {"shared/lpt", kNobody, false}, {"shared/mine", 0, true}, {"own/lpt", kNobody, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(Path("victim"), Path(c.link));
    // lchown changes the owner of the link itself; chown would follow it and change the victim
    // file instead.
    ASSERT_EQ(lchown(Path(c.link).c_str(), c.owner, c.owner), 0);
    HostPrinter printer({Kind::Path, Path(c.link)});
    EXPECT_EQ(printer.Status() == HostPrinter::kReady, c.followed);
    if (!c.followed) {
      EXPECT_EQ(printer.Fault(),
                Path(c.link) + ": a link that another user made in a shared directory");
    }
    EXPECT_EQ(Send(printer, "x") == 0, c.followed);
    // A followed link appends to the target, giving "theirsx"; one that is refused must leave
    // "theirs" untouched.
    EXPECT_EQ(Contents(Path("victim")), c.followed ? "theirs" + std::string(1, 'x') : "theirs");
    // Opening for output truncates, so the next case starts from "theirs" again. The temporary
    // stream is closed at the end of the statement, which flushes it.
    std::ofstream(Path("victim")) << "theirs";
  }
}

TEST_F(PathPrinter, AFifoWithAReaderGetsTheBytes) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader must be there before Status() is asked. O_NONBLOCK lets this open return at once
  // although no writer exists yet.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  HostPrinter printer({Kind::Path, fifo});
  ASSERT_EQ(printer.Status(), HostPrinter::kReady);
  EXPECT_EQ(Send(printer, AllBytes()), 0);
  std::string got(256, '\0');
  // 256 bytes fit in the pipe's buffer, so the writes above do not block although nobody has read
  // yet, and one read can fetch them all.
  EXPECT_EQ(read(reader, got.data(), got.size()), 256);
  EXPECT_EQ(got, AllBytes());
  close(reader);
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process; the
  // channel has to turn that into an error code.
  uint8_t b = 'x';
  EXPECT_NE(printer.Write(&b, 1), 0) << "the reader went away: a failed write, not the end";
}

// A printer that went away since the last printout is tested afresh: a FIFO
// whose reader left, a file that was removed (or its directory) are not ready
// or are made anew; the bytes never go into a file that no longer has a name.
TEST_F(PathPrinter, APrinterThatWentAwayIsLookedForAfresh) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  HostPrinter pipe({Kind::Path, fifo});
  ASSERT_EQ(pipe.Status(), HostPrinter::kReady);
  close(reader);
  EXPECT_NE(Send(pipe, "x"), 0);
  EXPECT_EQ(pipe.Status(), HostPrinter::kNotReady) << "the FIFO has no reader now";

  fs::create_directories(dir_ / "spool");
  const std::string file = Path("spool/lpt.prn");
  HostPrinter printer({Kind::Path, file});
  ASSERT_EQ(printer.Status(), HostPrinter::kReady);
  EXPECT_EQ(Send(printer, "first"), 0);
  // A descriptor that is still open would go on accepting bytes for the removed file. Status() has
  // to notice, so the new file holds "second" and not "firstsecond".
  fs::remove(file);
  ASSERT_EQ(printer.Status(), HostPrinter::kReady);
  EXPECT_EQ(Send(printer, "second"), 0);
  EXPECT_EQ(Contents(file), "second") << "a new file under the name";
  fs::remove_all(dir_ / "spool");
  EXPECT_EQ(printer.Status(), HostPrinter::kNotReady) << "its directory is gone";
  // Not being ready does not stick: the same object recovers once the directory is back.
  fs::create_directories(dir_ / "spool");
  ASSERT_EQ(printer.Status(), HostPrinter::kReady);
  EXPECT_EQ(Send(printer, "third"), 0);
  EXPECT_EQ(Contents(file), "third");
}

TEST_F(PathPrinter, ATerminalDeviceIsPutInRawMode) {
  // The pseudo-terminal's other end plays the printer device, and the master shows what comes out
  // of it. O_NOCTTY keeps it from becoming the test's controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  HostPrinter printer({Kind::Path, ptsname(master)});
  ASSERT_EQ(printer.Status(), HostPrinter::kReady);
  EXPECT_EQ(Send(printer, AllBytes()), 0);
  std::string got;
  char buffer[512];
  // A read may return only part of the data, so the pieces are gathered until 256 bytes are there.
  // The limit of 100 reads ends the loop if reads keep failing. With output processing on, the one
  // 0A would come out as two bytes.
  for (int tries = 0; got.size() < 256 && tries < 100; ++tries) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, AllBytes()) << "no 0A turned into 0D 0A";
  close(master);
}

// A terminal device gets back the modes it had when the printer lets it go.
TEST_F(PathPrinter, ATerminalDeviceGetsItsModesBack) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string device = ptsname(master);
  // Terminal modes belong to the device and not to a descriptor, so this second descriptor sees
  // what the printer changes and what it puts back.
  int watch = open(device.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(watch, 0);
  termios before{}, during{}, after{};
  ASSERT_EQ(tcgetattr(watch, &before), 0);
  {
    // The block's end destroys the printer, and that is what must restore the modes.
    HostPrinter printer({Kind::Path, device});
    ASSERT_EQ(printer.Status(), HostPrinter::kReady);
    tcgetattr(watch, &during);
    EXPECT_EQ(during.c_lflag & ICANON, 0u) << "raw while it is the printer";
  }
  tcgetattr(watch, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  close(watch);
  close(master);
}

TEST_F(PathPrinter, AFullDeviceFailsTheWrite) {
  // /dev/full opens normally and fails each write for lack of space, so being ready does not
  // promise that a write succeeds.
  HostPrinter printer({Kind::Path, "/dev/full"});
  ASSERT_EQ(printer.Status(), HostPrinter::kReady);
  uint8_t b = 'x';
  EXPECT_NE(printer.Write(&b, 1), 0);
}

// --- CUPS ----------------------------------------------------------------------
// These need the private scheduler that tests/e2e/cups_print_test.sh starts; it
// names its queues and output files in QUIRE_TEST_CUPS_*.

class CupsPrinterNeedsE2eScheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* out = std::getenv("QUIRE_TEST_CUPS_OUTPUT");
    // Both variables are needed: without CUPS_SERVER the CUPS library would turn to the machine's
    // usual scheduler. A skip in SetUp keeps the test body from running.
    if (out == nullptr || std::getenv("CUPS_SERVER") == nullptr)
      GTEST_SKIP() << "run by tests/e2e/cups_print_test.sh, which starts a scheduler";
    output_ = out;
  }
  // Until the scheduler has no job left that is not completed.
  static bool JobsDone(const char* queue) {
    // Polls at most 500 times, 20 ms apart, so about 10 seconds. cupsGetJobs2 gives -1 on an
    // error, which counts as not done yet and is tried again.
    for (int i = 0; i < 500; ++i) {
      cups_job_t* jobs = nullptr;
      int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ACTIVE);
      cupsFreeJobs(n, jobs);
      if (n == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  static int Run(const std::string& command) { return std::system(command.c_str()); }
  std::string output_;
};

// The second payload states its length of 4 because its zero byte would otherwise end the literal
// after 3 bytes.
TEST_F(CupsPrinterNeedsE2eScheduler, EveryByteValueArrivesAsOneRawJob) {
  // Also what a filter might take for compressed data or a page description.
  const std::string payloads[] = {
      AllBytes(),
      std::string("\x1f\x8b\x08\x00", 4) + AllBytes(),
      "\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n%!PS-Adobe-3.0\x04" + AllBytes() + "\x1a\f",
  };
  for (const std::string& payload : payloads) {
    HostPrinter printer({Kind::Cups, "lpt"});
    ASSERT_EQ(printer.Status(), HostPrinter::kReady);
    EXPECT_EQ(Send(printer, payload), 0);
    EXPECT_EQ(printer.Done(), 0);
    // The output file may be read only after the job has finished. It must equal this payload
    // alone, with nothing from the one before.
    ASSERT_TRUE(JobsDone("lpt"));
    EXPECT_EQ(Contents(output_), payload);
  }
}

TEST_F(CupsPrinterNeedsE2eScheduler, ReadyMeansTheQueueExistsAcceptsAndIsNotStopped) {
  struct Case {
    std::string queue;
    bool ready;
  } cases[] = {{"lpt", true},     {"off", false}, {"paused", false}, {"refusing", false},
               {"nosuch", false}, {"", false}};  // "": no default destination is set
  for (const Case& c : cases) {
    HostPrinter printer({Kind::Cups, c.queue});
    EXPECT_EQ(printer.Status() == HostPrinter::kReady, c.ready) << c.queue;
  }
}

// A failure lasts for the whole printout: once the queue rejects, later writes and Done() fail
// too.
TEST_F(CupsPrinterNeedsE2eScheduler, AQueueThatStartsRejectingFailsTheWrites) {
  HostPrinter printer({Kind::Cups, "flip"});
  ASSERT_EQ(printer.Status(), HostPrinter::kReady);
  ASSERT_EQ(Run("cupsreject flip"), 0);
  uint8_t b = 'x';
  EXPECT_NE(printer.Write(&b, 1), 0);
  EXPECT_NE(printer.Write(&b, 1), 0);
  EXPECT_NE(printer.Done(), 0);
  ASSERT_EQ(Run("cupsaccept flip"), 0);
  // The next print command starts afresh.
  ASSERT_EQ(printer.Status(), HostPrinter::kReady);
  EXPECT_EQ(Send(printer, "ok"), 0);
  EXPECT_EQ(printer.Done(), 0);
  EXPECT_TRUE(JobsDone("flip"));
}

TEST_F(CupsPrinterNeedsE2eScheduler, AQueueThatGoesAwayDuringAPrintoutFailsIt) {
  HostPrinter printer({Kind::Cups, "gone"});
  ASSERT_EQ(printer.Status(), HostPrinter::kReady);
  EXPECT_EQ(Send(printer, "first half"), 0);
  ASSERT_EQ(Run("lpadmin -x gone"), 0);
  // The lost queue may show in one of these writes or only when the job is closed, so both codes
  // are kept and either one counts.
  uint16_t rest = Send(printer, std::string(70000, 'x'));
  uint16_t done = printer.Done();
  EXPECT_TRUE(rest != 0 || done != 0) << "the printout must not pass for printed";
}

}  // namespace
}  // namespace quire::host
