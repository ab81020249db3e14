// A stand-in for the game that reports the settings it would read, through
// the same reader, to settings.seen in its working directory: each name on
// its command line, or else in settings.names there, or else every setting,
// then "=" and the value or "(unset)", each entry ended by a NUL. The settings-file tests
// start it where a door script or the web front would start the game.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "settings/setting_table.h"
#include "settings/settings_file.h"

int main(int argc, char** argv) {
  std::vector<std::string> names(argv + 1, argv + argc);
  if (names.empty()) {
    std::ifstream listed("settings.names");
    for (std::string name; std::getline(listed, name);) names.push_back(name);
  }
  if (names.empty()) {
    for (const kb::SettingDescription& setting : kb::settingTable()) names.emplace_back(setting.name);
  }
  const kb::SettingLookup lookup = kb::withSettingsFiles([](const char* name) { return std::getenv(name); });
  std::ofstream seen("settings.seen.part", std::ios::binary);
  for (const std::string& name : names) {
    const char* value = lookup(name.c_str());
    seen << name << '=' << (value != nullptr ? value : "(unset)") << '\0';
  }
  seen.close();
  // Whole or not at all, for a test that waits for it.
  return std::rename("settings.seen.part", "settings.seen") == 0 ? 0 : 1;
}
