// The web front's settings: defaults, good values and every kind of bad one.
#include "web/web_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tests/harness/temporary_directory.h"

namespace {

using Environment = std::map<std::string, std::string>;
// In a directory of its own: the default game directory is the working one.
class WebSettings : public kb::testing::InTemporaryDirectory {};

kb::web::BridgeOptions settingsFrom(const Environment& environment) {
  return kb::web::webOptions([&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

TEST_F(WebSettings, DefaultToLoopbackAndTheWorkingDirectory) {
  const kb::web::BridgeOptions settings = settingsFrom({{"KNUCKLEBOONDOCK_WEB_PORT", ""}});
  EXPECT_EQ(settings.endpoint.address().to_string(), "127.0.0.1");
  EXPECT_EQ(settings.endpoint.port(), 8080);
  EXPECT_EQ(settings.gameLimit, 8);
  EXPECT_EQ(settings.launch.directory, std::filesystem::canonical(directory()));
  EXPECT_TRUE(settings.hosts.empty());
  EXPECT_TRUE(settings.proxies.empty());
  EXPECT_EQ(settings.gamesPerAddress, 3);
  EXPECT_EQ(settings.queueLimit, 100);
  EXPECT_EQ(settings.waitingPerAddress, 1);
}

TEST_F(WebSettings, TakeGoodValues) {
  std::filesystem::create_directory(directory() / "games");
  const kb::web::BridgeOptions settings =
      settingsFrom({{"KNUCKLEBOONDOCK_WEB_ADDRESS", "::"},
                    {"KNUCKLEBOONDOCK_WEB_PORT", "0"},
                    {"KNUCKLEBOONDOCK_WEB_GAMES", "1000"},
                    {"KNUCKLEBOONDOCK_WEB_DIRECTORY", "games/"},
                    {"KNUCKLEBOONDOCK_WEB_HOSTS", "Games.Example.org, bbs-2.example.net"},
                    {"KNUCKLEBOONDOCK_WEB_PROXIES", "127.0.0.1,::1"},
                    {"KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS", "1"},
                    {"KNUCKLEBOONDOCK_WEB_WAITING_PER_ADDRESS", "1000"},
                    {"KNUCKLEBOONDOCK_WEB_QUEUE", "0"}});
  EXPECT_TRUE(settings.endpoint.address().is_v6());
  EXPECT_EQ(settings.endpoint.port(), 0);
  EXPECT_EQ(settings.gameLimit, 1000);
  EXPECT_EQ(settings.launch.directory, std::filesystem::canonical(directory() / "games"));
  EXPECT_EQ(settings.hosts, (std::vector<std::string>{"games.example.org", "bbs-2.example.net"}));
  ASSERT_EQ(settings.proxies.size(), 2u);
  EXPECT_TRUE(settings.proxies[1].is_v6());
  EXPECT_EQ(settings.gamesPerAddress, 1);
  EXPECT_EQ(settings.queueLimit, 0);
  EXPECT_EQ(settings.waitingPerAddress, 1000);
}

TEST_F(WebSettings, ABadValueIsRefusedByName) {
  std::ofstream("file") << "not a directory";
  const std::pair<const char*, const char*> cases[] = {
      {"KNUCKLEBOONDOCK_WEB_ADDRESS", "localhost"},
      {"KNUCKLEBOONDOCK_WEB_ADDRESS", "300.1.1.1"},
      {"KNUCKLEBOONDOCK_WEB_PORT", "65536"},
      {"KNUCKLEBOONDOCK_WEB_PORT", "-1"},
      {"KNUCKLEBOONDOCK_WEB_PORT", "80 "},
      {"KNUCKLEBOONDOCK_WEB_PORT", "0x50"},
      {"KNUCKLEBOONDOCK_WEB_GAMES", "0"},
      {"KNUCKLEBOONDOCK_WEB_GAMES", "1001"},
      {"KNUCKLEBOONDOCK_WEB_GAMES", "99999999999"},
      {"KNUCKLEBOONDOCK_WEB_HOSTS", "games.example.org:8080"},
      {"KNUCKLEBOONDOCK_WEB_HOSTS", "games.example.org,"},
      {"KNUCKLEBOONDOCK_WEB_HOSTS", "*.example.org"},
      {"KNUCKLEBOONDOCK_WEB_HOSTS", "-bad.example"},
      {"KNUCKLEBOONDOCK_WEB_HOSTS", "192.0.2.1"},
      {"KNUCKLEBOONDOCK_WEB_PROXIES", "proxy.example"},
      {"KNUCKLEBOONDOCK_WEB_PROXIES", "10.0.0.0/8"},
      {"KNUCKLEBOONDOCK_WEB_PROXIES", "10.0.0.1,,10.0.0.2"},
      {"KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS", "0"},
      {"KNUCKLEBOONDOCK_WEB_WAITING_PER_ADDRESS", "0"},
      {"KNUCKLEBOONDOCK_WEB_WAITING_PER_ADDRESS", "1001"},
      {"KNUCKLEBOONDOCK_WEB_QUEUE", "-1"},
      {"KNUCKLEBOONDOCK_WEB_QUEUE", "1001"},
      {"KNUCKLEBOONDOCK_WEB_DIRECTORY", "missing"},
      {"KNUCKLEBOONDOCK_WEB_DIRECTORY", "file"},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(std::string(name) + "=" + value);
    try {
      settingsFrom({{name, value}});
      ADD_FAILURE() << "accepted";
    } catch (const kb::SettingError& bad) {
      EXPECT_NE(bad.message.find(name), std::string::npos) << bad.message;
      EXPECT_NE(bad.message.find(value), std::string::npos) << bad.message;
    }
  }
}

TEST_F(WebSettings, AValueLongerThanAFewDozenCharactersIsQuotedOnlyInPart) {
  const std::string value = "1" + std::string(100000, '0');
  try {
    settingsFrom({{"KNUCKLEBOONDOCK_WEB_GAMES", value}});
    ADD_FAILURE() << "accepted";
  } catch (const kb::SettingError& bad) {
    EXPECT_EQ(bad.message, "KNUCKLEBOONDOCK_WEB_GAMES is \"1" + std::string(39, '0') +
                               "\" and 99961 bytes more; it must be a whole number from 1 to 1000");
  }
}

}  // namespace
