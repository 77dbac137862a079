#include "web/web_machine.h"

namespace quire::web {

WebMachine::WebMachine(Page& page, const WebSettings& settings)
    : pc::Machine(settings.video),
      terminal_(page, settings.video),
      disk_(page),
      printer_(page),
      environment_(page) {
  Opts() = settings.options;
  SetParams(settings.params);
  // The EMS page store that a program run would swap the reader into; its
  // pages are taken only when used.
  Ems().Configure(2048);
}

void WebMachine::Present() {
  terminal_.Present(*this);
  // Files closed since the last idle point and not deleted again are done.
  disk_.DeliverDownloads();
}

void WebMachine::PumpKeys(bool block) {
  for (const PageKey& key : terminal_.TakeKeys(block)) {
    if (key.ctrlBreak) {
      PushBreak();
    } else {
      PushKeystroke(key.keystroke);
    }
  }
}

}  // namespace quire::web
