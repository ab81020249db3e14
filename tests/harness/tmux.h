// The real binary in a real terminal: a tmux server of the test's own, keys
// typed into it and the screen read back; and the binary run on pipes.
#pragma once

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

namespace kb::testing {

struct Result {
  int status = -1;
  std::string output;
};

inline Result shell(const std::string& command) {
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

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// tmux comes with the tests' packages; a test that plays in a real terminal
// skips where it is missing rather than failing on "tmux: not found".
inline bool tmuxInstalled() { return shell("command -v tmux >/dev/null").status == 0; }
#define KB_SKIP_WITHOUT_TMUX() \
  if (!::kb::testing::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed (apt-get install tmux)"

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

  // From the first menu, creates a character (sex "m" or "f") and waits
  // until the main menu is showing.
  bool newCharacter(const std::string& name, const std::string& sex = "m", const std::string& password = "pw") {
    text("n");
    keys("Enter");
    if (!waitFor("Are you (M/F)?")) return false;
    text(sex);
    if (!waitFor("What is your name:")) return false;
    text(name);
    keys("Enter");
    if (!waitFor("Well.... (Y/N)?")) return false;
    text("y");
    for (const char* prompt : {"What is your password:", "Could you repeat that:"}) {
      if (!waitFor(prompt)) return false;
      text(password);
      keys("Enter");
    }
    if (!waitFor("<Press any key to Continue>")) return false;
    keys("Space");
    return waitFor("║Knuckleboondock║");
  }

  // From the title to the main menu with a new male character.
  bool toMainMenu(const std::string& name = "Ann") { return toFirstMenu() && newCharacter(name); }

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
inline std::vector<std::string> processStat(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::vector<std::string> fields{""};
  for (std::string field; stat >> field;) fields.push_back(field);
  return fields.size() > 1 ? fields : std::vector<std::string>{};
}

// The processor time the process has used so far, user and system, in clock
// ticks (fields 14 and 15 of its stat); -1 once it is gone.
inline long cpuTicks(const std::string& pid) {
  const auto fields = processStat(pid);
  return fields.size() > 15 ? std::stol(fields[14]) + std::stol(fields[15]) : -1;
}

inline const std::string binary = KB_BINARY;
// The game as the terminal's own process, so the pane's pid is the game's.
inline std::string game(const std::string& charset = "utf8") {
  return "cd /tmp && exec env KNUCKLEBOONDOCK_CHARSET=" + charset + " " + binary;
}

}  // namespace kb::testing
