// The SysOp's settings file on its way to a game: written with the values a
// SysOp trips on, read through the door script and through the web front
// started as its unit starts it, each game getting exactly the value that
// systemd.exec(5)'s rules for EnvironmentFile= give.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/hosting.h"
#include "tests/harness/temporary_directory.h"

namespace {

using namespace kb::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* phrase = "KNUCKLEBOONDOCK_MAGIC_PHRASE";

struct Case {
  const char* line;      // the file's line
  const char* name;      // the setting it is about
  const char* expected;  // what the game gets; "(unset)" for nothing
};
const Case cases[] = {
    {"KNUCKLEBOONDOCK_MAGIC_PHRASE=Don't panic", phrase, "Don't panic"},
    {"KNUCKLEBOONDOCK_MAGIC_PHRASE=\"Pay $5 now\"", phrase, "Pay $5 now"},
    {"KNUCKLEBOONDOCK_MAGIC_PHRASE='Pay $HOME `id`'", phrase, "Pay $HOME `id`"},
    {"KNUCKLEBOONDOCK_MAGIC_PHRASE=C:\\\\GAMES\\\\KB", phrase, "C:\\GAMES\\KB"},
    {"KNUCKLEBOONDOCK_MAGIC_PHRASE=\"back\\slash \\\"quoted\\\"\"", phrase, "back\\slash \"quoted\""},
    {"KNUCKLEBOONDOCK_MAGIC_PHRASE=\"  open sesame  \"", phrase, "  open sesame  "},
    {"  KNUCKLEBOONDOCK_MAGIC_PHRASE =   open sesame   ", phrase, "open sesame"},
    {"KNUCKLEBOONDOCK_MAGIC_PHRASE=open \\\n  sesame", phrase, "open   sesame"},
    {"# KNUCKLEBOONDOCK_MAGIC_PHRASE=commented out", phrase, "(unset)"},
    {"; KNUCKLEBOONDOCK_MAGIC_PHRASE=commented out", phrase, "(unset)"},
    {"KNUCKLEBOONDOCK_NOT_A_SETTING=1", "KNUCKLEBOONDOCK_NOT_A_SETTING", "1"},
    {"SECRET_TOKEN=hunter2", "SECRET_TOKEN", "(unset)"},
    {"LD_PRELOAD=/nowhere/evil.so", "LD_PRELOAD", "(unset)"},
};

// What the stand-in game reported, by name.
std::map<std::string, std::string> seenIn(const fs::path& file) {
  std::map<std::string, std::string> seen;
  std::istringstream entries(fileText(file));
  for (std::string entry; std::getline(entries, entry, '\0');)
    seen[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
  return seen;
}

class SettingsFileRoutes : public InTemporaryDirectory {
 protected:
  void SetUp() override {
    InTemporaryDirectory::SetUp();
    settings_ = directory() / "default-knuckleboondock";
  }

  // The door script as installed, with this directory as the game's, this
  // test's file as the SysOp's, and `game` as the game.
  fs::path door(const std::string& game, const fs::path& games = {}) {
    std::string script = fileText(fs::path(KB_SOURCE_DIR) / "doc/examples/knuckleboondock-door.in");
    const fs::path door = directory() / "door";
    const fs::path where = games.empty() ? directory() : games;
    const std::pair<std::string, std::string> fills[] = {{"@KB_DIRECTORY@", quoted(where.string())},
                                                         {"@KB_DOOR@", door.string()},
                                                         {"@KB_GAME@", game},
                                                         {"/etc/default/knuckleboondock", settings_.string()}};
    for (const auto& [placeholder, value] : fills)
      for (std::size_t at; (at = script.find(placeholder)) != std::string::npos;)
        script.replace(at, placeholder.size(), value);
    std::ofstream(door) << script;
    fs::permissions(door, fs::perms::owner_all);
    fs::copy_file(fs::path(KB_SOURCE_DIR) / "doc/examples/knuckleboondock-door.settings", directory() / "door.settings",
                  fs::copy_options::overwrite_existing);
    return door;
  }

  fs::path settings_;
};

TEST_F(SettingsFileRoutes, TheDoorsGameGetsWhatTheServiceManagersRulesGive) {
  const fs::path script = door(KB_SETTINGS_PROBE);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.line);
    std::ofstream(settings_) << "# the SysOp's settings\n" << test.line << "\nKNUCKLEBOONDOCK_GRAPHICS=text\n";
    fs::remove(directory() / "settings.seen");
    // No phrase in the environment, so the file's counts.
    const Result ran = shell("env -u KNUCKLEBOONDOCK_MAGIC_PHRASE " + quoted(script.string()) + " " + test.name +
                             " KNUCKLEBOONDOCK_GRAPHICS KNUCKLEBOONDOCK_CHARSET </dev/null 2>&1");
    ASSERT_EQ(ran.status, 0) << ran.output;
    std::map<std::string, std::string> seen = seenIn(directory() / "settings.seen");
    EXPECT_EQ(seen[test.name], test.expected);
    // The lines around it are read too, and the door's default is behind them.
    EXPECT_EQ(seen["KNUCKLEBOONDOCK_GRAPHICS"], "text");
    EXPECT_EQ(seen["KNUCKLEBOONDOCK_CHARSET"], "utf8");
  }
}

