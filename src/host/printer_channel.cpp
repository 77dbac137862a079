#include "host/printer_channel.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/dos_files.h"
#include "host/terminal.h"
#include "pc/machine.h"

namespace quire::host {

namespace {

constexpr std::string_view kCupsPrefix = "cups:";
constexpr const char* kJobTitle = "quire";

// libcups, and the thirty libraries it brings (TLS, Kerberos, D-Bus), are
// loaded the first time a CUPS printer is asked for, not at every start of
// the reader. Without the library there is no CUPS printer: never ready.
struct CupsLibrary {
  bool loaded = false;
  decltype(&::cupsGetOption) getOption = nullptr;
  decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
  decltype(&::cupsFreeDests) freeDests = nullptr;
  decltype(&::cupsCreateJob) createJob = nullptr;
  decltype(&::cupsStartDocument) startDocument = nullptr;
  decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
  decltype(&::cupsFinishDocument) finishDocument = nullptr;
  decltype(&::cupsCancelJob2) cancelJob2 = nullptr;
  decltype(&::httpConnect2) connect = nullptr;
  decltype(&::httpSetTimeout) setTimeout = nullptr;
  decltype(&::httpClose) close = nullptr;
  decltype(&::cupsServer) server = nullptr;
  decltype(&::ippPort) port = nullptr;
  decltype(&::cupsEncryption) encryption = nullptr;
  decltype(&::cupsLastError) lastError = nullptr;
  decltype(&::cupsLastErrorString) lastErrorString = nullptr;
  decltype(&::ippNewRequest) newRequest = nullptr;
  decltype(&::cupsDoRequest) doRequest = nullptr;
  decltype(&::ippDelete) deleteIpp = nullptr;
};

template <typename F>
bool Bind(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

const CupsLibrary& Cups() {
  static const CupsLibrary library = [] {
    CupsLibrary cups;
    void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return cups;
    cups.loaded =
        Bind(handle, "cupsGetOption", cups.getOption) &&
        Bind(handle, "cupsGetNamedDest", cups.getNamedDest) &&
        Bind(handle, "cupsFreeDests", cups.freeDests) &&
        Bind(handle, "cupsCreateJob", cups.createJob) &&
        Bind(handle, "cupsStartDocument", cups.startDocument) &&
        Bind(handle, "cupsWriteRequestData", cups.writeRequestData) &&
        Bind(handle, "cupsFinishDocument", cups.finishDocument) &&
        Bind(handle, "cupsCancelJob2", cups.cancelJob2) &&
        Bind(handle, "httpConnect2", cups.connect) &&
        Bind(handle, "httpSetTimeout", cups.setTimeout) && Bind(handle, "httpClose", cups.close) &&
        Bind(handle, "cupsServer", cups.server) && Bind(handle, "ippPort", cups.port) &&
        Bind(handle, "cupsEncryption", cups.encryption) &&
        Bind(handle, "cupsLastError", cups.lastError) &&
        Bind(handle, "cupsLastErrorString", cups.lastErrorString) &&
        Bind(handle, "ippNewRequest", cups.newRequest) &&
        Bind(handle, "cupsDoRequest", cups.doRequest) && Bind(handle, "ippDelete", cups.deleteIpp);
    return cups;
  }();
  return library;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A link in a shared directory that sticks (such as /tmp) that another user
// made: following it would let that user choose the file the printout goes
// to, as the kernel's protected_symlinks would refuse. A link of one's own,
// or of the directory's owner, is followed.
bool ForeignLinkInSharedDirectory(const std::string& path) {
  struct stat link {
  }, directory{};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : path.substr(0, slash);
  if (stat(parent.c_str(), &directory) != 0) return false;
  bool shared = (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
  return shared && link.st_uid != geteuid() && link.st_uid != directory.st_uid;
}

bool OptionIs(const cups_dest_t& dest, const char* name, const char* value) {
  const char* found = Cups().getOption(name, dest.num_options, dest.options);
  return found != nullptr && std::strcmp(found, value) == 0;
}

}  // namespace

PrinterSetting ParsePrinterSetting(const char* value) {
  std::string text = value != nullptr ? value : "";
  if (text.empty()) return {PrinterSetting::Kind::Cups, ""};
  if (text.compare(0, kCupsPrefix.size(), kCupsPrefix) == 0)
    return {PrinterSetting::Kind::Cups, text.substr(kCupsPrefix.size())};
  return {PrinterSetting::Kind::Path, text};
}

HostPrinter::~HostPrinter() {
  if (job_ != 0 && http_ != nullptr) {
    SigPipeHeld held;
    StartWait();
    Cups().cancelJob2(http_, destination_.c_str(), job_, 0);
  }
  DropConnection();
  ClosePath();
}

uint8_t HostPrinter::NotReady(std::string why) {
  std::string name = setting_.kind == PrinterSetting::Kind::Path ? setting_.target
                     : setting_.target.empty()                   ? "the default printer"
                                                                 : "cups:" + setting_.target;
  fault_ = name + ": " + why;
  return kNotReady;
}

// Lets the path go, a terminal device in the modes it had.
void HostPrinter::ClosePath() {
  if (fd_ < 0) return;
  if (restoreModes_) {
    tcsetattr(fd_, TCSANOW, &deviceModes_);
    HoldDeviceModes(-1, nullptr);
  }
  restoreModes_ = false;
  close(fd_);
  fd_ = -1;
}

uint8_t HostPrinter::Status() {
  return setting_.kind == PrinterSetting::Kind::Path ? PathStatus() : CupsStatus();
}

uint8_t HostPrinter::PathStatus() {
  if (fd_ >= 0) {
    // Still ready while the path names the file or device we hold; one that
    // was removed or replaced is looked for afresh, so that a printer that
    // went away is not ready and a printout never goes into a deleted file.
    struct stat held {
    }, named{};
    if (fstat(fd_, &held) == 0 && stat(setting_.target.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      return kReady;
    ClosePath();
  }
  if (ForeignLinkInSharedDirectory(setting_.target))
    return NotReady("a link that another user made in a shared directory");
  // Without blocking: a FIFO that nobody reads is a printer not ready.
  int fd = open(setting_.target.c_str(),
                O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return NotReady(errno == ENXIO ? "nothing reads from it" : std::strerror(errno));
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // A terminal device would turn line feeds into CR LF and more.
  struct termios modes {};
  if (isatty(fd) && tcgetattr(fd, &modes) == 0) {
    deviceModes_ = modes;
    restoreModes_ = true;
    HoldDeviceModes(fd, &deviceModes_);
    cfmakeraw(&modes);
    tcsetattr(fd, TCSANOW, &modes);
  }
  fd_ = fd;
  fault_.clear();
  return kReady;
}

void HostPrinter::StartWait() {
  waitEnds_ = Now() + kAnswerSeconds;
  timedOut_ = false;
}

// Called by libcups while it waits for the server: go on waiting until the
// time is up, or not at all once the reader is to end.
int HostPrinter::OnCupsTimeout(http_t*, void* data) {
  auto* printer = static_cast<HostPrinter*>(data);
  if (FatalSignalCame() || Now() >= printer->waitEnds_) {
    printer->timedOut_ = true;
    return 0;
  }
  return 1;
}

http_t* HostPrinter::Connection() {
  if (http_ != nullptr) return http_;
  const char* server = Cups().server();
  StartWait();
  // In short steps, so that a fatal signal is acted on at once.
  while (http_ == nullptr && !FatalSignalCame() && Now() < waitEnds_) {
    http_ = Cups().connect(server, Cups().port(), nullptr, AF_UNSPEC, Cups().encryption(), 1, 250,
                           nullptr);
    if (http_ == nullptr && errno != ETIMEDOUT) break;
  }
  if (http_ != nullptr) Cups().setTimeout(http_, 0.1, OnCupsTimeout, this);
  return http_;
}

void HostPrinter::DropConnection() {
  if (http_ != nullptr) Cups().close(http_);
  http_ = nullptr;
}

// What went wrong with the print server, as one phrase.
std::string HostPrinter::CupsReason(const std::string& what) const {
  if (timedOut_) return std::string("the print server ") + Cups().server() + " does not answer";
  const char* text = Cups().lastErrorString();
  return what + (text != nullptr && *text ? std::string(" (") + text + ")" : "");
}

uint8_t HostPrinter::CupsStatus() {
  if (!Cups().loaded) return NotReady("the CUPS library (libcups2) is not installed");
  SigPipeHeld held;
  http_t* http = Connection();
  if (http == nullptr) {
    return NotReady(std::string("cannot reach the print server ") + Cups().server() + ": " +
                    (FatalSignalCame() ? "given up" : std::strerror(errno)));
  }
  // One small request first: a queue that cannot be looked up is looked for
  // again by libcups on connections of its own, which wait a minute for a
  // server that does not answer.
  StartWait();
  ipp_t* answer = Cups().doRequest(http, Cups().newRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
  if (answer != nullptr) Cups().deleteIpp(answer);
  if (timedOut_) {
    DropConnection();
    return NotReady(CupsReason(""));
  }
  const char* name = setting_.target.empty() ? nullptr : setting_.target.c_str();
  StartWait();
  cups_dest_t* dest = Cups().getNamedDest(http, name, nullptr);
  if (dest == nullptr) {
    std::string why = timedOut_ ? CupsReason("") : name ? "no such queue" : "none is set";
    // A server that stopped answering is asked afresh next time.
    if (timedOut_) DropConnection();
    return NotReady(why);
  }
  constexpr const char* kStopped = "5";
  bool stopped = OptionIs(*dest, "printer-state", kStopped);
  bool accepting = OptionIs(*dest, "printer-is-accepting-jobs", "true");
  destination_ = dest->name;
  Cups().freeDests(1, dest);
  if (stopped) return NotReady("the queue is stopped");
  if (!accepting) return NotReady("the queue accepts no jobs");
  fault_.clear();
  return kReady;
}

uint16_t HostPrinter::Write(const uint8_t* data, std::size_t count) {
  if (setting_.kind == PrinterSetting::Kind::Cups) return CupsWrite(data, count);
  if (fd_ < 0) return pc::Machine::kDosInvalidHandle;
  int error = WriteAll(fd_, data, count);
  if (error != 0) {
    // A device or pipe that failed (gone, no reader any more) is tested
    // afresh at the next print command instead of being taken as ready.
    ClosePath();
    NotReady(error == EPIPE ? "its reader went away" : std::strerror(error));
  }
  return DosErrorOf(error);
}

uint16_t HostPrinter::CupsWrite(const uint8_t* data, std::size_t count) {
  // A job that could not be started or broke off fails every later write at
  // once, rather than asking the scheduler again for each byte.
  if (jobFailed_ || destination_.empty() || http_ == nullptr) return pc::Machine::kDosWriteFault;
  SigPipeHeld held;
  StartWait();
  if (job_ == 0) {
    job_ = Cups().createJob(http_, destination_.c_str(), kJobTitle, 0, nullptr);
    if (job_ == 0 || Cups().startDocument(http_, destination_.c_str(), job_, kJobTitle,
                                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      return JobFailed("the job was refused");
    }
  }
  if (Cups().writeRequestData(http_, reinterpret_cast<const char*>(data), count) !=
      HTTP_STATUS_CONTINUE)
    return JobFailed("the job broke off");
  return 0;
}

uint16_t HostPrinter::JobFailed(const std::string& what) {
  jobFailed_ = true;
  NotReady(CupsReason(what));
  return pc::Machine::kDosWriteFault;
}

uint16_t HostPrinter::Done() {
  return setting_.kind == PrinterSetting::Kind::Cups ? CupsDone() : 0;
}

uint16_t HostPrinter::CupsDone() {
  bool failed = jobFailed_;
  if (job_ != 0 && http_ != nullptr) {
    SigPipeHeld held;
    StartWait();
    ipp_status_t status = Cups().finishDocument(http_, destination_.c_str());
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
      failed = true;
      NotReady(CupsReason("the job was not completed"));
    }
    // What reached the scheduler of a broken job is not printed half.
    if (failed) {
      StartWait();
      Cups().cancelJob2(http_, destination_.c_str(), job_, 0);
    }
  }
  job_ = 0;
  jobFailed_ = false;
  // A broken connection is made afresh at the next print command.
  if (failed) DropConnection();
  return failed ? pc::Machine::kDosWriteFault : 0;
}

}  // namespace quire::host
