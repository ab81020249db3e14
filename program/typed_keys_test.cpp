// Keys as a player types them at a real menu of the game, through the
// console's decoder and line editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

// The first menu with "q" typed, then `keys` (with the pause a short Alt
// code waits for), then `rest`; the screen once the caller hangs up.
std::vector<std::string> menuTypedWith(const std::string& keys, const std::string& rest) {
  Session session;
  session.line("");  // the title
  session.type("q");
  if (!keys.empty()) session.type(keys).pause();
  session.type(rest).hangUp();
  session.runUntil(Screen::titleScreen, Screen::titleScreen);
  return session.rows();
}

// An Alt code of a control character (or of 127) is no key at all: the game
// goes on, the line keeps what was typed and the screen shows nothing of it.
TEST(TypedKeys, AltCodesOfControlCharactersChangeNothingAtAMenu) {
  const std::vector<std::string> quitAsked = menuTypedWith("", "\r");
  ASSERT_NE(std::find(quitAsked.begin(), quitAsked.end(), "Are you sure (Y/N)?"), quitAsked.end());
  // A line that is no command: Enter or Backspace in the middle would make
  // it one.
  const std::vector<std::string> redrawn = menuTypedWith("", "x\r");
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {
      {"Alt+3", "\0333"},
      {"Alt+0 Alt+0 Alt+3", "\0330\0330\0333"},
      {"Alt+259", "\0332\0335\0339"},
      {"Alt+283", "\0332\0338\0333"},
      {"Alt+26", "\0332\0336"},
      {"Alt+127", "\0331\0332\0337"},
      {"Alt+8", "\0338"},
      {"Alt+13", "\0331\0333"},
      {"Alt+27", "\0332\0337"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(menuTypedWith(test.keys, "\r"), quitAsked) << test.name;
    EXPECT_EQ(menuTypedWith(test.keys, "x\r"), redrawn) << test.name << ", then x";
  }
}

}  // namespace
}  // namespace kb
