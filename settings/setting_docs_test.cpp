// The papers against the settings table, value for value: the README's
// table, both manual pages and the SysOp guide's two tables (with the door's
// defaults and the web unit's) say of each setting what the table says:
// its range, its choices and its default.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/setting_table.h"
#include "settings/settings_file.h"

namespace kb {
namespace {

std::string sourceText(const std::string& path) {
  std::ifstream file(std::string(KB_SOURCE_DIR) + "/" + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The cells of a Markdown table's row for `name`, in the part of `text`
// that starts at `heading`; empty when there is no such row.
std::vector<std::string> rowOf(const std::string& text, const std::string& heading, std::string_view name) {
  std::size_t at = text.find(heading);
  if (at == std::string::npos) return {};
  const std::size_t end = text.find("\n\n", at);
  const std::string start = "| `" + std::string(name) + "` |";
  at = text.find(start, at);
  if (at == std::string::npos || at > end) return {};
  const std::string line = text.substr(at, text.find('\n', at) - at);
  std::vector<std::string> cells;
  std::istringstream row(line.substr(1));
  for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
  return cells;
}

// What every paper must say of a setting's values: each choice, and the
// range as "LOW to HIGH".
::testing::AssertionResult namesTheValues(const SettingDescription& setting, const std::string& text, bool backticks) {
  for (const std::string_view choice : setting.choices) {
    const std::string written = backticks ? "`" + std::string(choice) + "`" : std::string(choice);
    if (text.find(written) == std::string::npos)
      return ::testing::AssertionFailure() << setting.name << " lacks " << written << " in: " << text;
  }
  if (setting.range) {
    const std::string range = std::to_string(setting.range->lowest) + " to " + std::to_string(setting.range->highest);
    if (text.find(range) == std::string::npos)
      return ::testing::AssertionFailure() << setting.name << " lacks \"" << range << "\" in: " << text;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult says(const std::string& text, const std::string& words) {
  if (text.find(words) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << words << "\" is not in: " << text;
}

bool readBy(const SettingDescription& setting, SettingOwner program) {
  return setting.owner == program || setting.owner == SettingOwner::both;
}

TEST(SettingDocs, TheReadmesTableSaysWhatTheSettingsTableSays) {
  const std::string readme = sourceText("README.md");
  for (const SettingDescription& setting : settingTable()) {
    SCOPED_TRACE(std::string(setting.name));
    const std::vector<std::string> row = rowOf(readme, "| setting | values | default |", setting.name);
    ASSERT_EQ(row.size(), 3u) << "no row in the README's table";
    EXPECT_TRUE(namesTheValues(setting, row[1], true));
    EXPECT_EQ(row[1].find("`knuckleboondock-web` only") != std::string::npos, setting.owner == SettingOwner::webFront)
        << row[1];
    if (!setting.defaultValue.empty()) {
      EXPECT_TRUE(says(row[2], "`" + std::string(setting.defaultValue) + "`"));
    }
  }
}

// The paragraph of a manual page's ENVIRONMENT section that describes `name`.
std::string manualParagraph(const std::string& page, std::string_view name) {
  const std::size_t section = page.find(".SH ENVIRONMENT");
  const std::size_t at = page.find("\n.B " + std::string(name) + "\n", section);
  if (section == std::string::npos || at == std::string::npos) return {};
  const std::size_t end = std::min(page.find("\n.TP", at + 1), page.find("\n.SH", at + 1));
  return page.substr(at, end - at);
}

TEST(SettingDocs, EachManualPageDescribesItsProgramsSettingsAsTheTableDoes) {
  const std::pair<const char*, SettingOwner> pages[] = {{"doc/knuckleboondock.6.in", SettingOwner::game},
                                                        {"doc/knuckleboondock-web.6.in", SettingOwner::webFront}};
  for (const auto& [path, program] : pages) {
    const std::string page = sourceText(path);
    for (const SettingDescription& setting : settingTable()) {
      if (!readBy(setting, program)) continue;
      SCOPED_TRACE(std::string(path) + ": " + std::string(setting.name));
      const std::string paragraph = manualParagraph(page, setting.name);
      if (paragraph.empty()) {
        ADD_FAILURE() << "not described";
        continue;
      }
      EXPECT_TRUE(namesTheValues(setting, paragraph, false));
      const std::size_t defaults = paragraph.find("Default: ");
      EXPECT_NE(defaults, std::string::npos) << paragraph;
      if (defaults != std::string::npos && !setting.defaultValue.empty()) {
        EXPECT_TRUE(says(paragraph.substr(defaults), std::string(setting.defaultValue)));
      }
    }
  }
}

// What a unit file sets with Environment=NAME=value, its placeholders filled
// in as the install fills them.
std::map<std::string, std::string> unitEnvironment(std::string text) {
  for (std::size_t at; (at = text.find("@KB_DIRECTORY@")) != std::string::npos;)
    text.replace(at, std::string_view("@KB_DIRECTORY@").size(), KB_GAME_DIRECTORY);
  std::map<std::string, std::string> environment;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Environment=")) continue;
    line.erase(0, std::string_view("Environment=").size());
    environment[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  }
  return environment;
}

TEST(SettingDocs, TheGuidesTablesGiveTheDoorsAndTheUnitsDefaults) {
  const std::string guide = sourceText("doc/sysop-guide.md");
  // The door's defaults are a settings file of their own, read as the game reads it.
  std::map<std::string, std::string> door;
  for (const auto& [name, value] : assignmentsOf(sourceText("doc/examples/knuckleboondock-door.settings")))
    door[name] = value;
  EXPECT_FALSE(door.empty());
  for (const SettingDescription& setting : settingTable()) {
    if (setting.owner != SettingOwner::game) continue;
    SCOPED_TRACE(std::string(setting.name));
    const std::vector<std::string> row = rowOf(guide, "| setting | values | the door script's default |", setting.name);
    ASSERT_EQ(row.size(), 3u) << "no row in the guide's table of the door's settings";
    EXPECT_TRUE(namesTheValues(setting, row[1], true));
    if (door.contains(std::string(setting.name))) {
      EXPECT_TRUE(row[2].starts_with(" `" + door[std::string(setting.name)] + "`")) << row[2];
    }
  }
  for (const auto& [name, value] : door) EXPECT_TRUE(isSettingOf(SettingOwner::game, name)) << name;

  const std::map<std::string, std::string> unit =
      unitEnvironment(sourceText("doc/examples/knuckleboondock-web.service.in"));
  const std::string web = guide.substr(guide.find("## In a web browser"));
  for (const SettingDescription& setting : settingTable()) {
    if (setting.owner != SettingOwner::webFront) continue;
    SCOPED_TRACE(std::string(setting.name));
    const std::vector<std::string> row = rowOf(web, "| setting | values | default |", setting.name);
    ASSERT_EQ(row.size(), 3u) << "no row in the guide's table of the web front's settings";
    EXPECT_TRUE(namesTheValues(setting, row[1], false));
    const auto set = unit.find(std::string(setting.name));
    if (set != unit.end()) {
      EXPECT_TRUE(says(row[2], "`" + set->second + "` in the service"));
    } else if (!setting.defaultValue.empty()) {
      EXPECT_TRUE(says(row[2], "`" + std::string(setting.defaultValue) + "`"));
    }
  }
}

}  // namespace
}  // namespace kb
