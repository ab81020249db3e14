// The toilet: its line goes under the menu, in brown, and any key leaves.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

TEST(ToiletTest, TheLineGoesUnderTheMenuAndAnyKeyGoesBackToTheHub) {
  for (const char* key : {" ", "\x1b[A"}) {
    Session session;
    session.console.setColor(11);
    session.console.printLine("Main menu");
    session.console.printLine("Your command:");
    session.type(key).pause();
    EXPECT_EQ(session.run(Screen::toiletScene), Screen::hub);
    EXPECT_TRUE(session.console.pollKey().empty());
    EXPECT_TRUE(session.terminal.scriptDone());

    EXPECT_EQ(session.row(1), "Main menu");
    EXPECT_EQ(session.row(2), "Your command:");
    EXPECT_EQ(session.row(3), "You find a good toilet and uuuuhhhh.... it finally comes out.");
    EXPECT_EQ(session.colourAt(1, 1), 11);
    EXPECT_EQ(session.colourAt(3, 1), 6);
    EXPECT_EQ(session.row(4), "");
  }
}

}  // namespace
}  // namespace kb
