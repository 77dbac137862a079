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

}  // namespace

int main(int argc, char** argv) {
  bool small = argc == 3 && std::strcmp(argv[1], "small") == 0;
  if (argc != 3 || (!small && std::strcmp(argv[1], "menu") != 0)) {
    std::fprintf(stderr, "usage: quire-e2e-fixture small|menu FILE\n");
    return 2;
  }
  auto image = (small ? Small() : Menu()).Build();
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  return out ? 0 : 1;
}
