#pragma once
// Every setting the terminal reader takes from its environment, read in one
// place at the start: the QUIRE_* variables and the directories the host
// parts use. Unset or empty, each leaves the reader as it is by default; a
// value a setting does not know is refused with one line naming the setting
// and its values, before the terminal is touched.
#include <functional>
#include <optional>
#include <string>

#include "host/host_settings.h"
#include "host/video_choice.h"
#include "pc/machine.h"

namespace quire::start {

struct Settings {
  std::optional<std::string> publication;                     // QUIRE_PUBLICATION
  host::AdapterSetting adapter = host::AdapterSetting::Auto;  // QUIRE_ADAPTER
  pc::Options options;                                        // QUIRE_REMEMBER, QUIRE_EXPORT
  // QUIRE_ALIGN, QUIRE_COLOURS, QUIRE_EMS_PAGES, QUIRE_PRINTER, QUIRE_SWAP_DIR
  // (else TMPDIR), the state and data directories (XDG_STATE_HOME, HOME,
  // XDG_DATA_DIRS) and the home of typed names: what the host machine is made of.
  host::HostSettings host;
  // The one line that refuses a value; empty when every value was one its
  // setting knows. The values after a refused one are their defaults.
  std::string refusal;
};

// `getenv` gives a variable's value, or null when it is not set.
Settings ReadSettings(const std::function<const char*(const char*)>& getenv);

}  // namespace quire::start
