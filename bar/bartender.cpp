// The old bartender: talking to him, and rubbing his head for the special
// move he offers, whose lesson ends the game.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/screen_helpers.h"
#include "bar/bar_screens.h"

namespace kb {

namespace {

constexpr std::array<std::string_view, 3> barmaid = {
    "You ask the barmaid where the tender is and she points to a old man sitting",
    "in a chair, playing poker.  She tells you, you better speak up a bit, he's",
    "not as keen as he used to be.  You walk over and well......",
};

constexpr std::array<std::string_view, 5> headRub = {
    "You ask to touch his round, bald, shining head, he says, sure.",
    "You rub it really hard and you finally see yourself in it.  He says, not",
    "to worry, my son, to take a dump you must overcome your fear of hights.",
    "Wait, that's not it.  If you want to learn a special move you must be ",
    "level 7 or higher.  If you are not.  Then you will die.",
};

enum class TalkChoice { askToTouch, leave };

const std::vector<Answer<TalkChoice>>& talkAnswers() {
  static const std::vector<Answer<TalkChoice>> answers = {
      {{"a", "A"}, TalkChoice::askToTouch},
      {{"s", "S"}, TalkChoice::leave},
  };
  return answers;
}

enum class RubChoice { learn, rubAgain, leave };

const std::vector<Answer<RubChoice>>& rubAnswers() {
  static const std::vector<Answer<RubChoice>> answers = {
      {{"l", "L"}, RubChoice::learn},
      {{"r", "R"}, RubChoice::rubAgain},
      {{"s", "S"}, RubChoice::leave},
  };
  return answers;
}

}  // namespace

Screen bartenderScreen(ScreenContext& context) {
  Console& console = context.console;
  console.clearScreen();
  console.printLine();
  console.setColor(2);
  printLines(console, barmaid);
  console.printLine();
  console.setColor(9);
  printLines(console, {"[A]sk If You Can Touch His bald Head", "[S]crew it, I hate talking to him"});
  console.printLine();
  console.setColor(3);
  const TalkChoice* choice =
      ask<TalkChoice>(console, Reading::item, "Well:> ", talkAnswers(), {.colour = 12, .line = "Try again."});
  if (!choice) return Screen::bartenderScreen;
  switch (*choice) {
    case TalkChoice::askToTouch: return Screen::headRubScreen;
    case TalkChoice::leave: return Screen::barHall;
  }
  return Screen::bartenderScreen;
}

Screen headRubScreen(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  console.printLine();
  console.setColor(2);
  printLines(console, headRub);
  console.setColor(10);
  console.printLine();
  printLines(console, {"[L]earn a Special Move (don't do this when you're level 6 or below)", "[R]ub his head again",
                       "[S]crew You, I don't want to hear this garbage!!"});
  console.printLine();
  console.setColor(8);
  const RubChoice* choice =
      ask<RubChoice>(console, Reading::item, "Well:> ", rubAnswers(), {.colour = 2, .line = "No."});
  if (!choice) return Screen::headRubScreen;
  switch (*choice) {
    case RubChoice::learn:
      // The lesson is the end of the game at any level: no move is taught,
      // no death screen is shown and no player log is written. Only a player
      // below level 7 is told why.
      if (state.level < 7) {
        console.printLine("I told you not to try this.");
        console.waitAnyKey();
      }
      console.endProgram();
    case RubChoice::rubAgain: return Screen::headRubScreen;
    case RubChoice::leave: return Screen::barHall;
  }
  return Screen::headRubScreen;
}

}  // namespace kb
