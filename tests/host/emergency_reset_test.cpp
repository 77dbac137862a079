// What the signal handler writes to give the terminal back when the reader
// cannot: made in advance from the terminal's description, for its size.
#include <curses.h>
#include <gtest/gtest.h>

#include <string>

#include "curses_fixture.h"
#include "host/terminal.h"

namespace quire::host {
namespace {

TEST(EmergencyReset, GivesTheWholeScreenToScrollBeforeLeavingTheAlternateScreen) {
  testing::CursesOnPipe curses("xterm-256color", 25, 80);
  ASSERT_TRUE(curses.Ok());
  struct Size {
    int rows, columns;
    const char* region;
  };
  for (Size size : {Size{25, 80, "\x1b[1;25r"}, Size{40, 100, "\x1b[1;40r"}}) {
    resize_term(size.rows, size.columns);
    PrepareEmergencyReset();  // as the resize does
    // xterm's sgr0, cnorm, rmkx, then the region, and rmcup last: the region
    // belongs to the screen the reader drew on.
    EXPECT_EQ(EmergencyResetText(), std::string("\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[?1l\x1b>") +
                                        size.region + "\x1b[?1049l\x1b[23;0;0t")
        << size.rows << " rows";
  }
}

}  // namespace
}  // namespace quire::host