TEST_F(SettingsFileRoutes, ABbsDoorsOwnSettingWinsOverTheFileAndTheFileOverTheDoorsDefault) {
  const fs::path script = door(KB_SETTINGS_PROBE);
  std::ofstream(settings_) << "KNUCKLEBOONDOCK_CHARSET=cp437\nKNUCKLEBOONDOCK_IDLE_MINUTES=20\n";
  const Result ran = shell("KNUCKLEBOONDOCK_CHARSET=utf8 KNUCKLEBOONDOCK_IDLE_MINUTES= " + quoted(script.string()) +
                           " KNUCKLEBOONDOCK_CHARSET KNUCKLEBOONDOCK_IDLE_MINUTES </dev/null 2>&1");
  ASSERT_EQ(ran.status, 0) << ran.output;
  std::map<std::string, std::string> seen = seenIn(directory() / "settings.seen");
  EXPECT_EQ(seen["KNUCKLEBOONDOCK_CHARSET"], "utf8");
  // Empty in the environment counts as unset: the file's.
  EXPECT_EQ(seen["KNUCKLEBOONDOCK_IDLE_MINUTES"], "20");
  fs::remove(settings_);
  const Result without = shell(quoted(script.string()) + " KNUCKLEBOONDOCK_IDLE_MINUTES </dev/null 2>&1");
  ASSERT_EQ(without.status, 0) << without.output;
  EXPECT_EQ(seenIn(directory() / "settings.seen")["KNUCKLEBOONDOCK_IDLE_MINUTES"], "10");
}

TEST_F(SettingsFileRoutes, TheRealGameTakesAPhraseOfTheFileByItsOwnRules) {
  const fs::path script = door(KB_BINARY);
  const struct {
    const char* line;
    int status;
  } phrases[] = {
      {"KNUCKLEBOONDOCK_MAGIC_PHRASE=Don't panic", 0},
      {"KNUCKLEBOONDOCK_MAGIC_PHRASE=\"Pay $5 now\"", 0},
      {"KNUCKLEBOONDOCK_MAGIC_PHRASE=C:\\\\GAMES", 0},
      // Blanks at the ends, kept by the quotes: no typed answer can match.
      {"KNUCKLEBOONDOCK_MAGIC_PHRASE=\"  open sesame  \"", 2},
  };
  for (const auto& [line, status] : phrases) {
    SCOPED_TRACE(line);
    std::ofstream(settings_) << line << "\n";
    const Result ran = shell("env -u KNUCKLEBOONDOCK_MAGIC_PHRASE " + quoted(script.string()) +
                             " </dev/null 2>&1; echo \"status $?\"");
    EXPECT_NE(ran.output.find("status " + std::to_string(status)), std::string::npos) << ran.output;
    if (status == 2) {
      EXPECT_NE(ran.output.find(phrase), std::string::npos) << ran.output;
    }
  }
}

