#include <gtest/gtest.h>

#include "pc/simulated_machine.h"
#include "support/screen_assertions.h"

namespace quire::pc {
namespace {

TEST(Console, WritesAtCursorInConsoleAttrAndWraps) {
  SimulatedMachine m;
  m.Con().SetAttr(0x1E);
  m.Con().GotoXY(79, 3);
  m.Con().Write("abc");
  EXPECT_EQ(m.CharAt(79, 3), 'a');
  EXPECT_EQ(m.CharAt(80, 3), 'b');
  EXPECT_EQ(m.CharAt(1, 4), 'c');
  EXPECT_EQ(m.AttrAt(1, 4), 0x1E);
  EXPECT_EQ(m.Con().WhereX(), 2);
  EXPECT_EQ(m.Con().WhereY(), 4);
}

}  // namespace
}  // namespace quire::pc
