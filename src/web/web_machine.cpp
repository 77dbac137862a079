#include "web/web_machine.h"

namespace quire::web {

WebMachine::WebMachine(Page& page, const WebSettings& settings)
    : terminal_(page, settings.video),
      disk_(page),
      printer_(page),
      environment_(page),
      pc_(settings.video, {&terminal_, &disk_, &printer_, nullptr, &environment_}) {
  pc_.Opts() = settings.options;
  pc_.SetParams(settings.params);
  // The EMS page store that a program run would swap the reader into; its
  // pages are taken only when used.
  pc_.Ems().Configure(2048);
}

}  // namespace quire::web
