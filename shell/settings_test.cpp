// Reading the settings: the graphics form, and a bad value that names itself.
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kb {
namespace {

// Puts the variables the settings read back as they were.
class SettingsTest : public ::testing::Test {
 protected:
  static constexpr const char* variables[] = {"KNUCKLEBOONDOCK_CHARSET", "KNUCKLEBOONDOCK_GRAPHICS"};

  void SetUp() override {
    for (const char* variable : variables) {
      const char* value = std::getenv(variable);
      saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("KNUCKLEBOONDOCK_CHARSET", "utf8", 1);
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved.size(); ++i) {
      if (saved[i]) {
        setenv(variables[i], saved[i]->c_str(), 1);
      } else {
        unsetenv(variables[i]);
      }
    }
  }
  static void setGraphics(const char* value) {
    if (value != nullptr) {
      setenv("KNUCKLEBOONDOCK_GRAPHICS", value, 1);
    } else {
      unsetenv("KNUCKLEBOONDOCK_GRAPHICS");
    }
  }

  std::vector<std::optional<std::string>> saved;
};

TEST_F(SettingsTest, TheGraphicsSettingChoosesTheFormOrLeavesItToTheTerminal) {
  struct Case {
    const char* value;  // nullptr: unset
    std::optional<GraphicsForm> form;
  };
  const Case cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"sixel", GraphicsForm::sixel},
      {"text", GraphicsForm::text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    setGraphics(c.value);
    EXPECT_EQ(settingsFromEnvironment().graphics, c.form);
  }
}

TEST_F(SettingsTest, ABadGraphicsSettingNamesItselfAndTheAcceptedValues) {
  for (const char* bad : {"braille", "Sixel", "sixel ", "TEXT", "0"}) {
    SCOPED_TRACE(bad);
    setGraphics(bad);
    try {
      settingsFromEnvironment();
      ADD_FAILURE() << "accepted";
    } catch (const SettingError& error) {
      EXPECT_NE(error.message.find("KNUCKLEBOONDOCK_GRAPHICS"), std::string::npos) << error.message;
      EXPECT_NE(error.message.find(std::string("\"") + bad + "\""), std::string::npos) << error.message;
      EXPECT_NE(error.message.find("sixel or text"), std::string::npos) << error.message;
    }
  }
}

}  // namespace
}  // namespace kb
