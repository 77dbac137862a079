#include "host/printer_channel.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/dos_files.h"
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
    cups.loaded = Bind(handle, "cupsGetOption", cups.getOption) &&
                  Bind(handle, "cupsGetNamedDest", cups.getNamedDest) &&
                  Bind(handle, "cupsFreeDests", cups.freeDests) &&
                  Bind(handle, "cupsCreateJob", cups.createJob) &&
                  Bind(handle, "cupsStartDocument", cups.startDocument) &&
                  Bind(handle, "cupsWriteRequestData", cups.writeRequestData) &&
                  Bind(handle, "cupsFinishDocument", cups.finishDocument) &&
                  Bind(handle, "cupsCancelJob2", cups.cancelJob2);
    return cups;
  }();
  return library;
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
  if (job_ != 0) {
    SigPipeHeld held;
    Cups().cancelJob2(CUPS_HTTP_DEFAULT, destination_.c_str(), job_, 0);
  }
  if (fd_ >= 0) close(fd_);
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
    close(fd_);
    fd_ = -1;
  }
  // Without blocking: a FIFO that nobody reads is a printer not ready.
  int fd = open(setting_.target.c_str(),
                O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return kNotReady;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // A terminal device would turn line feeds into CR LF and more.
  struct termios modes {};
  if (isatty(fd) && tcgetattr(fd, &modes) == 0) {
    cfmakeraw(&modes);
    tcsetattr(fd, TCSANOW, &modes);
  }
  fd_ = fd;
  return kReady;
}

uint8_t HostPrinter::CupsStatus() {
  if (!Cups().loaded) return kNotReady;
  SigPipeHeld held;
  const char* name = setting_.target.empty() ? nullptr : setting_.target.c_str();
  cups_dest_t* dest = Cups().getNamedDest(CUPS_HTTP_DEFAULT, name, nullptr);
  if (dest == nullptr) return kNotReady;
  constexpr const char* kStopped = "5";
  bool ready = !OptionIs(*dest, "printer-state", kStopped) &&
               OptionIs(*dest, "printer-is-accepting-jobs", "true");
  destination_ = dest->name;
  Cups().freeDests(1, dest);
  return ready ? kReady : kNotReady;
}

uint16_t HostPrinter::Write(const uint8_t* data, std::size_t count) {
  if (setting_.kind == PrinterSetting::Kind::Cups) return CupsWrite(data, count);
  if (fd_ < 0) return pc::Machine::kDosInvalidHandle;
  int error = WriteAll(fd_, data, count);
  if (error != 0) {
    // A device or pipe that failed (gone, no reader any more) is tested
    // afresh at the next print command instead of being taken as ready.
    close(fd_);
    fd_ = -1;
  }
  return DosErrorOf(error);
}

uint16_t HostPrinter::CupsWrite(const uint8_t* data, std::size_t count) {
  // A job that could not be started or broke off fails every later write at
  // once, rather than asking the scheduler again for each byte.
  if (jobFailed_ || destination_.empty()) return pc::Machine::kDosWriteFault;
  SigPipeHeld held;
  if (job_ == 0) {
    job_ = Cups().createJob(CUPS_HTTP_DEFAULT, destination_.c_str(), kJobTitle, 0, nullptr);
    if (job_ == 0 || Cups().startDocument(CUPS_HTTP_DEFAULT, destination_.c_str(), job_, kJobTitle,
                                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      jobFailed_ = true;
      return pc::Machine::kDosWriteFault;
    }
  }
  if (Cups().writeRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(data), count) !=
      HTTP_STATUS_CONTINUE) {
    jobFailed_ = true;
    return pc::Machine::kDosWriteFault;
  }
  return 0;
}

uint16_t HostPrinter::Done() {
  return setting_.kind == PrinterSetting::Kind::Cups ? CupsDone() : 0;
}

uint16_t HostPrinter::CupsDone() {
  bool failed = jobFailed_;
  if (job_ != 0) {
    SigPipeHeld held;
    ipp_status_t status = Cups().finishDocument(CUPS_HTTP_DEFAULT, destination_.c_str());
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) failed = true;
    // What reached the scheduler of a broken job is not printed half.
    if (failed) Cups().cancelJob2(CUPS_HTTP_DEFAULT, destination_.c_str(), job_, 0);
  }
  job_ = 0;
  jobFailed_ = false;
  return failed ? pc::Machine::kDosWriteFault : 0;
}

}  // namespace quire::host
