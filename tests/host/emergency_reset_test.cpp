// What the signal handler writes to give the terminal back when the reader
// cannot: made in advance from the terminal's description, for its size.
#include <gtest/gtest.h>

#include <string>

#include "host/terminal.h"
#include "terminfo_fixture.h"

namespace quire::host {
namespace {

TEST(EmergencyReset, GivesTheWholeScreenToScrollBeforeLeavingTheAlternateScreen) {
  testing::DescriptionOnFile description("xterm-256color");
  ASSERT_TRUE(description.Ok());
  struct Case {
    int rows;
    const char* region;
  };
  for (Case size : {Case{25, "\x1b[1;25r"}, Case{40, "\x1b[1;40r"}}) {
    PrepareEmergencyReset(size.rows);  // as the resize does
    // xterm's sgr0, cnorm, rmkx, then the region, and rmcup last: the region
    // belongs to the screen the reader drew on.
    EXPECT_EQ(EmergencyResetText(), std::string("\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[?1l\x1b>") +
                                        size.region + "\x1b[?1049l\x1b[23;0;0t")
        << size.rows << " rows";
  }
}

}  // namespace
}  // namespace quire::host
