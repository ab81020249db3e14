// A screen's answers checked as one table: each line typed at the screen's
// prompt, what it prints below, whether it waits for a key, where it goes and
// how it changes the game state. Rows are compared with the screen as the
// CP437 codes of all 80 cells.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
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
    std::string echo = prompt + answer.typed;
    echo.erase(echo.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.row(promptRow), echo);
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
    EXPECT_EQ(session.state, expected);
  }
}

}  // namespace kb::testing
