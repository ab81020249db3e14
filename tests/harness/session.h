// A game session on the fake terminal: type keys and lines, run screens and
// read the screen model as the player would see it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "shell/game_state.h"
#include "shell/screen.h"
#include "shell/screen_machine.h"
#include "tests/harness/fake_terminal.h"

namespace kb::testing {

class Session {
 public:
  explicit Session(Charset charset = Charset::utf8) : terminal(charset), console(terminal, clock) {}

  // Typed text, UTF-8 as a player's terminal sends it.
  Session& type(const std::string& text) {
    terminal.type(text);
    return *this;
  }
  // A typed line, ended with Enter.
  Session& line(const std::string& text) { return type(text + "\r"); }
  Session& pause() {
    terminal.pause();
    return *this;
  }
  // A key for a "press any key" wait. (Enter is "\r", Up "\x1b[A"; a lone
  // Esc is "\x1b" followed by pause().)
  Session& anyKey() { return type(" "); }

  // Runs one screen; empty when the program ended in it.
  std::optional<Screen> run(Screen screen) {
    try {
      return runScreen(screen, console, state);
    } catch (const ProgramEnd&) {
      ended = true;
      return std::nullopt;
    }
  }

  // Runs screens from `screen` until `target` is next, the program ends or
  // `limit` screens have run; returns the screens that ran.
  std::vector<Screen> runUntil(Screen screen, Screen target, int limit = 1000) {
    std::vector<Screen> trail;
    std::optional<Screen> next = screen;
    while (next && limit-- > 0) {
      trail.push_back(*next);
      next = run(*next);
      if (next == target) break;
    }
    last = next;
    return trail;
  }

  // Row `row` (1-25) as UTF-8 with trailing blanks removed.
  std::string row(int row) const { return console.screen().rowText(row); }
  std::vector<std::string> rows() const {
    std::vector<std::string> all;
    for (int r = 1; r <= ScreenModel::rows; ++r) all.push_back(row(r));
    return all;
  }
  // The first row whose text contains `text`, or 0.
  int findRow(const std::string& text) const {
    for (int r = 1; r <= ScreenModel::rows; ++r)
      if (row(r).find(text) != std::string::npos) return r;
    return 0;
  }
  int colourAt(int row, int column) const { return console.screen().cell(row, column).colour; }

  FixedClock clock;
  FakeTerminal terminal;
  Console console;
  GameState state;
  bool ended = false;
  std::optional<Screen> last;
};

}  // namespace kb::testing
