// The real binary in a real terminal (tmux) and on pipes: what the player
// sees, the terminal left as it was found, and every way the input can end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/ansi_screen.h"
#include "tests/harness/temporary_directory.h"

namespace {

using kb::Charset;
using kb::testing::AnsiScreen;

struct Result {
  int status = -1;
  std::string output;
};

Result shell(const std::string& command) {
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One tmux server of our own per test, so nothing else is disturbed; its
// socket lives in a directory of its own, removed with the server.
class Tmux {
 public:
  Tmux(int columns, int rows, const std::string& command) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kb_tmux_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
    shell(tmux() + " new-session -d -s game -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
          quoted(command));
    shell(tmux() + " set-option -t game status off");
  }
  ~Tmux() {
    close();
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  void close() { shell(tmux() + " kill-server 2>/dev/null"); }

  void keys(const std::string& keys) { shell(tmux() + " send-keys -t game " + keys); }
  void text(const std::string& text) { shell(tmux() + " send-keys -t game -l " + quoted(text)); }
  std::string screen() { return shell(tmux() + " capture-pane -t game -p").output; }
  // The screen with its colours, as the terminal's capture hands them out
  // row by row.
  AnsiScreen screenWithColours(int columns, int rows) {
    AnsiScreen screen(columns, rows, Charset::utf8);
    screen.feedRows(shell(tmux() + " capture-pane -t game -p -e").output);
    return screen;
  }
  std::string pid() {
    std::string out = shell(tmux() + " display-message -p -t game '#{pane_pid}'").output;
    return out.substr(0, out.find('\n'));
  }

  // Waits for the title, then Enter: the first menu's prompt is showing.
  bool toFirstMenu() {
    if (!waitFor("(Press Return To Continue)")) return false;
    keys("Enter");
    return waitFor("Well:)");
  }

  // Waits (up to a generous limit) until the screen shows `text`.
  bool waitFor(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string line(int row) {
    std::istringstream lines(screen());
    std::string text;
    for (int r = 0; r < row && std::getline(lines, text);) ++r;
    return text;
  }

 private:
  std::string tmux() const { return "LC_ALL=C.UTF-8 tmux -u -S " + quoted((directory_ / "socket").string()); }
  std::filesystem::path directory_;
};

// The fields of /proc/PID/stat, counted from 1 as proc(5) does; empty once
// the process is gone. (The game's name holds no blanks, so splitting on
// them is safe here.)
std::vector<std::string> processStat(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::vector<std::string> fields{""};
  for (std::string field; stat >> field;) fields.push_back(field);
  return fields.size() > 1 ? fields : std::vector<std::string>{};
}

const std::string binary = KB_BINARY;
// The game as the terminal's own process, so the pane's pid is the game's.
std::string game(const std::string& charset = "utf8") {
  return "cd /tmp && exec env KNUCKLEBOONDOCK_CHARSET=" + charset + " " + binary;
}

class EndToEndInDirectory : public kb::testing::InTemporaryDirectory {};

TEST_F(EndToEndInDirectory, TheTerminalShowsTheGameAndIsLeftAsItWasFound) {
  const std::string log = (directory() / "stty").string();
  Tmux tmux(80, 25,
            "stty -g > " + log + ".before; (cd /tmp && KNUCKLEBOONDOCK_CHARSET=utf8 " + binary + "); echo status=$? > " +
                log + ".status; stty -g > " + log + ".after; touch " + log + ".done; sleep 30");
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
  for (int i = 0; i < 100 && !std::ifstream(log + ".done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
  Tmux tmux(60, 20, game());
  EXPECT_TRUE(tmux.waitFor("needs a terminal of at least 80 columns"));
}

TEST(EndToEnd, AltDigitsTypeACharacterByItsCode) {
  Tmux tmux(80, 25, game());
  ASSERT_TRUE(tmux.toFirstMenu());
  tmux.keys("M-2 M-3 M-4 Enter");
  EXPECT_TRUE(tmux.waitFor("Sorry, you need to make a character."));
  EXPECT_NE(tmux.screen().find("Well:)Ω"), std::string::npos);
}

TEST(EndToEnd, AHangUpEndsTheProgramPromptly) {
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
  Tmux tmux(80, 25, game());
  ASSERT_TRUE(tmux.waitFor("(Press Return To Continue)"));
  const std::string pid = tmux.pid();
  // User and system time, fields 14 and 15.
  const auto cpuTicks = [&] {
    const auto fields = processStat(pid);
    return fields.size() > 15 ? std::stol(fields[14]) + std::stol(fields[15]) : -1;
  };
  const long before = cpuTicks();
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long after = cpuTicks();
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
      "printf 'q\\r'; sleep 0.3; printf 'x\\r'; sleep 0.3) | (" + game() + ") 2>&1");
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
  EXPECT_EQ(result.output.find("\xE2\x95\x94"), std::string::npos);     // never UTF-8
}

TEST(EndToEnd, ABadCharsetSettingStopsTheProgramAtStart) {
  const Result result = shell("KNUCKLEBOONDOCK_CHARSET=latin1 " + binary + " 2>&1 </dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("KNUCKLEBOONDOCK_CHARSET"), std::string::npos);
}

}  // namespace