TEST_F(SettingsFileRoutes, TheDoorScriptNamesTheFixWhenItCannotEnterTheDirectory) {
  struct Refusal {
    const char* what;
    fs::perms perms;  // of the game's directory; none: it is missing
    std::string fix;
  };
  const std::string user = shell("id -un").output.substr(0, shell("id -un").output.find('\n'));
  const fs::path games = directory() / "games";
  std::vector<Refusal> refusals{
      {"missing", fs::perms::none,
       "is missing: make it as root with " + directory().string() + "/knuckleboondock-account"}};
  // Root enters any directory: the group's fix is for a BBS's own user.
  if (::geteuid() != 0) {
    refusals.push_back({"not the user's group's", fs::perms::owner_read,
                        user + " may not enter " + quoted(games.string()) +
                            ": add it to the group knuckleboondock (as root: adduser " + user + " knuckleboondock)"});
  }
  for (const Refusal& test : refusals) {
    SCOPED_TRACE(test.what);
    fs::remove_all(games);
    if (test.perms != fs::perms::none) {
      fs::create_directory(games);
      fs::permissions(games, test.perms);
    }
    const Result ran = shell(quoted(door(KB_BINARY, games).string()) + " </dev/null 2>&1; echo \"status $?\"");
    if (test.perms != fs::perms::none) fs::permissions(games, fs::perms::owner_all);
    EXPECT_NE(ran.output.find("knuckleboondock-door: "), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find(test.fix), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("status 1"), std::string::npos) << ran.output;
  }
}

// A raw WebSocket opening, as a browser on the page sends it: the web front
// starts a game for it.
int openGame(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
  const std::string request =
      "GET /play HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return -1;
  return fd;
}

TEST_F(SettingsFileRoutes, TheWebFrontsGamesGetTheSameAsTheDoors) {
  const fs::path web = fs::path(KB_BUILD_DIR) / "knuckleboondock-web";
  if (!fs::exists(web)) GTEST_SKIP() << "this build has no web front (libboost-dev, npm)";
  // A copy of the web front with the stand-in beside it as its game.
  const fs::path programs = directory() / "programs";
  fs::create_directories(programs / "web");
  fs::copy_file(web, programs / "knuckleboondock-web");
  fs::copy_file(KB_SETTINGS_PROBE, programs / "knuckleboondock");
  fs::create_directory_symlink(fs::path(KB_BUILD_DIR) / "web" / "page", programs / "web" / "page");
  fs::create_directory(directory() / "games");

  for (const Case& test : cases) {
    // The web front checks the game's settings itself and refuses a phrase
    // no typed answer can match, as the door's game does.
    if (std::string(test.expected) == "  open sesame  ") continue;
    SCOPED_TRACE(test.line);
    std::ofstream(settings_) << test.line << "\n";
    fs::remove(directory() / "games" / "settings.seen");
    std::ofstream(directory() / "games" / "settings.names") << test.name << "\nKNUCKLEBOONDOCK_CHARSET\n";
    const fs::path log = directory() / "web.log";
    fs::remove(log);
    // As the unit starts it: the file named, nothing of it in the environment.
    Launch launch;
    launch.directory = directory() / "games";
    launch.environment =
        std::vector<std::string>{"KNUCKLEBOONDOCK_SETTINGS_FILE=" + settings_.string(), "KNUCKLEBOONDOCK_WEB_PORT=0",
                                 "KNUCKLEBOONDOCK_WEB_DIRECTORY=" + (directory() / "games").string()};
    const pid_t server = startServer({(programs / "knuckleboondock-web").string()}, log, launch);
    const std::optional<int> port = printedPort(log);
    ASSERT_TRUE(port) << fileText(log);
    const int player = openGame(*port);
    EXPECT_TRUE(eventually([&] { return fs::exists(directory() / "games" / "settings.seen"); }, 10s)) << fileText(log);
    std::map<std::string, std::string> seen = seenIn(directory() / "games" / "settings.seen");
    EXPECT_EQ(seen[test.name], test.expected);
    EXPECT_EQ(seen["KNUCKLEBOONDOCK_CHARSET"], "utf8");
    if (player >= 0) ::close(player);
    ::kill(server, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(server, &status, 0), server);
  }
}

}  // namespace
