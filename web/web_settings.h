// The settings of the web front, read once at start into the bridge's own
// options.
#pragma once

#include <string_view>

#include "settings/setting_table.h"
#include "web/bridge.h"

namespace kb::web {

// The options that KNUCKLEBOONDOCK_WEB_ADDRESS, _PORT, _GAMES, _DIRECTORY,
// _HOSTS, _PROXIES, _GAMES_PER_ADDRESS, _WAITING_PER_ADDRESS and _QUEUE set, each its default from
// the settings table when it is unset or empty: where to listen, the limits,
// the names and proxies, and the games' directory (absolute) in `launch`.
// A bad value throws kb::SettingError naming the setting.
BridgeOptions webOptions(const SettingLookup& lookup);

// What --help prints: the command line and every setting with its default.
std::string_view webHelpText();

}  // namespace kb::web
