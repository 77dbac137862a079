#pragma once
// What the web reader asks of the page it runs in. In the browser these are
// the page script's functions (page_bridge.cpp); tests give a recording page.
// Grouped by the part of the machine that uses them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "web/frame_painter.h"

namespace quire::web {

// A key of the page's keyboard as the PC's keyboard gives it.
struct PageKey {
  uint16_t keystroke = 0;  // INT 16h: scan code high, character low
  bool ctrlBreak = false;
};

class Page {
 public:
  virtual ~Page() = default;

  // --- The screen and the keyboard ------------------------------------------
  // The picture is `width` x `height` pixels of `rows` rows of cells.
  virtual void SetPicture(int width, int height, int rows) = 0;
  // Pixel lines [firstLine, endLine) of the picture, RGBA, `width` pixels a line.
  virtual void Paint(const uint8_t* rgba, int width, int firstLine, int endLine) = 0;
  // The text of one row (0-based) as UTF-8, for the document's text layer.
  virtual void ShowRowText(int row, const std::string& text) = 0;
  virtual void ShowCursor(const CursorPlace& cursor) = 0;
  // The next key that the page has, if any.
  virtual std::optional<PageKey> TakeKey() = 0;
  // Gives the browser its turn until the page has a key (at once when it has one).
  virtual void WaitForKey() = 0;
  // Gives the browser its turn for `milliseconds` (0: one turn, at once), keys or not.
  virtual void Pause(int milliseconds) = 0;
  virtual double Now() = 0;  // milliseconds since the page started
  virtual void Beep() = 0;

  // --- Files ---------------------------------------------------------------
  // A file the reader wrote, handed to the browser as a download.
  virtual void Download(const std::string& name, const std::vector<uint8_t>& bytes) = 0;

  // --- The printer -----------------------------------------------------------
  // A printout as pages of HTML, for the browser's print dialog.
  virtual void Print(const std::string& html) = 0;

  // --- The environment -------------------------------------------------------
  // The browser's local storage for this page.
  virtual std::optional<std::string> LoadItem(const std::string& key) = 0;
  virtual bool StoreItem(const std::string& key, const std::string& value) = 0;
  struct Date {
    uint16_t year = 2026;
    uint8_t month = 1, day = 1;
  };
  virtual Date Today() = 0;
};

}  // namespace quire::web
