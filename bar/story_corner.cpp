// The story corner: the girls' menu of stories, full while a personal story
// is left to tell and short after it, and the two personal stories.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/screen_helpers.h"
#include "bar/bar_screens.h"

namespace kb {

namespace {

constexpr std::array<std::string_view, 3> girls = {
    "You sit down and all of these girls around their 25's surround you wanting",
    "to listen to a story.  You tell them, Yeah I know a few I think I'll tell",
    "you something called...........",
};

constexpr std::array<std::string_view, 9> classmateStory = {
    "        A long time ago when I was what you call friends with Dobbs, one day",
    "in school, his friend Corran (and my friend) said, Mickey Mouse fucking sucks!",
    "As you know, Dobbs loves Mickey.  So when I heard that I don't like Mickey too",
    "much so I said, Yeah.  Then Dobbs turned around and said, I'm not friends",
    "with you or you (pointing to Corran and I).  So later on that day I said, Dobbs",
    "FUCK YOU!!!.  He went to the bathroom and cried.  This happened in late in",
    "the first quarter.  Right now when I'm making this game, we only have 18 days",
    "of school left.  He hasn't even said one word to me.  Well, that's the story",
    "with Dobbs Crumwaddle in this game.",
};

constexpr std::array<std::string_view, 5> fatherStory = {
    "        Now to the story about Mort.  He's my dad. He's the coolest dad there",
    "is.  He buys me all kinds of computer games lends me money when I need it.",
    "I put him in the game because when ever I call him that, my brother's friends,",
    "that are like 18 right after me say, Hey Mort, how's it going?.  He doesn't",
    "like the name too much when we call him that but he doesn't say anything.",
};

constexpr std::array<std::string_view, 5> fatherStoryReaction = {
    "They look very serious for awhile and then break out laughing, you can't",
    "seem to charm these girls with any stories.  They find the story about",
    "him very moving.  They fall in instant love with because of the kindness",
    "about older men and women.  You see more refreshed thinking about girls",
    "that are hoping every day you come back alive.",
};

enum class Choice { redRidingHood, threePigs, classmate, father, leave };

// The short menu lacks the two personal stories, so "d" and "m" match nothing.
const std::vector<Answer<Choice>>& fullMenuAnswers() {
  static const std::vector<Answer<Choice>> answers = {
      {{"l", "L"}, Choice::redRidingHood}, {{"t", "T"}, Choice::threePigs}, {{"d", "D"}, Choice::classmate},
      {{"m", "M"}, Choice::father},        {{"s", "S"}, Choice::leave},
  };
  return answers;
}

const std::vector<Answer<Choice>>& shortMenuAnswers() {
  static const std::vector<Answer<Choice>> answers = {
      {{"l", "L"}, Choice::redRidingHood},
      {{"t", "T"}, Choice::threePigs},
      {{"s", "S"}, Choice::leave},
  };
  return answers;
}

}  // namespace

Screen storyCorner(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  const bool personalStoryLeft = state.storiesLeft != 0;
  console.clearScreen();
  console.setColor(2);
  printLines(console, girls);
  console.printLine();
  console.setColor(10);
  if (personalStoryLeft) {
    printLines(console, {"[L]ittle Red Riding Hood", "[T]hree Little Pigs", "[D]obbs's story", "[M]ort's Story",
                         "[S]crew The Girls, You got more important things to do"});
  } else {
    printLines(console, {"[L]ittle Red Riding Hood", "[T]hree Little Pigs",
                         "[S]crew The Girls, You got more important things to do!"});
  }
  console.printLine();
  // The two fairy-tale reactions stay in the prompt's colour.
  console.setColor(9);
  const Choice* choice =
      ask<Choice>(console, Reading::item, "Well:) ", personalStoryLeft ? fullMenuAnswers() : shortMenuAnswers(),
                  {.colour = 13, .line = "Try again dumbass."});
  if (!choice) return Screen::storyCorner;
  switch (*choice) {
    case Choice::redRidingHood:
      console.printLine("You tell them about little Red Riding Hood and they laugh at you!!");
      console.waitAnyKey();
      return Screen::barHall;
    case Choice::threePigs:
      console.printLine("They start to giggle and kick you out of the bar!");
      console.waitAnyKey();
      return Screen::hub;
    case Choice::classmate: return Screen::dobbsStory;
    case Choice::father: return Screen::mortStory;
    case Choice::leave: return Screen::barHall;
  }
  return Screen::storyCorner;
}

Screen dobbsStory(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  state.storiesLeft = state.storiesLeft - 1;
  console.setColor(2);
  printLines(console, classmateStory);
  console.printLine();
  console.setColor(10);
  console.printLine("They giggle at your story and start to say that Dobbs musta been one hell");
  console.printLine("of an ASSHOLE!!!");
  console.setColor(12);
  console.printLine();
  console.printLine("                         (Press Return To Continue)");
  console.waitEnter();
  return Screen::barHall;
}

Screen mortStory(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  state.storiesLeft = state.storiesLeft - 1;
  console.setColor(2);
  printLines(console, fatherStory);
  console.setColor(10);
  console.printLine();
  printLines(console, fatherStoryReaction);
  // No cap: the story may lift hit points past their maximum.
  state.hitPoints = state.hitPoints + 5;
  // No key line is shown; any key goes on.
  console.waitAnyKey();
  return Screen::barHall;
}

}  // namespace kb
