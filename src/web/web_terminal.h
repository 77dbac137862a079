#pragma once
// The web machine's terminal: video memory painted on the page at the idle
// points, the page's keys in the BIOS keyboard buffer, the waits handed to
// the browser so that the page stays alive while the reader waits.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/ports.h"
#include "web/frame_painter.h"
#include "web/page.h"

namespace quire::web {

class WebTerminal : public pc::Terminal {
 public:
  WebTerminal(Page& page, const pc::VideoConfig& video);

  // Paints the rows of the displayed page written since the last time, puts
  // their text in the document and shows the cursor.
  void Present(pc::Machine& machine) override;
  // The keys the page has. `block`: waits until there is one. A look without
  // waiting gives the browser a turn now and then, so that a key pressed
  // during a long command (Esc) reaches the reader.
  void PumpKeys(pc::Machine& machine, bool block) override;
  void Sleep(pc::Machine& machine, uint32_t milliseconds) override;
  void Bell() override { page_.Beep(); }

  // Text written through the console since the last idle point and the last
  // clear, as UTF-8: what the page shows once the reader has ended.
  void ConsoleText(const uint8_t* text, std::size_t length) override {
    endText_.append(reinterpret_cast<const char*>(text), length);
  }
  void ConsoleCleared() override { endText_.clear(); }
  std::string EndText() const;

  const FramePainter& Painter() const { return painter_; }

 private:
  // The page's picture follows the rows of the current mode.
  void FitPicture(pc::Machine& machine);

  Page& page_;
  pc::Adapter adapter_;
  bool colourDisplay_;
  FramePainter painter_;
  bool configured_ = false;
  CursorPlace cursor_;
  std::string endText_;
  double lastTurn_ = 0;
};

// One row of cells as the text the PC shows, in UTF-8: all 80 columns.
std::string RowText(const uint8_t* cells);

}  // namespace quire::web
