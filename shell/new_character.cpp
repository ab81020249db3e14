// Character creation: the sex question, the name with its confirmation, the
// password typed twice, and the opening story.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/screen_helpers.h"
#include "shell/shell_screens.h"

namespace kb {

namespace {

constexpr std::array<std::string_view, 5> welcome = {
    "        Well, I see you are a new player.  Maybe you've played this before",
    "or maybe not.  Well, here's semi-instructions.  What you have to do is get",
    "revenge by killing the evil force behind the attacks.  You'll read more about",
    "this in a few seconds.  Well, enough blabber from me.  Let's get to the",
    "game.",
};

constexpr std::array<std::string_view, 15> openingStory = {
    "        Now that you've answered those small questions, now we have to",
    "start the game.......  You wake up in a small tavern, not knowing where",
    "you are.  You ask everyone where this place is but everyone just laughs",
    "at you.  So, you take out your Sub-Machine gun and blow them all away!!",
    "Now, no one is laughing anymore except for you.  You walk out and see it's",
    "around the 2100's.  You see about 10 guards heading for you with huge guns",
    "that look like they'll incinerate you with one hit.  They fire..... and",
    "you jump behind a storage tank filled with oil.  They hit the tank and it",
    "goes up in flames.  Letting you make a quick escape out of the town.  Now",
    "what you must do is take over the evil force that is making the town do",
    "what they don't want to do.  They make farmers and store workers as slaves!",
    "They take young childeren and whip them for fun.  What really gets to you is",
    "is you couldn't save your family from when they came to your house.  You ",
    "were helpless and wanted revenge from them killing your parents in front of",
    "your eyes.  Revenge is all you ask for.",
};

void askSex(Console& console, GameState& state) {
  console.setColor(3);
  printEmptyLines(console, 2);
  console.printLine("Are you (M/F)? ");
  const char key = waitForKey(console, "MmFf");
  state.sexAnswer = std::string(1, key);
  state.sexCode = key == 'M' || key == 'm' ? 1.0f : 2.0f;
}

// A rejected name is asked for again below the old one: nothing is cleared,
// so the player still sees what was typed before.
void askName(Console& console, GameState& state) {
  for (;;) {
    console.printLine();
    state.playerName = console.lineInput("What is your name: ");
    console.printLine();
    console.printText("Is ");
    console.printText(state.playerName);
    console.printLine(" what you want?");
    console.printLine("Well.... (Y/N)? ");
    // Nothing is echoed; only Y and N in either case are taken.
    if (isYes(waitForKey(console, "YyNn"))) return;
  }
}

void askPassword(Console& console, GameState& state) {
  for (;;) {
    console.printLine();
    state.password = console.lineInputMasked("What is your password: ");
    const std::string passwordAgain = console.lineInputMasked("Could you repeat that: ");
    if (state.password == passwordAgain) {
      console.printLine("Okay.");
      return;
    }
    console.printLine("Well, retry that.");
  }
}

}  // namespace

Screen newCharacter(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  console.setColor(7);
  printEmptyLines(console, 3);
  printLines(console, welcome);

  askSex(console, state);
  askName(console, state);
  askPassword(console, state);

  // The story runs past the bottom of the screen and scrolls it.
  console.setColor(9);
  printEmptyLines(console, 6);
  printLines(console, openingStory);
  printEmptyLines(console, 5);
  console.setColor(4);
  console.printLine("                          <Press any key to Continue>");
  console.waitAnyKey();
  return Screen::hub;
}

}  // namespace kb
