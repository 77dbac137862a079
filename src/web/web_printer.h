#pragma once
// The web machine's printer: always ready, it takes the bytes of a printout
// and, when the printout is done, hands it to the browser's print dialog as
// pages of text. The reader's printer commands (Hewlett Packard or Epson) are
// read for what they mean: bold, italic and underlined runs, form feeds as
// page ends; the characters are the PC's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/ports.h"
#include "web/page.h"

namespace quire::web {

// A printout's bytes as HTML: one <pre class="sheet"> per printed page.
std::string PrintoutHtml(const std::vector<uint8_t>& bytes);

class WebPrinter : public pc::Printer {
 public:
  explicit WebPrinter(Page& page) : page_(page) {}

  uint8_t Status() override { return kReady; }
  uint16_t Write(const uint8_t* data, std::size_t count) override {
    printout_.insert(printout_.end(), data, data + count);
    return 0;
  }
  uint16_t Done() override;

  // Not busy, selected, paper, no error: what PrinterReady asks for.
  static constexpr uint8_t kReady = 0x90;

 private:
  Page& page_;
  std::vector<uint8_t> printout_;
};

}  // namespace quire::web
