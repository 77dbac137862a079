#pragma once
// The printer device "LPT1" and its INT 17h status on the host: QUIRE_PRINTER
// names a device or file path that receives the raw bytes, or "cups:QUEUE"
// ("cups:" alone: the default destination), where each print command becomes
// one raw job. Unset, the default CUPS destination stands in, if there is one.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quire::host {

struct PrinterSetting {
  enum class Kind { Path, Cups };
  Kind kind = Kind::Cups;
  std::string target;  // the path, or the queue ("" for the default destination)
};

PrinterSetting ParsePrinterSetting(const char* value);

class HostPrinter {
 public:
  static constexpr uint8_t kReady = 0x90;     // not busy, selected
  static constexpr uint8_t kNotReady = 0x08;  // I/O error

  explicit HostPrinter(PrinterSetting setting) : setting_(std::move(setting)) {}
  ~HostPrinter();
  HostPrinter(const HostPrinter&) = delete;
  HostPrinter& operator=(const HostPrinter&) = delete;

  // Ready when the path can be opened for writing (it is opened then, for
  // appending, and stays open while it names the same file and writes to it
  // succeed), or when the queue exists, accepts jobs and is not stopped.
  uint8_t Status();
  // A DOS error code, 0 when every byte went.
  uint16_t Write(const uint8_t* data, std::size_t count);
  // The end of one print command: a CUPS job is completed here.
  uint16_t Done();

 private:
  uint8_t PathStatus();
  uint8_t CupsStatus();
  uint16_t CupsWrite(const uint8_t* data, std::size_t count);
  uint16_t CupsDone();

  PrinterSetting setting_;
  int fd_ = -1;
  std::string destination_;  // the queue found ready
  int job_ = 0;
  bool jobFailed_ = false;
};

}  // namespace quire::host
