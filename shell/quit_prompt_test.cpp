// The main menu's quit prompt: the player log entry byte for byte, the other
// answers, and a log that cannot be written, told to the caller and the SysOp.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/log/system_log.h"
#include "console/screen/cp437.h"
#include "tests/harness/screen_table.h"
#include "tests/harness/session.h"
#include "tests/harness/temporary_directory.h"

namespace kb {
namespace {

namespace fs = std::filesystem;
using namespace kb::literals;
using testing::Session;

// Every test runs in a fresh working directory, where NAME.DAT goes.
struct QuitPromptTest : kb::testing::InTemporaryDirectory {
  static std::string log() {
    std::ifstream in("NAME.DAT", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

struct Player {
  std::string name;
  std::string sex;
  float gold = 0;
  float balance = 0;
  std::string password = "hunter2";
};

// Quits at the prompt with `answer`; true when the program ended.
bool quit(const Player& player, const std::string& answer = "y") {
  Session session;
  session.state.playerName = player.name;
  session.state.sexAnswer = player.sex;
  session.state.gold = player.gold;
  session.state.bankBalance = player.balance;
  session.state.password = player.password;
  session.line(answer);
  return !session.run(Screen::quitPrompt) && session.ended && session.terminal.scriptDone();
}

// The second and third lines of every entry.
const std::string entryEnd =
    "\x1b[10;10m<---------===========--------->\r\n"
    "\x1b[0;0m\r\n";

TEST_F(QuitPromptTest, YesAppendsTheEntryAndEndsTheProgram) {
  ASSERT_TRUE(quit({"Wanda", "M", 100, 0, "swordfish"}));
  EXPECT_EQ(log(),
            "\x1b[35;1m    Wanda ******** M  100   0 \r\n"
            "\x1b[10;10m<---------===========--------->\r\n"
            "\x1b[0;0m\r\n");
}

TEST_F(QuitPromptTest, EntryFields) {
  struct Case {
    Player player;
    const char* answer;
    std::string playerLine;
  };
  const Case cases[] = {
      {{"", "F", 5, 0}, "Y", "\x1b[35;1m     ******** F  5   0 \r\n"},
      {{" Sir  Hugh of York ", "m", 100, 0}, "y", "\x1b[35;1m     Sir  Hugh of York  ******** m  100   0 \r\n"},
      {{"Ug", "f", 12.5f, -40}, "Y", "\x1b[35;1m    Ug ******** f  12.5  -40 \r\n"},
      {{"Ωmega", "M", 0, 1e8f}, "y", "\x1b[35;1m    \xeamega ******** M  0   1E+08 \r\n"},
  };
  for (const Case& c : cases) {
    Player player = c.player;
    player.name = toCp437(player.name);
    fs::remove("NAME.DAT");
    ASSERT_TRUE(quit(player, c.answer)) << c.player.name;
    const std::string written = log();
    EXPECT_EQ(written, c.playerLine + entryEnd) << c.player.name;
    EXPECT_EQ(written.find(player.password), std::string::npos);
  }
}

TEST_F(QuitPromptTest, EachQuitAddsAnEntryBehindTheEarlierOnes) {
  ASSERT_TRUE(quit({"First", "M", 1, 2}));
  ASSERT_TRUE(quit({"Second", "f", 3, 4}, "Y"));
  EXPECT_EQ(log(), "\x1b[35;1m    First ******** M  1   2 \r\n" + entryEnd +
                       "\x1b[35;1m    Second ******** f  3   4 \r\n" + entryEnd);
}

TEST_F(QuitPromptTest, NoGoesStraightBackToTheMainMenuWithoutAFile) {
  testing::expectAnswers(Screen::quitPrompt, GameState{}, 1, "Are you sure (Y/N)? ",
                         {{"n", Screen::mainMenu}, {"N", Screen::mainMenu}});
  EXPECT_FALSE(fs::exists("NAME.DAT"));
}

TEST_F(QuitPromptTest, AnyOtherAnswerIsNoAndTheQuestionComesAgainOnACleanScreen) {
  for (const std::string answer : {"x", "yes", " y", "n ", ""}) {
    Session session;
    session.console.setColor(11);
    session.line(answer).anyKey().line("n");
    EXPECT_EQ(session.run(Screen::quitPrompt), Screen::quitPrompt) << answer;
    std::string asked = "Are you sure (Y/N)? " + answer;
    asked.erase(asked.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.row(1), asked);
    EXPECT_EQ(session.row(2), "No.");
    EXPECT_EQ(session.colourAt(1, 1), 9);
    EXPECT_EQ(session.colourAt(2, 1), 9);

    EXPECT_EQ(session.run(Screen::quitPrompt), Screen::mainMenu) << answer;
    EXPECT_EQ(session.row(1), "Are you sure (Y/N)? n");
    EXPECT_EQ(session.row(2), "");
    EXPECT_TRUE(session.terminal.scriptDone());
  }
  EXPECT_FALSE(fs::exists("NAME.DAT"));
}

// Keys typed before the report (in the line's chunk and in a later one) are
// dropped; only the key pressed after it ends the program.
TEST_F(QuitPromptTest, ALogThatCannotBeWrittenEndsTheProgramWithTheReport) {
  struct Case {
    const char* what;
    void (*prepare)();
    const char* message;
  };
  const Case cases[] = {
      {"a directory", [] { fs::create_directory("NAME.DAT"); }, "Path/File access error"},
      {"a link into a missing directory", [] { fs::create_symlink("missing/NAME.DAT", "NAME.DAT"); }, "Path not found"},
      {"a device", [] { fs::create_symlink("/dev/full", "NAME.DAT"); }, "Path/File access error"},
  };
  for (const Case& c : cases) {
    fs::remove_all("NAME.DAT");
    c.prepare();
    Session session;
    session.state.playerName = "Wanda";
    session.state.sexAnswer = "M";
    session.type("y\rab").type("cd").pause().type("k");
    EXPECT_FALSE(session.run(Screen::quitPrompt)) << c.what;
    EXPECT_TRUE(session.ended) << c.what;
    EXPECT_TRUE(session.terminal.scriptDone()) << c.what;
    EXPECT_EQ(session.row(1), "Are you sure (Y/N)? y") << c.what;
    EXPECT_EQ(session.row(2), c.message) << c.what;
    EXPECT_EQ(session.row(3), "Hit any key to return to system") << c.what;
  }
}

TEST_F(QuitPromptTest, ALogThatCannotBeWrittenIsToldToTheSysOpToo) {
  // A datagram socket where the system logger's would be.
  const std::string path = (directory() / "log").string();
  const int logger = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(logger, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_directory("NAME.DAT");

  const SystemLog systemLog(path);
  Session session;
  session.game.log.reportFailuresTo(systemLog);
  session.state.playerName = "Wanda";
  session.type("y\r").pause().type("k");
  EXPECT_FALSE(session.run(Screen::quitPrompt));
  // The caller gets the short report; the SysOp what and where.
  EXPECT_EQ(session.row(2), "Path/File access error");
  char line[1024];
  const ssize_t got = ::recv(logger, line, sizeof line, MSG_DONTWAIT);
  ::close(logger);
  ASSERT_GT(got, 0);
  EXPECT_EQ(std::string(line, static_cast<std::size_t>(got)),
            "<11>knuckleboondock[" + std::to_string(::getpid()) + "]: NAME.DAT in " + fs::current_path().string() +
                " cannot be written: Is a directory; the caller was shown \"Path/File access error\"");
}

}  // namespace
}  // namespace kb
