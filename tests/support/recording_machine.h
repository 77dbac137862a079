#pragma once
// The smallest host there is: a PC whose only part is a terminal, with keys
// from a list (then "q", which ends the reader) and every frame handed to
// whoever records it. It has no disk, printer, programs or environment: the
// PC's null ports stand in for them. The render bench draws its frames on a
// terminal; tests look at what a reader does on so bare a machine.
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#include "pc/machine.h"
#include "pc/ports.h"

namespace quire::testing {

class RecordingMachine {
 public:
  // `show` gets the PC at every idle point, its screen to be shown.
  using Show = std::function<void(pc::Machine&)>;

  RecordingMachine(std::deque<uint16_t> keys, Show show, const pc::VideoConfig& video = {})
      : terminal_(std::move(keys), std::move(show)), pc_(video, {&terminal_}) {}

  pc::Machine& Pc() { return pc_; }
  operator pc::Machine&() { return pc_; }

 private:
  class KeyList : public pc::Terminal {
   public:
    KeyList(std::deque<uint16_t> keys, Show show)
        : keys_(std::move(keys)), show_(std::move(show)) {}
    void Present(pc::Machine& pc) override { show_(pc); }
    void PumpKeys(pc::Machine& pc, bool /*block*/) override {
      if (keys_.empty()) keys_.push_back(pc::Keystroke(0x10, 'q'));
      pc.PushKeystroke(keys_.front());
      keys_.pop_front();
    }

   private:
    std::deque<uint16_t> keys_;
    Show show_;
  };

  KeyList terminal_;
  pc::Machine pc_;
};

}  // namespace quire::testing
