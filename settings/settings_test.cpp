// Reading the settings: the graphics form, the idle limit, and a bad value that
// names itself.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kb {
namespace {

using namespace std::chrono_literals;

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

TEST(Settings, IdleMinutes) {
  struct Case {
    const char* text;
    std::optional<std::chrono::minutes> limit;
  };
  const Case accepted[] = {
      {nullptr, std::nullopt}, {"", std::nullopt}, {"0", std::nullopt}, {"2", 2min}, {"15", 15min}, {"1440", 1440min},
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
  for (const char* setting : {"KNUCKLEBOONDOCK_CHARSET", "KNUCKLEBOONDOCK_MAGIC_PHRASE", "KNUCKLEBOONDOCK_GRAPHICS",
                              "KNUCKLEBOONDOCK_IDLE_MINUTES"})
    EXPECT_NE(helpText().find(setting), std::string_view::npos) << setting;
}

// Saves the variables the charset depends on and puts them back afterwards.
class CharsetSettingTest : public ::testing::Test {
 protected:
  static constexpr const char* variables[] = {"KNUCKLEBOONDOCK_CHARSET", "LC_ALL", "LC_CTYPE", "LANG"};

  void SetUp() override {
    for (const char* variable : variables) {
      const char* value = std::getenv(variable);
      saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(variable);
    }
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
  static void set(const char* variable, const char* value) {
    if (value != nullptr) {
      setenv(variable, value, 1);
    } else {
      unsetenv(variable);
    }
  }
  static bool installed(const char* name) {
    const locale_t locale = newlocale(LC_CTYPE_MASK, name, nullptr);
    if (locale != nullptr) freelocale(locale);
    return locale != nullptr;
  }

  std::vector<std::optional<std::string>> saved;
};

TEST_F(CharsetSettingTest, TheSettingWinsAndTheLocaleDecidesWithoutIt) {
  if (!installed("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale here";
  struct Case {
    const char* setting;  // nullptr: unset
    const char* locale;
    Charset expected;
  };
  const Case cases[] = {
      {"utf8", "C", Charset::utf8},
      {"cp437", "C.UTF-8", Charset::cp437},
      {"", "C.UTF-8", Charset::utf8},
      {"", "C", Charset::cp437},
      {nullptr, "C.UTF-8", Charset::utf8},
      {nullptr, "C", Charset::cp437},
      {nullptr, "POSIX", Charset::cp437},
      // Named but not installed: the name still tells what the terminal speaks.
      {nullptr, "xx_XX.UTF-8", Charset::utf8},
      {nullptr, "xx_XX.utf8@euro", Charset::utf8},
      {nullptr, "xx_XX.ISO-8859-1", Charset::cp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting != nullptr ? c.setting : "(unset)") + " in " + c.locale);
    set("KNUCKLEBOONDOCK_CHARSET", c.setting);
    set("LC_ALL", c.locale);
    EXPECT_EQ(settingsFromEnvironment().charset, c.expected);
  }
}

TEST_F(CharsetSettingTest, ABadSettingNamesItselfAndTheAcceptedValues) {
  set("LC_ALL", "C");
  for (const char* bad : {"latin1", "UTF8", "utf-8", "utf8 ", "437"}) {
    SCOPED_TRACE(bad);
    set("KNUCKLEBOONDOCK_CHARSET", bad);
    try {
      settingsFromEnvironment();
      ADD_FAILURE() << "accepted";
    } catch (const SettingError& error) {
      EXPECT_NE(error.message.find("KNUCKLEBOONDOCK_CHARSET"), std::string::npos) << error.message;
      EXPECT_NE(error.message.find(std::string("\"") + bad + "\""), std::string::npos) << error.message;
      EXPECT_NE(error.message.find("utf8"), std::string::npos) << error.message;
      EXPECT_NE(error.message.find("cp437"), std::string::npos) << error.message;
    }
  }
}

TEST_F(CharsetSettingTest, ReadSettingsLooksAtNothingButItsLookup) {
  // The process's environment says the opposite of every lookup below.
  if (!installed("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale here";
  set("KNUCKLEBOONDOCK_CHARSET", "cp437");
  set("LC_ALL", "C");
  using Variables = std::map<std::string, std::string>;
  struct Case {
    Variables variables;
    Charset expected;
  };
  const Case cases[] = {
      {{{"KNUCKLEBOONDOCK_CHARSET", "utf8"}}, Charset::utf8},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}, Charset::utf8},
      {{{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, Charset::cp437},
      {{{"LANG", "C.UTF-8"}}, Charset::utf8},
      {{}, Charset::cp437},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const Settings settings = readSettings([&](const char* name) -> const char* {
      asked.emplace_back(name);
      const auto found = c.variables.find(name);
      return found != c.variables.end() ? found->second.c_str() : nullptr;
    });
    EXPECT_EQ(settings.charset, c.expected);
    for (const std::string& name : asked)
      EXPECT_TRUE(name.starts_with("KNUCKLEBOONDOCK_") || name == "LC_ALL" || name == "LC_CTYPE" || name == "LANG")
          << name;
  }
}

}  // namespace
}  // namespace kb
