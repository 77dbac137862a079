#pragma once
// The web machine's environment: the settings from the page's URL parameters
// (the page's counterpart of the QUIRE_* variables), the reader's state files
// in the browser's local storage, today's date from the browser.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/ports.h"
#include "web/page.h"

namespace quire::web {

struct WebSettings {
  pc::VideoConfig video;
  pc::Options options;
  std::vector<std::string> params;  // the command line: the colour scheme, if given
};

// The settings from the page's URL parameters, one "name=value" a line,
// decoded: scheme (0-18, passed to the reader as its parameter), rows (25,
// 43, 50; as many as the adapter has), adapter (vga, ega, cga, mda,
// vga-mono), remember (0, 1), export (cp437, utf8). Other names are not the
// reader's and are passed over. A value it does not know gives nothing and
// the one line that says why in `refusal`.
std::optional<WebSettings> ReadWebSettings(std::string_view parameters, std::string& refusal);

class WebEnvironment : public pc::Environment {
 public:
  explicit WebEnvironment(Page& page) : page_(page) {}

  uint64_t Milliseconds() override { return static_cast<uint64_t>(page_.Now()); }
  // A state file is the local storage item "quire/" + its name.
  std::optional<std::string> ReadStateFile(const std::string& name) override;
  bool WriteStateFile(const std::string& name, const std::string& contents) override;
  pc::Date Today() const override;

 private:
  Page& page_;
};

}  // namespace quire::web
