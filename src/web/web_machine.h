#pragma once
// The emulated PC in a web page: the PC on the page's ports. The terminal is
// the canvas, the keys and the waits; the disk the page's files and the
// downloads; the printer the print dialog; the environment the URL's
// settings, the local storage and the date. A web page runs no program of the
// host: with no programs port a program line finds its program "not found",
// as on a PC where it is missing.
#include "pc/machine.h"
#include "web/page.h"
#include "web/web_disk.h"
#include "web/web_environment.h"
#include "web/web_printer.h"
#include "web/web_terminal.h"

namespace quire::web {

class WebMachine {
 public:
  WebMachine(Page& page, const WebSettings& settings);

  pc::Machine& Pc() { return pc_; }
  operator pc::Machine&() { return pc_; }
  WebTerminal& Terminal() { return terminal_; }
  WebDisk& Disk() { return disk_; }

 private:
  // The ports first: the PC made on them goes before them.
  WebTerminal terminal_;
  WebDisk disk_;
  WebPrinter printer_;
  WebEnvironment environment_;
  pc::Machine pc_;
};

}  // namespace quire::web
