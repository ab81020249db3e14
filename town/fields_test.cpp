// The fields: both faces, the level gates of work and asking, the other
// answers, and the one action of a run that leaving does not give back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/screen_table.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

void enterFields(Session& session, float level, float fieldWorkLeft = 1) {
  session.state = testing::character("f");
  session.state.level = level;
  session.state.fieldWorkLeft = fieldWorkLeft;
  session.state.gold = 100;
  session.state.hitPoints = 5;
  session.state.maxHitPoints = 50;
}

const std::vector<std::string> fieldsText = {
    "",
    "You walk into the fields, not knowing what's there.  You see many people",
    "working very hard.  You hear lots of yelling and swaring.  You seem to",
    "like this place.  You find it relaxing and soothing.",
    "",
};

TEST(Fields, TheFullFaceWhileTheActionIsLeftAndTheShortOneAfter) {
  for (float fieldWorkLeft : {1.0f, 0.0f}) {
    Session session;
    enterFields(session, 1, fieldWorkLeft);
    session.console.printLine("left over from before");
    session.line("f");
    EXPECT_EQ(session.run(Screen::fieldsScreen), Screen::hub);
    EXPECT_TRUE(session.terminal.scriptDone());  // no key wait on the way out

    std::vector<std::string> expected = fieldsText;
    if (fieldWorkLeft != 0) {
      expected.push_back("[W]ork In The Fields");
      expected.push_back("[A]sk Someone Something");
    }
    expected.insert(expected.end(), {"[F]unk `Dis and Go to the Main Menu", "", "Well:) f", ""});
    EXPECT_EQ(session.rows(1, static_cast<int>(expected.size())), expected) << fieldWorkLeft;
    EXPECT_EQ(session.colourAt(2, 1), 2);
    EXPECT_EQ(session.colourAt(6, 1), 7);
    const int promptRow = static_cast<int>(expected.size()) - 1;
    EXPECT_EQ(session.colourAt(promptRow, 1), 10);
  }
}

TEST(Fields, WorkAndAskAreGatedByTheLevel) {
  const std::string workRefused = "Sorry, you aren't strong enough yet!!";
  const std::string askRefused = "They just walk away and laugh.";
  const std::string doneForTheDay = "You aren't strong enough to do that again this day.";
  const std::string worked = "You goto the fields to work and you find a sack of 20 gold.";
  const std::string talked = "They have a good conversation with you (you seem upto full strength).";
  struct Case {
    float level;
    std::vector<std::string> typed;
    std::vector<std::string> reply;
  };
  const Case cases[] = {
      {1, {"a", "A", "  a "}, {talked, doneForTheDay}},
      {3, {"a"}, {talked, doneForTheDay}},
      {3, {"w", "W"}, {workRefused}},
      {4, {"w"}, {workRefused}},
      {4, {"a", "A"}, {askRefused}},
      {6, {"w"}, {workRefused}},
      {6, {"a"}, {askRefused}},
      {7, {"w", "W", " w"}, {worked, doneForTheDay}},
      {7, {"a"}, {askRefused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(static_cast<int>(c.level)));
    Session fields;
    enterFields(fields, c.level);
    // A done action spends the day's work; the first line is in the prompt's
    // colour, the second in the refusal's.
    testing::AnswerCase outcome{"", Screen::fieldsScreen, c.reply, 0, testing::Waits::forAKey};
    if (c.reply.size() == 2) {
      outcome.lineColours = {10, 11};
      outcome.change = [hasWorked = c.reply[0] == worked, hasTalked = c.reply[0] == talked](GameState& state) {
        state.fieldWorkLeft = 0;
        if (hasWorked) state.gold = 120;
        if (hasTalked) state.hitPoints = 50;
      };
    } else {
      outcome.replyColour = 10;
    }
    std::vector<testing::AnswerCase> answers;
    testing::addAnswers(answers, c.typed, outcome);
    testing::expectAnswers(Screen::fieldsScreen, fields.state, 10, "Well:) ", answers);
  }
}

TEST(Fields, AskingSetsTheHitPointsToTheMaximumEitherWay) {
  for (float hitPoints : {1.0f, 19.6f, 80.0f}) {
    Session session;
    enterFields(session, 2);
    session.state.hitPoints = hitPoints;
    session.line("a").anyKey();
    session.run(Screen::fieldsScreen);
    EXPECT_EQ(session.state.hitPoints, 50) << hitPoints;
  }
}

TEST(Fields, OtherAnswersAreScolded) {
  struct Case {
    float fieldWorkLeft;
    std::vector<std::string> typed;
  };
  // Once the action is spent, work and ask are wrong answers too.
  const Case cases[] = {
      {1, {"", "work", "ask", "x", "q", "ww"}},
      {0, {"w", "W", "a", "A", "", "x"}},
  };
  for (const Case& c : cases) {
    Session fields;
    enterFields(fields, 7, c.fieldWorkLeft);
    std::vector<testing::AnswerCase> answers;
    testing::addAnswers(answers, c.typed,
                        {"", Screen::fieldsScreen, {"Sorry, try again (DUMBASS)."}, 11, testing::Waits::forAKey});
    const int promptRow = c.fieldWorkLeft != 0 ? 10 : 8;
    testing::expectAnswers(Screen::fieldsScreen, fields.state, promptRow, "Well:) ", answers);
  }
}

TEST(Fields, TheActionStaysUsedUpAfterLeavingAndComingBack) {
  Session session;
  enterFields(session, 7);
  session.line("w").anyKey().line("F").line("g").line("w").anyKey();
  EXPECT_EQ(session.run(Screen::fieldsScreen), Screen::fieldsScreen);
  EXPECT_EQ(session.run(Screen::fieldsScreen), Screen::hub);
  EXPECT_EQ(session.run(Screen::hub), Screen::mainMenu);
  EXPECT_EQ(session.run(Screen::mainMenu), Screen::fieldsScreen);
  EXPECT_EQ(session.run(Screen::fieldsScreen), Screen::fieldsScreen);
  EXPECT_TRUE(session.terminal.scriptDone());

  EXPECT_EQ(session.state.gold, 120);
  EXPECT_EQ(session.state.fieldWorkLeft, 0);
  EXPECT_EQ(session.row(6), "[F]unk `Dis and Go to the Main Menu");
  EXPECT_EQ(session.row(9), "Sorry, try again (DUMBASS).");
}

}  // namespace
}  // namespace kb
