// The real binary in a real terminal (tmux) and on pipes: what the player
// sees, the terminal left as it was found, and every way the input can end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/ansi_screen.h"
#include "tests/harness/temporary_directory.h"
#include "tests/harness/tmux.h"

namespace {

using namespace kb::testing;
using kb::Charset;

class EndToEndInDirectory : public InTemporaryDirectory {};

TEST_F(EndToEndInDirectory, TheTerminalShowsTheGameAndIsLeftAsItWasFound) {
  KB_SKIP_WITHOUT_TMUX();
  const std::string log = (directory() / "stty").string();
  Tmux tmux(80, 25,
            "stty -g > " + log + ".before; (cd /tmp && KNUCKLEBOONDOCK_CHARSET=utf8 " + binary +
                "); echo status=$? > " + log + ".status; stty -g > " + log + ".after; touch " + log +
                ".done; sleep 30");
  ASSERT_TRUE(tmux.waitFor("(Press Return To Continue)"));
  EXPECT_EQ(tmux.line(4), "                               Knuckleboondock");
  tmux.keys("x Up Enter");
  ASSERT_TRUE(tmux.waitFor("KNUCKLEBOONDOCK"));
  EXPECT_EQ(tmux.line(1), "                                ╔═══════════════╗");
  EXPECT_EQ(tmux.line(3), "                                ║KNUCKLEBOONDOCK║");
  EXPECT_NE(tmux.screen().find("[Ω]ttá¢k Gºd!!"), std::string::npos);
  // The title box in 10, the table and the prompt below it in 11: the
  // prompt's row starts in the colour the row before ended in.
  const AnsiScreen coloured = tmux.screenWithColours(80, 25);
  EXPECT_EQ(coloured.at(1, 33).colour, 10);
  EXPECT_EQ(coloured.at(5, 49).colour, 10);
  EXPECT_EQ(coloured.at(8, 11).colour, 11);
  EXPECT_EQ(coloured.at(18, 71).colour, 11);
  EXPECT_EQ(coloured.at(19, 1).character, U'W');
  EXPECT_EQ(coloured.at(19, 1).colour, 11);
  tmux.text("q");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Are you sure (Y/N)?"));
  tmux.text("y");
  tmux.keys("Enter");
  for (int i = 0; i < 100 && !std::ifstream(log + ".done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string before, after, status;
  std::getline(std::ifstream(log + ".before") >> std::ws, before);
  std::getline(std::ifstream(log + ".after") >> std::ws, after);
  std::getline(std::ifstream(log + ".status") >> std::ws, status);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(before, after);
  EXPECT_EQ(status, "status=0");
  // The screen keeps what it showed.
  EXPECT_NE(tmux.screen().find("Are you sure (Y/N)? y"), std::string::npos) << tmux.screen();
}

TEST(EndToEnd, ALargerTerminalShowsTheGameInTheTopLeft80x24) {
  KB_SKIP_WITHOUT_TMUX();
  Tmux tmux(120, 40, game());
  ASSERT_TRUE(tmux.toFirstMenu());
  const std::string screen = tmux.screen();
  std::istringstream lines(screen);
  std::string text;
  int row = 0;
  while (std::getline(lines, text)) {
    ++row;
    if (row > 24) {
      EXPECT_EQ(text, "") << row;
    }
  }
  EXPECT_EQ(tmux.line(8), "          ╔══════════════════╦══════════════════════╦═════════════════╗");
}

TEST(EndToEnd, ASmallTerminalGetsAMessage) {
  KB_SKIP_WITHOUT_TMUX();
  Tmux tmux(60, 20, game());
  EXPECT_TRUE(tmux.waitFor("needs a terminal of at least 80 columns"));
}

TEST(EndToEnd, AltDigitsTypeACharacterByItsCode) {
  KB_SKIP_WITHOUT_TMUX();
  Tmux tmux(80, 25, game());
  ASSERT_TRUE(tmux.toFirstMenu());
  tmux.keys("M-2 M-3 M-4 Enter");
  EXPECT_TRUE(tmux.waitFor("Sorry, you need to make a character."));
  EXPECT_NE(tmux.screen().find("Well:)Ω"), std::string::npos);
}

TEST(EndToEnd, AHangUpEndsTheProgramPromptly) {
  KB_SKIP_WITHOUT_TMUX();
  Tmux tmux(80, 25, game());
  ASSERT_TRUE(tmux.waitFor("(Press Return To Continue)"));
  const std::string pid = tmux.pid();
  const auto alive = [&] {
    const auto fields = processStat(pid);
    return fields.size() > 3 && fields[3] != "Z";
  };
  ASSERT_TRUE(alive());
  // Closing the terminal hangs up the game's connection, as a dropped carrier does.
  tmux.close();
  bool ended = false;
  for (int i = 0; i < 40 && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = !alive();
  }
  EXPECT_TRUE(ended);
}

TEST(EndToEnd, WaitingForAKeyUsesNoProcessorTime) {
  KB_SKIP_WITHOUT_TMUX();
  Tmux tmux(80, 25, game());
  ASSERT_TRUE(tmux.waitFor("(Press Return To Continue)"));
  const std::string pid = tmux.pid();
  const long before = cpuTicks(pid);
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long after = cpuTicks(pid);
  ASSERT_GE(after, 0) << "the game is no longer running";
  // 2 s idle is 200 ticks at 100 Hz; a blocked reader uses none.
  EXPECT_LE(after - before, 5);
}

TEST(EndToEnd, PipedInputPlaysAndEndOfInputEndsCleanly) {
  // Enter at the title, the hidden gold key and a key after it, quit, and a
  // wrong answer at the quit prompt; then the input ends. The pauses let each
  // screen be drawn before the next key arrives.
  const Result result = shell(
      "(printf '\\r'; sleep 0.3; printf '\\316\\243\\r'; sleep 0.3; printf ' '; sleep 0.3; "
      "printf 'q\\r'; sleep 0.3; printf 'x\\r'; sleep 0.3) | (" +
      game() + ") 2>&1");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("You bash your head against a wall and 1 gold piece falls out."), std::string::npos);
  // The quit prompt is asked again after the wrong answer: the screen ends
  // with the prompt and no answer behind it, in colours reset at the end.
  AnsiScreen screen(80, 25, Charset::utf8);
  screen.feed(result.output);
  EXPECT_EQ(screen.rowText(1), U"Are you sure (Y/N)?" + std::u32string(61, U' '));
  EXPECT_EQ(screen.sgrAttributes(), 7);
  EXPECT_TRUE(screen.autowrap());
}

TEST(EndToEnd, TypedAheadInputAllAtOnceEndsCleanly) {
  const Result result = shell("printf '\\r\\316\\243\\r q\\rx\\r' | (" + game() + ")");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.rfind("Are you sure (Y/N)?"), std::string::npos);
}

TEST(EndToEnd, Cp437ModeSendsRawBytes) {
  const Result result = shell("printf '\\r' | (" + game("cp437") + ")");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("\xC9\xCD\xCD\xCD"), std::string::npos);  // ╔═══
  EXPECT_EQ(result.output.find("\xE2\x95\x94"), std::string::npos);      // never UTF-8
}

TEST(EndToEnd, ABadCharsetSettingStopsTheProgramAtStart) {
  const Result result = shell("KNUCKLEBOONDOCK_CHARSET=latin1 " + binary + " 2>&1 </dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("KNUCKLEBOONDOCK_CHARSET"), std::string::npos);
}

}  // namespace
