// The table every setting is described in, and what is made from it: the
// empty-as-unset lookup, the quoting of a bad value and --help.
#include "settings/setting_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "settings/settings.h"

namespace kb {
namespace {

TEST(SettingTable, EveryDefaultIsAValueItsOwnReaderTakes) {
  for (const SettingDescription& setting : settingTable()) {
    SCOPED_TRACE(std::string(setting.name));
    EXPECT_TRUE(setting.name.starts_with("KNUCKLEBOONDOCK_"));
    if (setting.kind == SettingKind::wholeNumber) {
      ASSERT_TRUE(setting.range);
      EXPECT_TRUE(wholeNumberFrom(setting.defaultValue, {0, setting.range->highest}));
    }
    if (setting.kind == SettingKind::choice) {
      EXPECT_GE(setting.choices.size(), 2u);
    }
    // Every default is told in --help, by its value or in words.
    EXPECT_FALSE(setting.defaultValue.empty() && setting.defaultText.empty());
  }
}

TEST(SettingTable, EachProgramsHelpListsItsOwnSettingsInLinesThatFitATerminal) {
  const std::string game = settingsHelp(SettingOwner::game);
  const std::string web = settingsHelp(SettingOwner::webFront);
  for (const SettingDescription& setting : settingTable()) {
    const std::string line = "  " + std::string(setting.name) + "=";
    EXPECT_EQ(game.find(line) != std::string::npos, setting.owner != SettingOwner::webFront) << setting.name;
    EXPECT_EQ(web.find(line) != std::string::npos, setting.owner != SettingOwner::game) << setting.name;
  }
  EXPECT_NE(game.find("  KNUCKLEBOONDOCK_IDLE_MINUTES=2..1440\n"), std::string::npos) << game;
  EXPECT_NE(game.find("  KNUCKLEBOONDOCK_CHARSET=utf8|cp437\n"), std::string::npos) << game;
  EXPECT_NE(web.find("      Games at once.\n      Default: 8.\n"), std::string::npos) << web;
  for (const std::string& help : {game, web}) {
    for (std::size_t start = 0, end = 0; start < help.size(); start = end + 1) {
      end = help.find('\n', start);
      EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    }
  }
}

TEST(SettingTable, AnEmptyValueCountsAsUnset) {
  const std::map<std::string, std::string> environment{{"KNUCKLEBOONDOCK_CHARSET", ""},
                                                       {"KNUCKLEBOONDOCK_GRAPHICS", " "}};
  const SettingLookup lookup = [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found != environment.end() ? found->second.c_str() : nullptr;
  };
  EXPECT_EQ(settingValue(lookup, "KNUCKLEBOONDOCK_CHARSET"), std::nullopt);
  EXPECT_EQ(settingValue(lookup, "KNUCKLEBOONDOCK_IDLE_MINUTES"), std::nullopt);
  EXPECT_EQ(settingValue(lookup, "KNUCKLEBOONDOCK_GRAPHICS"), " ");
}

TEST(SettingTable, ABadValueIsQuotedWholeOnlyWhenItIsShort) {
  const std::string forty(40, 'x');
  const struct {
    std::string value;
    std::string quoted;
  } cases[] = {
      {"", "\"\""},
      {forty, "\"" + forty + "\""},
      {forty + "y", "\"" + forty + "\" and 1 bytes more"},
      {std::string(100000, 'z'), "\"" + std::string(40, 'z') + "\" and 99960 bytes more"},
      // A cut never splits a character: 40 of them, two bytes each.
      {std::string(30, 'a') + "ÄÄÄÄÄÄÄÄÄÄÄÄ", "\"" + std::string(30, 'a') + "ÄÄÄÄÄÄÄÄÄÄ\" and 4 bytes more"},
  };
  for (const auto& c : cases) EXPECT_EQ(quotedValue(c.value), c.quoted) << c.value.substr(0, 60);
}

TEST(SettingTable, GamesAreHandedOnlyTheGamesOwnSettings) {
  EXPECT_TRUE(isSettingOf(SettingOwner::game, "KNUCKLEBOONDOCK_MAGIC_PHRASE"));
  EXPECT_TRUE(isSettingOf(SettingOwner::game, "KNUCKLEBOONDOCK_SETTINGS_FILE"));
  EXPECT_TRUE(isSettingOf(SettingOwner::webFront, "KNUCKLEBOONDOCK_SETTINGS_FILE"));
  EXPECT_FALSE(isSettingOf(SettingOwner::game, "KNUCKLEBOONDOCK_WEB_PORT"));
  EXPECT_FALSE(isSettingOf(SettingOwner::webFront, "KNUCKLEBOONDOCK_CHARSET"));
  EXPECT_FALSE(isSettingOf(SettingOwner::game, "KNUCKLEBOONDOCK_CHARSETX"));
  EXPECT_FALSE(isSettingOf(SettingOwner::game, "KNUCKLEBOONDOCK_"));
}

}  // namespace
}  // namespace kb
