/*
 * Turns the page's "name=value" lines into the reader's video settings, options and command line,
 * and carries state files and the date between the reader and the page. ReadWebSettings gathers
 * adapter and rows while it reads and joins them after the last line, because the rows allowed
 * depend on the adapter whichever comes first. Choose checks a value against its table, and the
 * first value it refuses ends the reading without settings.
 */
#include "web/web_environment.h"

#include <array>

namespace quire::web {

namespace {

template <typename T>
struct Choice {
  // Must be in small letters: Choose lowers the value it is given, not this name.
  std::string_view name;
  T value;
};

std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// `value` among `choices`, case aside; or the refusal.
template <typename T, std::size_t N>
std::optional<T> Choose(std::string_view setting, std::string_view value,
                        const std::array<Choice<T>, N>& choices, std::string& refusal) {
  for (const Choice<T>& choice : choices)
    if (Lower(value) == choice.name) return choice.value;
  refusal = "quire: the page's setting " + std::string(setting) + "=" + std::string(value) +
            " is not one of ";
  // The table's order is the order in the message: rows=30 ends in "rows=30 is not one of 25, 43,
  // 50".
  for (std::size_t i = 0; i < N; ++i) refusal += (i ? ", " : "") + std::string(choices[i].name);
  return std::nullopt;
}

struct Display {
  pc::Adapter adapter;
  bool colour;
};
// The first entry is also the display used when the page names no adapter.
constexpr std::array<Choice<Display>, 5> kAdapters = {{
    {"vga", {pc::Adapter::Vga, true}},
    {"ega", {pc::Adapter::Ega, true}},
    {"cga", {pc::Adapter::Cga, true}},
    {"mda", {pc::Adapter::Mda, false}},
    {"vga-mono", {pc::Adapter::Vga, false}},
}};
constexpr std::array<Choice<uint8_t>, 3> kRows = {{{"25", 25}, {"43", 43}, {"50", 50}}};
constexpr std::array<Choice<bool>, 2> kRemember = {{{"0", false}, {"1", true}}};
constexpr std::array<Choice<pc::TextForm>, 2> kExport = {{
    {"cp437", pc::TextForm::Cp437},
    {"utf8", pc::TextForm::Utf8},
}};

// The rows asked for, as far as the adapter has them: 50 on the VGA only,
// 43 on the EGA and VGA (with the 8 x 8 font), 25 everywhere.
uint8_t RowsOn(pc::Adapter adapter, uint8_t rows) {
  // A count too high for the adapter falls to the next one it has: 50 gives 43 on the EGA and 25
  // on the CGA.
  bool vgaClass = adapter == pc::Adapter::Vga || adapter == pc::Adapter::Mcga;
  if (rows >= 50 && vgaClass) return 50;
  if (rows >= 43 && (vgaClass || adapter == pc::Adapter::Ega)) return 43;
  return 25;
}

}  // namespace

std::optional<WebSettings> ReadWebSettings(std::string_view parameters, std::string& refusal) {
  Display display = kAdapters[0].value;
  uint8_t rows = 25;
  WebSettings settings;
  while (!parameters.empty()) {
    std::size_t end = parameters.find('\n');
    std::string_view line = parameters.substr(0, end);
    // The last line may lack its line end; `end` is then npos, and end + 1 would wrap to 0 and
    // keep the loop on the same line for ever.
    parameters.remove_prefix(end == std::string_view::npos ? parameters.size() : end + 1);
    std::size_t equals = line.find('=');
    std::string name = Lower(line.substr(0, equals));
    // A line without "=" is all name with an empty value. No table has an empty name, so a bare
    // "rows" is refused.
    std::string_view value = equals == std::string_view::npos ? "" : line.substr(equals + 1);
    if (name == "scheme") {
      // The reader checks its own parameter and says which schemes there are.
      settings.params = {std::string(value)};
      continue;
    }
    // Stays true for a name that no branch takes, which is how foreign parameters are passed over.
    bool known = true;
    if (name == "adapter") {
      auto chosen = Choose("adapter", value, kAdapters, refusal);
      known = chosen.has_value();
      if (known) display = *chosen;
    } else if (name == "rows") {
      auto chosen = Choose("rows", value, kRows, refusal);
      known = chosen.has_value();
      if (known) rows = *chosen;
    } else if (name == "remember") {
      auto chosen = Choose("remember", value, kRemember, refusal);
      known = chosen.has_value();
      if (known) settings.options.rememberPlace = *chosen;
    } else if (name == "export") {
      auto chosen = Choose("export", value, kExport, refusal);
      known = chosen.has_value();
      if (known) settings.options.exportForm = *chosen;
    }
    // Choose has already filled `refusal`; what earlier lines set is dropped with `settings`.
    if (!known) return std::nullopt;
  }
  settings.video.adapter = display.adapter;
  settings.video.colourDisplay = display.colour;
  // BIOS text modes: 3 is 80 columns in colour, 7 is monochrome.
  settings.video.mode = display.colour ? 3 : 7;
  settings.video.rows = RowsOn(display.adapter, rows);
  return settings;
}

std::optional<std::string> WebEnvironment::ReadStateFile(const std::string& name) {
  // The prefix keeps the reader's items apart from others in the same local storage; reading and
  // writing must use the same one.
  return page_.LoadItem("quire/" + name);
}

bool WebEnvironment::WriteStateFile(const std::string& name, const std::string& contents) {
  return page_.StoreItem("quire/" + name, contents);
}

pc::Date WebEnvironment::Today() const {
  Page::Date today = page_.Today();
  return {today.year, today.month, today.day};
}

}  // namespace quire::web
