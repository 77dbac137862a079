// Writes the publications the end-to-end tests read: quire-e2e-fixture NAME FILE.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "support/fixture_builder.h"

namespace {

using quire::testing::FixtureBuilder;

// Scheme 0, a scheme 1 of its own (for Alt-C), no section menu, 120 lines: numbered lines, a bold
// and an underlined word, and lines wider than the screen for the horizontal shift.
FixtureBuilder Small() {
  FixtureBuilder b;
  b.Title("Sample Book").DefaultScheme(0).CustomColours(0x4F, 0x1F, 0x1E, 0x1A, 0x1B);
  b.Line("Chapter One");
  b.Line(
      "Plain text with a \x06"
      "bold\x05 word and an \x03underlined\x04 one.");
  b.Line(std::string(70, '.') + "0123456789ABCDEFGHIJ-the-far-right-end");
  for (int i = 4; i <= 120; ++i) b.Line("Line " + std::to_string(i) + " of the sample book.");
  return b;
}

// One section with a menu entry (so the title row names F1 when HELP.DOC is found), 30 lines.
FixtureBuilder Menu() {
  FixtureBuilder b;
  b.Title("Menu Book").Section(1).MenuEntry("The only section").NumberedLines(30);
  return b;
}

// Output allowed, no section menu, 1,200 lines of about 240 characters (the
// tabs widen them): sending or printing it is long enough to be stopped in the middle.
FixtureBuilder Big() {
  FixtureBuilder b;
  b.Title("Big Book").OutputRights(2);
  for (int i = 1; i <= 1200; ++i)
    b.Line("Line " + std::to_string(i) + " of the big book" + std::string(26, '\t') + ".");
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = argc == 3 ? argv[1] : "";
  FixtureBuilder (*make)() = std::strcmp(name, "small") == 0  ? Small
                             : std::strcmp(name, "menu") == 0 ? Menu
                             : std::strcmp(name, "big") == 0  ? Big
                                                              : nullptr;
  if (make == nullptr) {
    std::fprintf(stderr, "usage: quire-e2e-fixture small|menu|big FILE\n");
    return 2;
  }
  auto image = make().Build();
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  return out ? 0 : 1;
}
