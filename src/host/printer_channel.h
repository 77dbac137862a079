#pragma once
// The printer device "LPT1" and its INT 17h status on the host: QUIRE_PRINTER
// names a device or file path that receives the raw bytes, or "cups:QUEUE"
// ("cups:" alone: the default destination), where each print command becomes
// one raw job. Unset, the default CUPS destination stands in, if there is one.
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

// libcups' connection, opened by printer_channel.cpp when it loads the library.
typedef struct _http_s http_t;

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
  // Why the printer was last found not ready, or why its last printout
  // failed: the path or queue and the reason ("/dev/lp0: Permission
  // denied", "cups:office: the queue is stopped"); empty while it is ready.
  const std::string& Fault() const { return fault_; }

  // A print server that has not answered in this long counts as not ready.
  static constexpr double kAnswerSeconds = 4.0;

 private:
  uint8_t PathStatus();
  uint8_t CupsStatus();
  uint16_t CupsWrite(const uint8_t* data, std::size_t count);
  uint16_t CupsDone();
  uint8_t NotReady(std::string why);
  uint16_t JobFailed(const std::string& what);
  void ClosePath();
  // The connection to the print server, made within kAnswerSeconds (and
  // given up at once when a fatal signal comes); null when it cannot be made.
  http_t* Connection();
  void DropConnection();
  // Starts the wait of one request to the print server.
  void StartWait();
  static int OnCupsTimeout(http_t* http, void* printer);
  std::string CupsReason(const std::string& what) const;

  PrinterSetting setting_;
  int fd_ = -1;
  // A terminal device's modes before it was put in raw mode, given back when it is let go.
  termios deviceModes_{};
  bool restoreModes_ = false;
  std::string destination_;  // the queue found ready
  int job_ = 0;
  bool jobFailed_ = false;
  http_t* http_ = nullptr;
  double waitEnds_ = 0;  // seconds on the steady clock
  bool timedOut_ = false;
  std::string fault_;
};

}  // namespace quire::host
