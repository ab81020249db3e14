// The screen model: the fit rule, wrapping, scrolling and erasing.
#include "console/screen/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace kb {
namespace {

TEST(ScreenModel, ItemThatDoesNotFitStartsOnTheNextRow) {
  ScreenModel screen;
  screen.printItem("Is ");
  screen.printItem(std::string(70, 'x'));
  screen.printItem(" what you want?");
  screen.newLine();
  EXPECT_EQ(screen.rowText(1), "Is " + std::string(70, 'x'));
  EXPECT_EQ(screen.rowText(2), " what you want?");
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ScreenModel, ItemLongerThanARowContinuesOnTheFollowingRows) {
  ScreenModel screen;
  screen.printItem("ab");
  screen.printItem(std::string(170, 'y'));
  EXPECT_EQ(screen.rowText(1), "ab");
  EXPECT_EQ(screen.rowText(2), std::string(80, 'y'));
  EXPECT_EQ(screen.rowText(3), std::string(80, 'y'));
  EXPECT_EQ(screen.rowText(4), std::string(10, 'y'));
}

TEST(ScreenModel, ItemThatExactlyFillsTheRowStaysOnIt) {
  ScreenModel screen;
  screen.printItem(std::string(75, 'a'));
  screen.printItem("12345");
  EXPECT_EQ(screen.rowText(1), std::string(75, 'a') + "12345");
  // An 80-character line takes one row: ending it does not leave a blank row.
  screen.newLine();
  screen.printItem("next");
  EXPECT_EQ(screen.rowText(2), "next");
}

TEST(ScreenModel, EndingALineOnRow24ScrollsAndRow25StaysBlank) {
  ScreenModel screen;
  for (int line = 1; line <= 30; ++line) {
    screen.printItem("line " + std::to_string(line));
    screen.newLine();
  }
  EXPECT_EQ(screen.rowText(1), "line 8");
  EXPECT_EQ(screen.rowText(23), "line 30");
  EXPECT_EQ(screen.rowText(24), "");
  EXPECT_EQ(screen.rowText(25), "");
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.scrollsSinceClear(), 7u);
}

TEST(ScreenModel, WrappingPastTheEndOfRow24Scrolls) {
  ScreenModel screen;
  for (int line = 1; line < 24; ++line) screen.newLine();
  screen.printItem(std::string(81, 'z'));
  EXPECT_EQ(screen.rowText(23), std::string(80, 'z'));
  EXPECT_EQ(screen.rowText(24), "z");
  EXPECT_EQ(screen.rowText(25), "");
}

TEST(ScreenModel, ColoursAreKeptPerCellAndClearKeepsTheCurrentColour) {
  ScreenModel screen;
  screen.setColour(12);
  screen.printItem("A");
  screen.setColour(19);
  screen.printItem("B");
  EXPECT_EQ(screen.cell(1, 1).colour, 12);
  EXPECT_EQ(screen.cell(1, 2).colour, 19);
  screen.clear();
  EXPECT_EQ(screen.rowText(1), "");
  EXPECT_EQ(screen.colour().value(), 19);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

}  // namespace
}  // namespace kb
