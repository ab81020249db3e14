// The bar's bathroom: the row of six stalls, the two stalls with graffiti on
// the wall that pay for the right phrase, and the [Z] scene.
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/cp437.h"
#include "core/screen_helpers.h"
#include "bar/bar_screens.h"

namespace kb {

namespace {

using namespace kb::literals;

// The pictures are written as they look on the screen, one row a line,
// between a newline after the opening delimiter and one before the closing.
constexpr std::string_view stallRow = R"(
  _______  _______  _______  _______  _______  _______
 /       \/       \/       \/       \/       \/       \
 |       ||       ||       ||       ||       ||       |
 |       ==       ==       ==       ==       ==       |
 |       ||       ||       ||       ||       ||       |
 |°  1   ||°  2   ||°  3   ||°  4   ||°  5   ||°  6   |
 |       ||       ||       ||       ||       ||       |
 |       ==       ==       ==       ==       ==       |
 |       ||       ||       ||       ||       ||       |
 \_______/\_______/\_______/\_______/\_______/\_______/
)"_cp437;

constexpr std::string_view firstWall = R"(
             ___________________________________
            /                                   \
            |                                   |
            |       for a good time call:       |
            |            5                      |
            |             5                     |
            |              5-01                 |
            |                 7                 |
            |                  2                |
            |                                   |
            |                          ____     |
            |                       \ /    \ /  |
            |                        -|    |-   |
            |                         \____/    |
            |                          \__/     |
            |                                   |
            |                                   |
            \___________________________________/
)"_cp437;

constexpr std::string_view secondWall = R"(
             ___________________________________
            /                                   \
            |                                   |
            |                                   |
            |    to hear s     e                |
            |             o   n   c a y c       |
            |              m o     r z   a      |
            |               e             l     |
            |                              l:┐  |
            |             555-0134  «────────┘  |
            |               a          ____     |
            |                s      \ /    \ /  |
            |                 k      -|    |-   |
            |                         \____/    |
            |                   for:   \__/     |
            |                       Jonno       |
            |                                   |
            \___________________________________/
)"_cp437;

// Prints a picture written as above, one printLine per row.
void printPicture(Console& console, std::string_view picture) {
  picture.remove_prefix(1);
  while (!picture.empty()) {
    const std::size_t end = picture.find('\n');
    console.printLine(picture.substr(0, end));
    picture.remove_prefix(end + 1);
  }
}

enum class StallChoice { first, second, closed, leave };

const std::vector<Answer<StallChoice>>& stallAnswers() {
  static const std::vector<Answer<StallChoice>> answers = {
      {{"1"}, StallChoice::first},
      {{"2"}, StallChoice::second},
      {{"3", "4", "5", "6"}, StallChoice::closed},
      {{"q", "Q"}, StallChoice::leave},
  };
  return answers;
}

enum class StallAnswer { leave, phrase };

// The phrase in its three accepted forms; any other capitals do not count.
const std::vector<Answer<StallAnswer>>& wallAnswers() {
  static const std::vector<Answer<StallAnswer>> answers = {
      {{"q", "Q"}, StallAnswer::leave},
      {{"take a shit", "Take a shit", "TAKE A SHIT"}, StallAnswer::phrase},
  };
  return answers;
}

enum class ZlapAnswer { slap, reconsider };

const std::vector<Answer<ZlapAnswer>>& zlapAnswers() {
  static const std::vector<Answer<ZlapAnswer>> answers = {
      {{"s", "S"}, ZlapAnswer::slap},
      {{"r", "R"}, ZlapAnswer::reconsider},
  };
  return answers;
}

// Both working stalls: a wall to read and a phrase to type. The phrase pays
// every time it is typed.
Screen stall(Console& console, GameState& state, std::string_view wall, Screen self) {
  console.clearScreen();
  console.setColor(8);
  printPicture(console, wall);
  console.printLine();
  // The replies stay in the prompt's colour.
  console.setColor(12);
  const StallAnswer* choice = ask<StallAnswer>(console, Reading::item, "Well:) ", wallAnswers(),
                                               {.line = "Say something like take a shit or something."});
  if (!choice) return self;
  switch (*choice) {
    case StallAnswer::leave: return Screen::barHall;
    case StallAnswer::phrase:
      console.printLine("Damn, it comes out and you get 100 gold!!");
      state.gold = state.gold + 100;
      console.waitAnyKey();
      return Screen::barHall;
  }
  return self;
}

}  // namespace

Screen stallChooser(ScreenContext& context) {
  Console& console = context.console;
  console.clearScreen();
  console.printLine();
  console.setColor(6);
  console.printLine("You see six stalls lined up.  Which one will you go into? ");
  printEmptyLines(console, 2);
  console.setColor(7);
  printPicture(console, stallRow);
  printEmptyLines(console, 2);
  console.setColor(2);
  console.printLine("[1] [2] [3] [4] [5] [6] stalls");
  console.printLine("[Q]uit");
  console.printLine();
  console.setColor(10);
  // A refusal is gone at once: the redraw clears it without waiting for a key.
  const StallChoice* choice = ask<StallChoice>(console, Reading::item, "Well:> ", stallAnswers(),
                                               {.line = "Sorry, try again.", .pause = Refusal::Pause::none});
  if (!choice) return Screen::stallChooser;
  switch (*choice) {
    case StallChoice::first: return Screen::firstStall;
    case StallChoice::second: return Screen::secondStall;
    case StallChoice::closed:
      console.setColor(12);
      console.printLine(notAvailableNotice);
      console.waitAnyKey();
      return Screen::stallChooser;
    case StallChoice::leave: return Screen::barHall;
  }
  return Screen::stallChooser;
}

Screen firstStall(ScreenContext& context) {
  return stall(context.console, context.state, firstWall, Screen::firstStall);
}

Screen secondStall(ScreenContext& context) {
  return stall(context.console, context.state, secondWall, Screen::secondStall);
}

Screen zlapScene(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  console.setColor(7);
  if (state.sexCode == 2) {
    console.setColor(30);  // blinking yellow
    console.printLine("Sorry, you really can't do that!");
    console.waitAnyKey();
    return Screen::barHall;
  }
  console.printLine();
  printLines(console,
             {"You walk into the bathroom into one of the stalls, making sure that no",
              "one else is in the room.  You unzip your pants and find that you are a", "what you call, dumb!!"});
  console.setColor(12);
  console.printLine();
  printLines(console, {"[S]lap It Around", "[R]econsider and Leave"});
  console.printLine();
  console.setColor(3);
  const ZlapAnswer* choice = ask<ZlapAnswer>(console, Reading::item, "Well:> ", zlapAnswers(),
                                             {.colour = 5, .line = "Sorry, try again stupid!"});
  // Back from the top, so the refusal test is made again.
  if (!choice) return Screen::zlapScene;
  switch (*choice) {
    case ZlapAnswer::slap:
      console.setColor(11);
      console.printLine("You take it and slap it hard!!  It feels good!");
      console.waitAnyKey();
      return Screen::barHall;
    case ZlapAnswer::reconsider: return Screen::barHall;
  }
  return Screen::zlapScene;
}

}  // namespace kb
