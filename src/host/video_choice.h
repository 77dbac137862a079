#pragma once
// Which PC display stands in for the terminal: the adapter, its display, the
// BIOS mode and the text rows, from QUIRE_ADAPTER, the terminal's colours and
// its height.
#include <optional>
#include <string>

#include "host/renderer.h"
#include "pc/video_bios.h"

namespace quire::host {

enum class AdapterSetting { Auto, Mda, Cga, Ega, Vga, VgaMono };

// QUIRE_ADAPTER's value (null or empty: Auto); nothing for a value it does not know.
std::optional<AdapterSetting> ParseAdapterSetting(const char* value);
// The one-line message for a value ParseAdapterSetting refused.
std::string BadAdapterMessage(const char* value);

// QUIRE_ALIGN's value (null or empty: centred); nothing for a value it does not know.
std::optional<Alignment> ParseAlignSetting(const char* value);
std::string BadAlignMessage(const char* value);

// QUIRE_COLOURS's value (null or empty: Auto); nothing for a value it does not know.
std::optional<ColoursSetting> ParseColoursSetting(const char* value);
std::string BadColoursMessage(const char* value);

// The text rows an adapter shows on a terminal `height` rows high: 50 or 43
// with the 8 x 8 font where the adapter has it, else 25.
uint8_t RowsForHeight(pc::Adapter adapter, int height);

// A colour terminal is a VGA with a colour display in mode 3; a terminal
// without colours a monochrome adapter in mode 7; the setting overrides both.
pc::VideoConfig ChooseVideoConfig(AdapterSetting setting, bool colourTerminal, int height);

}  // namespace quire::host
