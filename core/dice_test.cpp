// The dice: rolls of INT(rnd() * sides) + 1 from the generator, as a test
// rigs them.
#include "core/dice.h"

#include <gtest/gtest.h>

#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

TEST(Dice, RiggedRollsComeUpAsAsked) {
  Session session;
  session.rigRolls({{10, 9}, {10, 5}, {10, 5}, {12, 12}});
  EXPECT_EQ(session.dice.roll(10), 9);
  EXPECT_EQ(session.dice.roll(10), 5);
  EXPECT_EQ(session.dice.roll(10), 5);
  EXPECT_EQ(session.dice.roll(12), 12);
}

}  // namespace
}  // namespace kb
