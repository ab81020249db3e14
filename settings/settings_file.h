// The SysOp's settings file: lines of NAME=value as systemd's
// EnvironmentFile= reads them, so that the door's games and the web front's
// see the same values the service manager would hand a service.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/setting_table.h"

namespace kb {

// The assignments of a settings file, in the order written, read by the
// rules of systemd.exec(5) for EnvironmentFile=: blank lines and lines that
// start with # or ; are comments, as is a line without "="; blanks around
// the name and the value go; a value in single quotes is taken as written,
// one in double quotes keeps a backslash only before anything but " \ ` $
// and a line's end; an unquoted backslash keeps the character after it, and
// before a line's end continues the line. Nothing is expanded or run.
std::vector<std::pair<std::string, std::string>> assignmentsOf(std::string_view text);

// `environment` with the files KNUCKLEBOONDOCK_SETTINGS_FILE names behind
// it: a setting set and not empty in the environment wins, then the first
// file that gives it a value that is not empty. Only KNUCKLEBOONDOCK_* names
// are taken from a file. A named file that does not exist is passed over;
// one that cannot be read throws SettingError.
SettingLookup withSettingsFiles(SettingLookup environment);

}  // namespace kb
