#pragma once
// What the host machine is made of, as the settings choose it (read once at
// the start, start/settings.h): how the picture sits and is coloured, the
// printer, the EMS pages, and the directories of drive C:, the state files,
// the data files and a typed "~/".
#include <cstdint>
#include <string>

#include "host/host_services.h"
#include "host/printer_channel.h"
#include "host/renderer.h"

namespace quire::host {

struct HostSettings {
  Alignment alignment = Alignment::Centre;
  ColoursSetting colours = ColoursSetting::Auto;
  PrinterSetting printer;
  uint16_t emsPages = kDefaultEmsPages;
  std::string swapDirectory = "/tmp";  // drive C:
  std::string stateDirectory;          // empty: no state files
  std::string dataDirectories;         // XDG_DATA_DIRS as it is, empty when unset
  std::string home;                    // HOME; empty: the password database's
};

}  // namespace quire::host
