// What the signal handler writes to give the terminal back when the reader
// cannot: made in advance from the terminal's description, for its size, and
// the same as every other way out writes.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal.h"
#include "terminfo_fixture.h"

namespace quire::host {
namespace {

TEST(EmergencyReset, ResetsEveryModeTheDrawingDependsOnAndLeavesTheAlternateScreen) {
  testing::DescriptionOnFile description("xterm-256color");
  ASSERT_TRUE(description.Ok());
  struct Case {
    int rows;
    bool xterm;
    const char* region;
  };
  for (Case c : {Case{25, false, "\x1b[1;25r"}, Case{40, false, "\x1b[1;40r"},
                 Case{25, true, "\x1b[1;25r"}}) {
    UseXtermModes(c.xterm);
    PrepareEmergencyReset(TerminalDescription::Current(), c.rows);  // as the resize does
    // xterm's sgr0 and Se (the terminal's own cursor style); no insert mode,
    // autowrap, origin mode off, the ASCII set shifted in; the whole screen to
    // scroll and cleared; cnorm, then rmcup (the region and the clearing
    // belong to the screen the reader drew on), keypad and cursor keys off;
    // xterm's own settings restored where the reader set them.
    EXPECT_EQ(EmergencyResetText(),
              std::string("\x1b(B\x1b[m\x1b[2 q\x1b[4l\x1b[?7h\x1b(B\x1b[?6l\x0f") + c.region +
                  "\x1b[H\x1b[2J\x1b[?12l\x1b[?25h\x1b[?1049l\x1b[23;0;0t\r\x1b[?1l\x1b>" +
                  (c.xterm ? "\x1b[?1036;1007r" : ""))
        << c.rows << " rows, xterm " << c.xterm;
  }
  UseXtermModes(false);
}

// xterm tells itself by the version it puts in its programs' environment;
// the TERM of screen or tmux inside it says that their terminal is another.
TEST(EmergencyReset, AnXtermIsToldByItsVersionAndItsOwnTerm) {
  struct Case {
    const char* term;
    const char* version;
    bool xterm;
  };
  const Case cases[] = {
      {"xterm", "XTerm(379)", true},
      {"xterm-256color", "XTerm(379)", true},
      {"screen-256color", "XTerm(379)", false},
      {"tmux-256color", "XTerm(379)", false},
      {"xterm-256color", nullptr, false},
      {"xterm-256color", "", false},
      {nullptr, "XTerm(379)", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsXterm(c.term, c.version), c.xterm)
        << (c.term ? c.term : "(no TERM)") << " with " << (c.version ? c.version : "(none)");
}

}  // namespace
}  // namespace quire::host
