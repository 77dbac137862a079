// quire-web-grid: the simulated machine's side of the browser tests. Runs the
// reader on a SimulatedMachine set up as the web machine sets itself up from
// the page's settings, with the same keystrokes the page handed the reader,
// each arriving once the reader waits for it, as a key typed after the
// screen has settled. Prints, as JSON, the cells of the displayed page, the
// files the reader wrote and its printout as the page shows it.
//
//   quire-web-grid IMAGE HELP_FILE KEYSTROKES [SETTING=VALUE ...]
//
// KEYSTROKES: decimal INT 16h keystrokes separated by commas, -2 for Ctrl-Break.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "base/program_end.h"
#include "pc/simulated_machine.h"
#include "web/web_environment.h"
#include "web/web_printer.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string JsonBytes(const std::string& bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out += (i ? "," : "") + std::to_string(static_cast<uint8_t>(bytes[i]));
  return out + "]";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: quire-web-grid IMAGE HELP_FILE KEYSTROKES [SETTING=VALUE ...]\n");
    return 2;
  }
  std::string image = ReadFile(argv[1]);
  std::string settingsText;
  for (int i = 4; i < argc; ++i) settingsText += std::string(argv[i]) + "\n";
  std::string refusal;
  auto settings = quire::web::ReadWebSettings(settingsText, refusal);
  if (!settings) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 2;
  }
  quire::pc::SimulatedMachine m(settings->video);
  m.Pc().Opts() = settings->options;
  m.Pc().SetParams(settings->params);
  m.Pc().Ems().Configure(2048);
  m.AddFile("C:\\HELP.DOC", ReadFile(argv[2]));
  std::stringstream keys(argv[3]);
  for (std::string key; std::getline(keys, key, ',');) {
    if (key.empty()) continue;
    int value = std::stoi(key);
    m.Script({static_cast<uint16_t>(value < 0 ? 0 : value), value == -2, 1});
  }
  bool ended = false;
  int code = -1;
  try {
    code =
        quire::app::RunProgram(m, {reinterpret_cast<const uint8_t*>(image.data()), image.size()});
    ended = true;
  } catch (const quire::pc::SimulatedMachine::OutOfKeys&) {
  }
  const uint8_t* page = m.Pc().DisplayedPage();
  int rows = m.Pc().Video().State().rows;
  std::string cells(reinterpret_cast<const char*>(page), static_cast<std::size_t>(rows) * 160);
  std::printf("{\"rows\": %d, \"ended\": %s, \"code\": %d, \"cells\": %s, \"files\": {", rows,
              ended ? "true" : "false", code, JsonBytes(cells).c_str());
  const char* names[] = {"C:\\OUT.TXT", "C:\\SECTION.TXT", "C:\\BLOCK.TXT"};
  bool first = true;
  for (const char* name : names) {
    if (auto contents = m.File(name)) {
      std::printf("%s%s: %s", first ? "" : ", ", JsonString(name).c_str(),
                  JsonBytes(*contents).c_str());
      first = false;
    }
  }
  std::vector<uint8_t> printed(m.Printed().begin(), m.Printed().end());
  std::printf("}, \"printout\": %s}\n",
              JsonString(printed.empty() ? "" : quire::web::PrintoutHtml(printed)).c_str());
  return 0;
}
