/*
 * Fills the builder's tables to the last entry and then one past it, so both sides of the
 * capacities are pinned: the full image still validates, and the extra entry throws.
 */
#include "support/fixture_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "publication/image.h"
#include "publication/layout.h"

namespace quire::testing {
namespace {

namespace pl = quire::publication;

TEST(FixtureBuilder, FillsTablesUpToTheirCapacity) {
  FixtureBuilder b;
  b.NumberedLines(200);
  for (int k = 0; k < 140; ++k) b.Section(static_cast<uint16_t>(k + 1));
  for (int i = 0; i < 56; ++i) b.MenuEntry("entry");
  for (int i = 0; i < 10; ++i) b.InfoLine("info");
  for (int i = 0; i < 3; ++i) b.HeaderLine("head");
  std::vector<uint8_t> image = b.Compression(true).Build();
  EXPECT_EQ(pl::ValidateImage(image), std::nullopt);
  EXPECT_EQ(image[pl::offset::kPhraseCompression], 1);  // not overwritten by the tables
  EXPECT_EQ(image[pl::offset::kOutputRights], 0);
}

// One entry more would overwrite the field after the table, so it is refused.
TEST(FixtureBuilder, RefusesAnEntryBeyondATable) {
  FixtureBuilder b;
  for (int k = 0; k < 140; ++k) b.Section(1);
  EXPECT_THROW(b.Section(1), std::length_error);
  for (int i = 0; i < 56; ++i) b.MenuEntry("e");
  EXPECT_THROW(b.MenuEntry("e"), std::length_error);
  for (int i = 0; i < 10; ++i) b.InfoLine("i");
  EXPECT_THROW(b.InfoLine("i"), std::length_error);
  for (int i = 0; i < 3; ++i) b.HeaderLine("h");
  EXPECT_THROW(b.HeaderLine("h"), std::length_error);
  EXPECT_THROW(b.Title(std::string(31, 't')), std::invalid_argument);
  // The menu-screen count is a single byte, so 256 lines cannot be recorded; the refusal comes
  // from Build, not from the 256th call.
  for (int i = 0; i < 256; ++i) b.MenuScreenLine("m");
  EXPECT_THROW(b.Build(), std::length_error);
}

}  // namespace
}  // namespace quire::testing
