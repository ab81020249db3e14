// The settings file read as systemd.exec(5) says an EnvironmentFile= is, and
// the order in which the environment and the files give a setting its value.
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"

namespace kb {
namespace {

using Assignments = std::vector<std::pair<std::string, std::string>>;

TEST(SettingsFile, ReadsAssignmentsAsTheServiceManagerDoes) {
  struct Case {
    const char* text;
    Assignments expected;
  };
  const Case cases[] = {
      {"A=plain\n", {{"A", "plain"}}},
      {"A=last line without its end", {{"A", "last line without its end"}}},
      // Blanks around the name and the value go, blanks inside stay.
      {"  A =   two  words \t\n", {{"A", "two  words"}}},
      {"A=\n", {{"A", ""}}},
      {"A=b\r\nB=c\r\n", {{"A", "b"}, {"B", "c"}}},
      // An apostrophe or a double quote after the value's first character is
      // a character like any other; nothing is expanded.
      {"A=Don't panic\n", {{"A", "Don't panic"}}},
      {"A=say \"hi\"\n", {{"A", "say \"hi\""}}},
      {"A=Pay $5 now, ${HOME} `id`\n", {{"A", "Pay $5 now, ${HOME} `id`"}}},
      // Quotes keep blanks at the ends; double quotes keep the apostrophe.
      {"A=\"  Don't panic  \"\n", {{"A", "  Don't panic  "}}},
      {"A='  \"quoted\"  '\n", {{"A", "  \"quoted\"  "}}},
      {"A=\"Pay $5 now\"\n", {{"A", "Pay $5 now"}}},
      // Blanks outside the quotes go; quoted pieces join.
      {"A=  \"one\"  'two'  \n", {{"A", "onetwo"}}},
      // Unquoted, a backslash keeps the character after it, blanks at the
      // end included, and before the line's end continues the line.
      {"A=back\\\\slash a\\qb\n", {{"A", "back\\slash aqb"}}},
      {"A=blank\\ \n", {{"A", "blank "}}},
      {"A=one \\\ntwo\n", {{"A", "one two"}}},
      // In double quotes only " \ ` $ and the line's end are escaped; any
      // other backslash stays.
      {"A=\"a\\\"b\\\\c\\$d\\`e\\qf\"\n", {{"A", "a\"b\\c$d`e\\qf"}}},
      {"A=\"one\\\ntwo\"\n", {{"A", "onetwo"}}},
      // Single quotes keep everything, backslashes and line ends too.
      {"A='a\\qb\\\\'\n", {{"A", "a\\qb\\\\"}}},
      {"A='one\ntwo'\n", {{"A", "one\ntwo"}}},
      // Comments, blank lines and lines without "=" assign nothing.
      {"# A=no\n; B=no\n   # C=no\n\njust words\nD=yes\n", {{"D", "yes"}}},
      // A comment's trailing backslash does not swallow the next line.
      {"# a comment \\\nA=yes\n", {{"A", "yes"}}},
      {"A=1\nA=2\n", {{"A", "1"}, {"A", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(assignmentsOf(c.text), c.expected);
  }
}

class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        std::filesystem::temp_directory_path() / ("settings-files-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(directory_ / name) << text;
    return (directory_ / name).string();
  }
  // The value `name` gets through the files, with `environment` in front.
  static std::string valueOf(std::map<std::string, std::string> environment, const char* name) {
    const SettingLookup lookup = withSettingsFiles([&environment](const char* wanted) -> const char* {
      const auto found = environment.find(wanted);
      return found != environment.end() ? found->second.c_str() : nullptr;
    });
    const char* value = lookup(name);
    return value != nullptr ? value : "(unset)";
  }

  std::filesystem::path directory_;
};

TEST_F(SettingsFiles, TheEnvironmentWinsThenTheFirstFileThatGivesAValue) {
  const std::string first = write("first",
                                  "KNUCKLEBOONDOCK_CHARSET=cp437\n"
                                  "KNUCKLEBOONDOCK_GRAPHICS=\n"
                                  "KNUCKLEBOONDOCK_MAGIC_PHRASE=early\n"
                                  "KNUCKLEBOONDOCK_MAGIC_PHRASE=\"Don't pay $5\"\n"
                                  "KNUCKLEBOONDOCK_SETTINGS_FILE=/nowhere\n"
                                  "LD_PRELOAD=/tmp/evil.so\n");
  const std::string second = write("second",
                                   "KNUCKLEBOONDOCK_GRAPHICS=text\n"
                                   "KNUCKLEBOONDOCK_IDLE_MINUTES=10\n"
                                   "KNUCKLEBOONDOCK_CHARSET=utf8\n");
  const std::map<std::string, std::string> environment{
      {"KNUCKLEBOONDOCK_SETTINGS_FILE", first + ":" + (directory_ / "missing").string() + ":" + second},
      {"KNUCKLEBOONDOCK_IDLE_MINUTES", "20"},
      {"KNUCKLEBOONDOCK_CHARSET", ""}};
  const std::pair<const char*, const char*> expected[] = {
      {"KNUCKLEBOONDOCK_IDLE_MINUTES", "20"},            // the environment's
      {"KNUCKLEBOONDOCK_CHARSET", "cp437"},              // empty in the environment: the first file's
      {"KNUCKLEBOONDOCK_MAGIC_PHRASE", "Don't pay $5"},  // the file's later line
      {"KNUCKLEBOONDOCK_GRAPHICS", "text"},              // empty in the first file: the second's
      {"LD_PRELOAD", "(unset)"},                         // not a setting of ours
      {"KNUCKLEBOONDOCK_WEB_PORT", "(unset)"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(valueOf(environment, name), value) << name;
  // A file cannot name further files.
  EXPECT_EQ(valueOf(environment, "KNUCKLEBOONDOCK_SETTINGS_FILE"), environment.at("KNUCKLEBOONDOCK_SETTINGS_FILE"));
}

TEST_F(SettingsFiles, AFileThatIsThereButCannotBeReadStopsTheProgramByName) {
  std::filesystem::create_directory(directory_ / "a directory");
  try {
    valueOf({{"KNUCKLEBOONDOCK_SETTINGS_FILE", (directory_ / "a directory").string()}}, "KNUCKLEBOONDOCK_CHARSET");
    ADD_FAILURE() << "read";
  } catch (const SettingError& error) {
    EXPECT_TRUE(error.message.starts_with("KNUCKLEBOONDOCK_SETTINGS_FILE names \"/")) << error.message;
    EXPECT_TRUE(error.message.ends_with(", which cannot be read (Is a directory)")) << error.message;
  }
}

}  // namespace
}  // namespace kb
