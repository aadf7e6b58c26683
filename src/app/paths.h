#pragma once
#include <string>

namespace ts {
// $XDG_DATA_HOME/tightspot, else ~/.local/share/tightspot (or the --data-dir given).
std::string resolveDataDir(const std::string& given);
// $XDG_CONFIG_HOME/tightspot/settings.json, else ~/.config/tightspot/settings.json.
std::string resolveSettingsPath();
// The bundled assets folder (TIGHTSPOT_ASSETS, an installed share folder, or the source tree).
std::string assetsDir();
}  // namespace ts
