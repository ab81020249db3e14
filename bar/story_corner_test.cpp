// The story corner: the full menu while a personal story is left and the
// short one after, their answers, and the two personal stories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bar/bar_test.h"

namespace kb {
namespace {

using namespace testing;

const std::vector<std::string> girls = {
    "You sit down and all of these girls around their 25's surround you wanting",
    "to listen to a story.  You tell them, Yeah I know a few I think I'll tell",
    "you something called...........",
};

GameState withStoriesLeft(float storiesLeft) {
  GameState state = barGoer();
  state.storiesLeft = storiesLeft;
  return state;
}

TEST(StoryCorner, FullAndShortMenusDifferInTheirEntriesAndOneExclamationMark) {
  Session full;
  full.state = withStoriesLeft(1);
  full.console.printLine("left over");
  full.line("s");
  full.run(Screen::storyCorner);
  expectRows(full, 1, girls, 2);
  expectRows(full, 4,
             {"", "[L]ittle Red Riding Hood", "[T]hree Little Pigs", "[D]obbs's story", "[M]ort's Story",
              "[S]crew The Girls, You got more important things to do", ""},
             10);
  EXPECT_EQ(full.row(11), "Well:) s");
  EXPECT_EQ(full.colourAt(11, 1), 9);

  Session shortMenu;
  shortMenu.state = withStoriesLeft(0);
  shortMenu.line("s");
  shortMenu.run(Screen::storyCorner);
  expectRows(shortMenu, 1, girls, 2);
  expectRows(shortMenu, 4,
             {"", "[L]ittle Red Riding Hood", "[T]hree Little Pigs",
              "[S]crew The Girls, You got more important things to do!", ""},
             10);
  EXPECT_EQ(shortMenu.row(9), "Well:) s");
}

TEST(StoryCorner, Answers) {
  const std::vector<std::string> laugh = {"You tell them about little Red Riding Hood and they laugh at you!!"};
  const std::vector<std::string> kickedOut = {"They start to giggle and kick you out of the bar!"};
  const std::vector<std::string> tryAgain = {"Try again dumbass."};
  const std::vector<AnswerCase> bothMenus = {
      {"l", Screen::barHall, laugh, 9, Waits::forAKey},
      {"L", Screen::barHall, laugh, 9, Waits::forAKey},
      {"t", Screen::hub, kickedOut, 9, Waits::forAKey},
      {"T", Screen::hub, kickedOut, 9, Waits::forAKey},
      {"s", Screen::barHall},
      {"S", Screen::barHall},
      {"x", Screen::storyCorner, tryAgain, 13, Waits::forAKey},
      {"", Screen::storyCorner, tryAgain, 13, Waits::forAKey},
  };

  std::vector<AnswerCase> full = bothMenus;
  addAnswers(full, {"d", "D"}, {"", Screen::dobbsStory});
  addAnswers(full, {"m", "M"}, {"", Screen::mortStory});
  expectAnswers(Screen::storyCorner, withStoriesLeft(1), 11, "Well:) ", full);

  // Without a personal story to tell, "d" and "m" are wrong answers.
  std::vector<AnswerCase> shortMenu = bothMenus;
  addAnswers(shortMenu, {"d", "D", "m", "M"}, {"", Screen::storyCorner, tryAgain, 13, Waits::forAKey});
  expectAnswers(Screen::storyCorner, withStoriesLeft(0), 9, "Well:) ", shortMenu);
}

TEST(StoryCorner, TheClassmateStoryUsesUpTheStoryAndWaitsForEnterAlone) {
  Session session;
  session.state = withStoriesLeft(1);
  session.type("x").type(" ").type("\x1b[B").type("\r");
  EXPECT_EQ(session.run(Screen::dobbsStory), Screen::barHall);
  EXPECT_TRUE(session.terminal.scriptDone());

  expectRows(session, 1,
             {
                 "        A long time ago when I was what you call friends with Dobbs, one day",
                 "in school, his friend Corran (and my friend) said, Mickey Mouse fucking sucks!",
                 "As you know, Dobbs loves Mickey.  So when I heard that I don't like Mickey too",
                 "much so I said, Yeah.  Then Dobbs turned around and said, I'm not friends",
                 "with you or you (pointing to Corran and I).  So later on that day I said, Dobbs",
                 "FUCK YOU!!!.  He went to the bathroom and cried.  This happened in late in",
                 "the first quarter.  Right now when I'm making this game, we only have 18 days",
                 "of school left.  He hasn't even said one word to me.  Well, that's the story",
                 "with Dobbs Crumwaddle in this game.",
             },
             2);
  expectRows(session, 10, {""});
  expectRows(session, 11,
             {"They giggle at your story and start to say that Dobbs musta been one hell", "of an ASSHOLE!!!"}, 10);
  expectRows(session, 13, {"", "                         (Press Return To Continue)", ""}, 12);

  GameState expected = withStoriesLeft(0);
  EXPECT_TRUE(sameState(session.state, expected));

  Session withoutEnter;
  withoutEnter.state = withStoriesLeft(1);
  withoutEnter.type(" ");
  withoutEnter.run(Screen::dobbsStory);
  EXPECT_TRUE(withoutEnter.ranDry);
}

TEST(StoryCorner, TheFatherStoryAddsFiveHitPointsPastTheMaximumAndAnyKeyGoesOn) {
  Session session;
  session.state = withStoriesLeft(1);
  session.state.hitPoints = 18;
  session.type("\x1b[A");
  EXPECT_EQ(session.run(Screen::mortStory), Screen::barHall);
  EXPECT_TRUE(session.terminal.scriptDone());

  expectRows(session, 1,
             {
                 "        Now to the story about Mort.  He's my dad. He's the coolest dad there",
                 "is.  He buys me all kinds of computer games lends me money when I need it.",
                 "I put him in the game because when ever I call him that, my brother's friends,",
                 "that are like 18 right after me say, Hey Mort, how's it going?.  He doesn't",
                 "like the name too much when we call him that but he doesn't say anything.",
             },
             2);
  expectRows(session, 6,
             {
                 "",
                 "They look very serious for awhile and then break out laughing, you can't",
                 "seem to charm these girls with any stories.  They find the story about",
                 "him very moving.  They fall in instant love with because of the kindness",
                 "about older men and women.  You see more refreshed thinking about girls",
                 "that are hoping every day you come back alive.",
                 "",
             },
             10);

  GameState expected = withStoriesLeft(0);
  expected.hitPoints = 23;
  EXPECT_TRUE(sameState(session.state, expected));
  EXPECT_GT(session.state.hitPoints, session.state.maxHitPoints);
}

}  // namespace
}  // namespace kb
