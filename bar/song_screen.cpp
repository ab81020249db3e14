// The drunk: one song a run, then only a way to run away from him.
#include <string>
#include <string_view>
#include <vector>

#include "core/screen_helpers.h"
#include "bar/bar_screens.h"

namespace kb {

namespace {

enum class SongChoice { redRoses, onTheEdge, leave };

const std::vector<Answer<SongChoice>>& songAnswers() {
  static const std::vector<Answer<SongChoice>> answers = {
      {{"r", "R"}, SongChoice::redRoses},
      {{"l", "L"}, SongChoice::onTheEdge},
      {{"q", "Q"}, SongChoice::leave},
  };
  return answers;
}

// Once he has sung, [R]un Away is the only answer.
const std::vector<Answer<SongChoice>>& sungAnswers() {
  static const std::vector<Answer<SongChoice>> answers = {
      {{"r", "R"}, SongChoice::leave},
  };
  return answers;
}

}  // namespace

// Whether he still sings is decided afresh on every entry.
Screen songScreen(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  const bool songLeft = state.songsLeft != 0;
  console.clearScreen();
  console.setColor(2);
  console.printLine();
  console.printLine("He asks you what song you want him to sing?");
  console.setColor(11);
  console.printLine();
  if (songLeft) {
    printLines(console, {"[R]ed Roses Red Roses", "[L]ivin' on The Edge", "[Q]uit"});
  } else {
    console.printLine("[R]un Away");
  }
  // The replies stay in the prompt's colour.
  console.setColor(10);
  console.printLine();
  const SongChoice* choice = ask<SongChoice>(console, Reading::item, "Well:> ",
                                             songLeft ? songAnswers() : sungAnswers(), {.colour = 2, .line = "No."});
  if (!choice) return Screen::songScreen;
  switch (*choice) {
    case SongChoice::redRoses:
      // No cap: the song may lift hit points past their maximum.
      state.hitPoints = state.hitPoints + 5;
      console.printLine("The song seems to have raised your hitpoints by 5.");
      state.songsLeft = 0;
      console.waitAnyKey();
      return Screen::barHall;
    case SongChoice::onTheEdge:
      // Refused below level 5, and then he has not sung: the offer stands.
      if (state.level < 5) {
        console.printLine("You can't take the music!!");
        console.waitAnyKey();
        return Screen::barHall;
      }
      console.printLine("You seem to have more gold in your pocket.");
      state.gold = state.gold + 100;
      state.songsLeft = 0;
      console.waitAnyKey();
      return Screen::barHall;
    case SongChoice::leave: return Screen::barHall;
  }
  return Screen::songScreen;
}

}  // namespace kb
