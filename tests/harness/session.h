// A game session on the fake terminal: type keys and lines, run screens and
// read the screen model as the player would see it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/random.h"
#include "console/screen/cp437.h"
#include "console/screen/screen_model.h"
#include "core/game.h"
#include "core/game_state.h"
#include "core/screen.h"
#include "core/screen_context.h"
#include "program/screen_machine.h"
#include "settings/settings.h"
#include "tests/harness/fake_terminal.h"
#include "tests/harness/game_state_printer.h"

namespace kb::testing {

// One wanted roll: a die of `sides` sides coming up `value`.
struct Roll {
  int sides;
  int value;
};

// The first generator state from which the rolls come up in this order, each
// as INT(rnd() * sides) + 1. Lets a fight test say "the monster is 9 and hits
// for 5" instead of recomputing the generator.
inline std::uint32_t stateGivingRolls(const std::vector<Roll>& rolls) {
  for (std::uint32_t start = 0; start < (1u << 24); ++start) {
    Random random;
    random.setState(start);
    bool matches = true;
    for (const Roll& wanted : rolls) {
      const int value = static_cast<int>(random.next() * static_cast<float>(wanted.sides)) + 1;
      if (value != wanted.value) {
        matches = false;
        break;
      }
    }
    if (matches) return start;
  }
  throw std::logic_error("no generator state gives these rolls");
}

// The generator's state after `draws` more draws from `start`: what a screen
// that rolls so many dice leaves behind.
inline std::uint32_t stateAfterDraws(std::uint32_t start, int draws) {
  Random random;
  random.setState(start);
  for (int draw = 0; draw < draws; ++draw) random.next();
  return random.state();
}

// A player as after the title and character creation: the start values of a
// run and a character of the given sex ("m", "M", "f" or "F") and name. A
// test sets whatever else it needs on top.
inline GameState character(const std::string& sex = "m", const std::string& name = {}) {
  GameState state = startOfRun();
  state.sexAnswer = sex;
  state.sexCode = sex == "m" || sex == "M" ? 1.0f : 2.0f;
  state.playerName = name;
  return state;
}

class Session {
 public:
  explicit Session(Charset charset = Charset::utf8, TerminalCapabilities capabilities = {})
      : terminal(charset, TerminalSize{80, 25}, capabilities),
        console(terminal, clock),
        game(console, clock, settings),
        dice(game.dice),
        graphics(game.graphics),
        state(game.state),
        context(game.context) {
    settings.charset = charset;
    terminal.keepTime(clock);
  }

  Session(Charset charset, BackgroundErase erase) : Session(charset, capabilitiesWith(erase)) {}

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
  // The caller goes away: end of input.
  Session& hangUp() {
    terminal.hangUp();
    return *this;
  }

  // The start values and a character of the given sex and name, as
  // character() has them, on a blank screen.
  Session& startWithCharacter(const std::string& sex = "m", const std::string& name = {}) {
    state = character(sex, name);
    return *this;
  }

  // The next rolls of the generator come up as given.
  Session& rigRolls(const std::vector<Roll>& rolls) {
    dice.generator().setState(stateGivingRolls(rolls));
    return *this;
  }

  // Runs one screen; empty when the program ended in it (`ended`) or when
  // the screen wanted more keys than the script holds (`ranDry`).
  std::optional<Screen> run(Screen screen) {
    try {
      return runScreen(screen, context);
    } catch (const ProgramEnd&) {
      ended = true;
    } catch (const ScriptRanDry&) {
      ranDry = true;
    }
    return std::nullopt;
  }

  // Runs screens from `screen` until `target` is next, the program ends, the
  // script runs dry or `limit` screens have run; returns the screens that ran.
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
  // Rows `first` to `final`, every row by default.
  std::vector<std::string> rows(int first = 1, int final = ScreenModel::rows) const {
    std::vector<std::string> part;
    for (int r = first; r <= final; ++r) part.push_back(row(r));
    return part;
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
  Settings settings;
  Game game;
  Dice& dice;
  GraphicsMode& graphics;
  GameState& state;
  ScreenContext& context;
  bool ended = false;
  bool ranDry = false;
  std::optional<Screen> last;
};

}  // namespace kb::testing
