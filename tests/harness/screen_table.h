// A screen's cases checked as one table, each run on a fresh session from a
// given state. expectAnswers takes a line typed at the screen's prompt: what
// it prints below, whether it waits for a key, where it goes and how it
// changes the game state; its rows are compared as the CP437 codes of all
// 80 cells. expectKeyCases takes the keys a screen reads, anywhere on the
// screen: where it stops, rows as text, cells' colours, the state, and rigged
// dice or the clears where a case needs them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/screen/cp437.h"
#include "console/screen/screen_model.h"
#include "tests/harness/session.h"

namespace kb::testing {

// Rows `first` on hold these lines (UTF-8 here), compared as the CP437 codes
// of all 80 cells; each non-blank cell has `colour` unless it is 0.
inline void expectRows(const Session& session, int first, const std::vector<std::string>& lines, int colour = 0) {
  int row = first;
  for (const std::string& line : lines) {
    std::string codes = toCp437(line);
    codes.resize(ScreenModel::columns, ' ');
    EXPECT_EQ(session.console.screen().rowCodes(row), codes) << "row " << row;
    for (int column = 1; colour != 0 && column <= ScreenModel::columns; ++column)
      if (session.console.screen().cell(row, column).code != ' ') {
        EXPECT_EQ(session.colourAt(row, column), colour) << "row " << row << " column " << column;
      }
    ++row;
  }
}

// The prompt's row once `typed` is echoed after it, as the player sees it:
// trailing blanks, of the prompt or the answer, are not shown.
inline std::string echoed(const std::string& prompt, const std::string& typed) {
  std::string row = prompt + typed;
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

enum class Waits { no, forAKey };

// One line typed at a screen and what it does: the next screen (none when
// the program ends), the reply printed below the prompt, its colour (of
// every non-blank cell; 0 checks none) or, for a reply in several colours,
// each line's, whether a key ends the reply, and how the state changes.
struct AnswerCase {
  std::string typed;
  std::optional<Screen> next;
  std::vector<std::string> reply = {};
  int replyColour = 0;
  Waits waits = Waits::no;
  std::function<void(GameState&)> change = {};
  std::vector<int> lineColours = {};
};

// The same answer for each of several typings (both cases of a letter, say):
// `outcome` with its `typed` replaced by each in turn, added to `cases`.
inline void addAnswers(std::vector<AnswerCase>& cases, const std::vector<std::string>& typings,
                       const AnswerCase& outcome) {
  for (const std::string& typed : typings) {
    AnswerCase answer = outcome;
    answer.typed = typed;
    cases.push_back(std::move(answer));
  }
}

// Runs `screen` once per case from `before`, the answer typed after the
// prompt on `promptRow`, then a spare key that only a waiting reply reads.
inline void expectAnswers(Screen screen, const GameState& before, int promptRow, const std::string& prompt,
                          const std::vector<AnswerCase>& cases) {
  for (const AnswerCase& answer : cases) {
    SCOPED_TRACE("typed \"" + answer.typed + "\"");
    Session session;
    session.state = before;
    session.line(answer.typed).anyKey();

    EXPECT_EQ(session.run(screen), answer.next);
    EXPECT_FALSE(session.ranDry);
    EXPECT_EQ(session.ended, !answer.next.has_value());
    EXPECT_EQ(session.row(promptRow), echoed(prompt, answer.typed));
    const int replyRow = promptRow + 1;
    if (answer.lineColours.empty()) {
      expectRows(session, replyRow, answer.reply, answer.replyColour);
    } else {
      for (std::size_t line = 0; line < answer.reply.size(); ++line)
        expectRows(session, replyRow + static_cast<int>(line), {answer.reply[line]}, answer.lineColours.at(line));
    }
    const int rowBelow = replyRow + static_cast<int>(answer.reply.size());
    EXPECT_EQ(session.row(rowBelow), "") << "row " << rowBelow;
    EXPECT_EQ(session.terminal.scriptDone(), answer.waits == Waits::forAKey);

    GameState expected = before;
    if (answer.change) answer.change(expected);
    EXPECT_TRUE(sameState(session.state, expected));
  }
}

// One cell's colour, by row and column (1-based).
struct ColourAt {
  int row;
  int column;
  int colour;
};

// Where a screen run by keys stops: it returns its successor, the program
// ends in it, or it is still waiting for keys the script does not hold.
enum class Stops { withNext, programEnds, waitingForKeys };
// Whether the rows after the expected ones are checked blank, to the
// screen's last row.
enum class Below { unchecked, blank };
// Whether the screen leaves keys of the script unread.
enum class KeysLeft { none, some };
// What follows the last key: nothing, or a pause that ends a lone Esc or a
// cursor key's sequence as a real terminal's silence would.
enum class ThenPause { no, yes };

// One run of a screen by keys: what is typed (one string after the other,
// a line's Enter written out), where it goes, the rows from `firstRow` on,
// some cells' colours and how the state changes.
struct KeyCase {
  std::string label;
  std::vector<std::string> keys;
  std::optional<Screen> next = std::nullopt;
  int firstRow = 1;
  std::vector<std::string> rows = {};
  std::vector<ColourAt> colours = {};
  std::function<void(GameState&)> change = {};
  Stops stops = Stops::withNext;
  Below below = Below::unchecked;
  KeysLeft keysLeft = KeysLeft::none;
  ThenPause thenPause = ThenPause::no;
  // The next rolls of the dice, when the case rigs them.
  std::vector<Roll> rolls = {};
  // How often the screen clears, when the case checks it.
  std::optional<std::uint64_t> clears = std::nullopt;
};

// Runs `screen` once per case from `before`, after `prepare` (what the
// screen before it left on the console, say) when given; the state changes
// from what it is after `prepare`.
inline void expectKeyCases(Screen screen, const GameState& before, const std::vector<KeyCase>& cases,
                           const std::function<void(Session&)>& prepare = {}) {
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.label);
    Session session;
    session.state = before;
    if (prepare) prepare(session);
    GameState expected = session.state;
    if (c.change) c.change(expected);
    for (const std::string& key : c.keys) session.type(key);
    if (c.thenPause == ThenPause::yes) session.pause();
    if (!c.rolls.empty()) session.rigRolls(c.rolls);

    const std::uint64_t clearsBefore = session.console.screen().clearCount();
    const std::optional<Screen> next = session.run(screen);
    if (c.clears) {
      EXPECT_EQ(session.console.screen().clearCount() - clearsBefore, *c.clears);
    }
    EXPECT_EQ(session.ended, c.stops == Stops::programEnds);
    EXPECT_EQ(session.ranDry, c.stops == Stops::waitingForKeys);
    if (c.stops == Stops::withNext) {
      EXPECT_EQ(next, c.next);
    }
    // Every key typed was taken whole: reading on finds no key, half read in
    // the console or left in the script, only a closing pause or the end.
    if (c.stops == Stops::withNext && c.keysLeft == KeysLeft::none) {
      try {
        EXPECT_TRUE(session.console.pollKey().empty()) << "a key was left unread";
      } catch (const ScriptRanDry&) {
      }
    }
    EXPECT_EQ(session.terminal.scriptDone(), c.keysLeft == KeysLeft::none);
    int row = c.firstRow;
    for (const std::string& text : c.rows) {
      EXPECT_EQ(session.row(row), text) << "row " << row;
      ++row;
    }
    for (; c.below == Below::blank && row <= ScreenModel::rows; ++row) EXPECT_EQ(session.row(row), "") << "row " << row;
    for (const ColourAt& cell : c.colours)
      EXPECT_EQ(session.colourAt(cell.row, cell.column), cell.colour)
          << "row " << cell.row << " column " << cell.column;

    EXPECT_TRUE(sameState(session.state, expected));
  }
}

}  // namespace kb::testing
