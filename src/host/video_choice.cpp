/*
 * Turns the text of three settings into values and picks the PC display that stands in for the
 * terminal. Each parser gives a default for a null or empty value, the matching setting in upper
 * or lower case, or nothing; the message function after it is for that last case.
 * ChooseVideoConfig joins the adapter setting, the terminal's colours and its height into one
 * configuration, with the rows worked out last because they depend on the adapter.
 */
#include "host/video_choice.h"

#include <strings.h>

#include <array>

namespace quire::host {

namespace {

struct SettingRow {
  const char* name;
  AdapterSetting setting;
};
// Auto has no row, so the word "auto" is refused: Auto comes from a null or empty value alone.
constexpr std::array<SettingRow, 5> kSettings = {{
    {"mda", AdapterSetting::Mda},
    {"cga", AdapterSetting::Cga},
    {"ega", AdapterSetting::Ega},
    {"vga", AdapterSetting::Vga},
    {"vga-mono", AdapterSetting::VgaMono},
}};

pc::VideoConfig Display(pc::Adapter adapter, bool colour) {
  pc::VideoConfig config;
  config.adapter = adapter;
  config.colourDisplay = colour;
  // The mode follows the display, not the adapter: a VGA with a monochrome display gets 7, as an
  // MDA does.
  config.mode = colour ? 3 : 7;
  return config;
}

}  // namespace

std::optional<AdapterSetting> ParseAdapterSetting(const char* value) {
  if (value == nullptr || *value == '\0') return AdapterSetting::Auto;
  for (const SettingRow& row : kSettings)
    if (strcasecmp(value, row.name) == 0) return row.setting;
  return std::nullopt;
}

std::string BadAdapterMessage(const char* value) {
  return std::string("quire: QUIRE_ADAPTER \"") + (value ? value : "") +
         "\" is not one of mda, cga, ega, vga, vga-mono";
}

std::optional<Alignment> ParseAlignSetting(const char* value) {
  if (value == nullptr || *value == '\0') return Alignment::Centre;
  if (strcasecmp(value, "centre") == 0 || strcasecmp(value, "center") == 0)
    return Alignment::Centre;
  if (strcasecmp(value, "top-left") == 0) return Alignment::TopLeft;
  return std::nullopt;
}

std::string BadAlignMessage(const char* value) {
  return std::string("quire: QUIRE_ALIGN \"") + (value ? value : "") +
         "\" is not one of centre, top-left";
}

std::optional<ColoursSetting> ParseColoursSetting(const char* value) {
  if (value == nullptr || *value == '\0') return ColoursSetting::Auto;
  if (strcasecmp(value, "terminal") == 0) return ColoursSetting::Terminal;
  if (strcasecmp(value, "cga") == 0) return ColoursSetting::Cga;
  return std::nullopt;
}

std::string BadColoursMessage(const char* value) {
  return std::string("quire: QUIRE_COLOURS \"") + (value ? value : "") +
         "\" is not one of terminal, cga";
}

uint8_t RowsForHeight(pc::Adapter adapter, int height) {
  bool vgaClass = adapter == pc::Adapter::Vga || adapter == pc::Adapter::Mcga;
  if (vgaClass && height >= 50) return 50;
  if ((vgaClass || adapter == pc::Adapter::Ega) && height >= 43) return 43;
  return 25;
}

pc::VideoConfig ChooseVideoConfig(AdapterSetting setting, bool colourTerminal, int height) {
  pc::VideoConfig config;
  switch (setting) {
    case AdapterSetting::Auto:
      // This is the one case that looks at colourTerminal.
      config = colourTerminal ? Display(pc::Adapter::Vga, true) : Display(pc::Adapter::Mda, false);
      break;
    case AdapterSetting::Mda:
      config = Display(pc::Adapter::Mda, false);
      break;
    case AdapterSetting::Cga:
      config = Display(pc::Adapter::Cga, true);
      break;
    case AdapterSetting::Ega:
      config = Display(pc::Adapter::Ega, true);
      break;
    case AdapterSetting::Vga:
      config = Display(pc::Adapter::Vga, true);
      break;
    case AdapterSetting::VgaMono:
      config = Display(pc::Adapter::Vga, false);
      break;
  }
  config.rows = RowsForHeight(config.adapter, height);
  return config;
}

}  // namespace quire::host
