// The shared screen pieces: answer tables in order, the single-key wait, the
// dice, and the harness's rigged rolls they are tested with.
#include "core/screen_helpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/screen/cp437.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using namespace kb::literals;
using testing::Session;

TEST(ScreenHelpers, TheFirstRowListingTheWholeLineWins) {
  const std::vector<Answer<int>> table = {
      {{"a", "A"}, 1},
      {{"b", "a"}, 2},  // "a" again: never reached
      {{"Ω"_cp437}, 3},
  };
  struct Case {
    std::string_view line;
    const int* expected;
  };
  const int one = 1, two = 2, three = 3;
  for (const Case& c : std::vector<Case>{
           {"a", &one}, {"A", &one}, {"b", &two}, {"\xEA", &three}, {" a", nullptr}, {"a ", nullptr}, {"", nullptr}}) {
    SCOPED_TRACE(std::string(c.line));
    const int* found = findAnswer<int>(table, c.line);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, *c.expected);
    }
  }
}

TEST(ScreenHelpers, WaitForKeyDropsEveryOtherKeyWithoutOutput) {
  Session session;
  session.type("x").type("\x1b[A").type("\r").type("Z").type("q").type("y");
  EXPECT_EQ(waitForKey(session.console, "qQ"), 'q');
  EXPECT_EQ(session.console.pollKey(), Key::character('y'));  // the key after it is left alone
  EXPECT_EQ(session.row(1), "");
}

}  // namespace
}  // namespace kb
