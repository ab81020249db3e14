// Reading the settings: the idle limit's accepted values and the messages that
// name the setting.
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kb {
namespace {

using namespace std::chrono_literals;

TEST(Settings, IdleMinutes) {
  struct Case {
    const char* text;
    std::optional<std::chrono::minutes> limit;
  };
  const Case accepted[] = {
      {nullptr, std::nullopt}, {"", std::nullopt}, {"0", std::nullopt},
      {"2", 2min},             {"15", 15min},      {"1440", 1440min},
  };
  for (const Case& c : accepted) EXPECT_EQ(idleLimitFromText(c.text), c.limit) << (c.text ? c.text : "unset");

  for (const char* refused : {"1", "1441", "-5", "+5", " 5", "5 ", "5m", "2.5", "abc", "99999999999999999999999"}) {
    try {
      idleLimitFromText(refused);
      ADD_FAILURE() << "accepted " << refused;
    } catch (const SettingError& error) {
      EXPECT_NE(error.message.find("KNUCKLEBOONDOCK_IDLE_MINUTES"), std::string::npos);
      EXPECT_NE(error.message.find(std::string("\"") + refused + "\""), std::string::npos);
    }
  }
}

TEST(Settings, TheHelpNamesEverySetting) {
  for (const char* setting : {"KNUCKLEBOONDOCK_CHARSET", "KNUCKLEBOONDOCK_IDLE_MINUTES"})
    EXPECT_NE(helpText().find(setting), std::string_view::npos) << setting;
}

}  // namespace
}  // namespace kb
