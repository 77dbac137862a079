#pragma once
// The one-line prompt with an input field on the status row, used by the find
// command and by the output commands.
#include "base/fixed_string.h"

namespace quire {
struct Reader;
}

namespace quire::viewer {

// Shows `prompt` (after one blank) with a 37-character field holding `initial`;
// the edited text goes to `result`, the ending key to LastPromptKey (27: cancelled).
void PromptLine(Reader& r, String255& result, const String255& prompt, const String255& initial);

}  // namespace quire::viewer
