/*
 * Shows the prompt and its input field on the bottom row through EditLine, then hides the cursor
 * and restores text colour and status line.
 */
#include "viewer/prompt_line.h"

#include "core/reader.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "viewer/colour_schemes.h"
#include "viewer/status_line.h"

namespace quire::viewer {

namespace {
constexpr uint8_t kFieldWidth = 37;
}

void PromptLine(Reader& r, String255& result, const String255& prompt, const String255& initial) {
  r.m().Con().SetAttr(r.colours.promptAttr);
  String255 shown(" ");
  shown.Append(prompt);
  // Editing a copy lets a caller pass one string as both `initial` and `result`.
  String255 text = initial;
  screen::EditLine(r, 1, r.core.screenRows, kFieldWidth, shown, text, r.core.lastPromptKey);
  screen::HideCursor(r);
  screen::PlaceCursor(r, 1, 1);
  result = text;
  UseTextColour(r);
  DrawStatusLine(r);
}

}  // namespace quire::viewer
