// The armory: its menu, the weapon list as drawn and as CP437 bytes, and the
// buy prompt's tests in their order, with the price printed as the price paid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bar/bar_test.h"

namespace kb {
namespace {

using namespace testing;

// The list in CP437 bytes: row 9 has 0xAC for the quarter, row 10 0xAB for
// the half.
const std::vector<std::string> weaponRows = {
    "1. Schlong.................................$100",      "2. Dong....................................$200",
    "3. Spudzuka................................$300",      "4. Grenade Launcher........................$500",
    "5. MAC-10..................................$1000",     "6. Gorm's Balls............................$1500",
    "7. Quenby's Fro............................$2500",     "8. Golden Boomerang (from Zelda)...........$5000",
    "9. 5\xAC in. Disk Launcher....................$10000", "10. 3\xAB in. Disk Launcher...................$15000",
    "11. Quenby's Face..........................$20000",    "12. Quad Speed SCSI CD-ROM CD Launcher.....$50000",
    "13. Ninja Gubbin...........................$100000",   "14. Fat Albert.............................$500000",
    "15. Mister Magoo's dog.....................$1000000",
};

TEST(Armory, MenuIsDrawnAndItsAnswers) {
  Session session;
  session.console.printLine("left over");
  session.line("l");
  session.run(Screen::armoryMenu);
  expectRows(session, 1,
             {"", "                             Asshole's Armor", "", "", "", "[L]ist Weapons", "[B]uy Weapon",
              "[S]lack off and leave", ""},
             2);
  EXPECT_EQ(session.colourAt(10, 1), 7);

  const std::vector<std::string> no = {"No."};
  expectAnswers(Screen::armoryMenu, barGoer(), 10, "Well:)",
                {
                    {"l", Screen::weaponList},
                    {"L", Screen::weaponList},
                    {"b", Screen::buyPrompt},
                    {"B", Screen::buyPrompt},
                    {"s", Screen::barHall},
                    {"S", Screen::barHall},
                    {" l ", Screen::weaponList},  // an item: outer blanks are dropped
                    {"list", Screen::armoryMenu, no, 10, Waits::forAKey},
                    {"", Screen::armoryMenu, no, 10, Waits::forAKey},
                    {"q", Screen::armoryMenu, no, 10, Waits::forAKey},
                });
}

TEST(Armory, WeaponListRowByRowAndOnlyEnterLeavesIt) {
  Session session;
  session.type("x").type(" ").type("\x1b[A").pause().type("\x1b").pause().type("\r");
  EXPECT_EQ(session.run(Screen::weaponList), Screen::armoryMenu);
  EXPECT_TRUE(session.terminal.scriptDone());

  expectRows(session, 1, {"                            List Of Asshole's Weapons"}, 10);
  expectRows(session, 2, {"                            -------------------------"}, 11);
  EXPECT_EQ(session.row(3), "");
  for (std::size_t i = 0; i < weaponRows.size(); ++i) {
    const int row = 4 + static_cast<int>(i);
    std::string codes = weaponRows[i];
    codes.resize(ScreenModel::columns, ' ');
    EXPECT_EQ(session.console.screen().rowCodes(row), codes) << "row " << row;
    EXPECT_EQ(session.colourAt(row, 1), 3) << "row " << row;
  }
  // What a UTF-8 terminal shows for the two fractions.
  EXPECT_EQ(session.row(12), "9. 5¼ in. Disk Launcher....................$10000");
  EXPECT_EQ(session.row(13), "10. 3½ in. Disk Launcher...................$15000");
  EXPECT_EQ(session.row(19), "");
  expectRows(session, 20, {"                             (Press Return To Continue)"}, 2);

  Session withoutEnter;
  withoutEnter.type("x").type(" ");
  withoutEnter.run(Screen::weaponList);
  EXPECT_TRUE(withoutEnter.ranDry);
}

// Every weapon costs what the list prints behind its "$", in column 44:
// gold equal to it buys, a piece less does not.
TEST(Armory, EachWeaponCostsThePricePrinted) {
  for (std::size_t i = 0; i < weaponRows.size(); ++i) {
    const std::string& row = weaponRows[i];
    ASSERT_EQ(row.find('$'), 43u) << row;
    const float price = std::stof(row.substr(44));
    const std::string number = std::to_string(i + 1);

    GameState exactly = barGoer();
    exactly.gold = price;
    expectAnswers(Screen::buyPrompt, exactly, 2, "What weapon do you Want? ",
                  {{number, Screen::armoryMenu, {}, 0, Waits::no, [&](GameState& state) {
                      state.gold = 0;
                      state.weapon = static_cast<float>(i + 1);
                    }}});

    GameState oneShort = barGoer();
    oneShort.gold = price - 1;
    expectAnswers(Screen::buyPrompt, oneShort, 2, "What weapon do you Want? ",
                  {{number, Screen::armoryMenu, {"You don't have enough money"}, 2, Waits::forAKey}});
  }
}

TEST(Armory, BuyPromptTestsRangeFirstThenWholeNumbers) {
  GameState rich = barGoer();
  rich.gold = 2000000;
  const std::vector<std::string> tooHigh = {"Sorry, it's gotta be below 16!"};
  const std::vector<std::string> tooLow = {"No."};
  const std::vector<std::string> notWhole = {"Sorry."};
  expectAnswers(Screen::buyPrompt, rich, 2, "What weapon do you Want? ",
                {
                    {"16", Screen::buyPrompt, tooHigh, 2, Waits::forAKey},
                    {"15.5", Screen::buyPrompt, tooHigh, 2, Waits::forAKey},
                    {"1E3", Screen::buyPrompt, tooHigh, 2, Waits::forAKey},
                    {"0", Screen::buyPrompt, tooLow, 2, Waits::forAKey},
                    {"0.5", Screen::buyPrompt, tooLow, 2, Waits::forAKey},
                    {"-3", Screen::buyPrompt, tooLow, 2, Waits::forAKey},
                    {"", Screen::buyPrompt, tooLow, 2, Waits::forAKey},
                    {"2.5", Screen::buyPrompt, notWhole, 2, Waits::forAKey},
                    {"14.999", Screen::buyPrompt, notWhole, 2, Waits::forAKey},
                    {"15",
                     Screen::armoryMenu,
                     {},
                     0,
                     Waits::no,
                     [](GameState& state) {
                       state.gold = 1000000;
                       state.weapon = 15;
                     }},
                    {"3.0",
                     Screen::armoryMenu,
                     {},
                     0,
                     Waits::no,
                     [](GameState& state) {
                       state.gold = 2000000 - 300;
                       state.weapon = 3;
                     }},
                });
}

TEST(Armory, BuyingAgainChargesAgainAndACheaperWeaponReplacesADearerOne) {
  Session session;
  session.state = barGoer();
  session.state.gold = 1000;
  session.line("2");
  session.line("2");
  session.line("1");
  for (int purchase = 0; purchase < 3; ++purchase) EXPECT_EQ(session.run(Screen::buyPrompt), Screen::armoryMenu);
  EXPECT_EQ(session.state.gold, 1000 - 200 - 200 - 100);
  EXPECT_EQ(session.state.weapon, 1);
}

}  // namespace
}  // namespace kb
