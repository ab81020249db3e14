// The bar's armory: its menu, the list of the fifteen weapons and the prompt
// that sells one of them for gold.
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/cp437.h"
#include "core/screen_helpers.h"
#include "bar/bar_screens.h"

namespace kb {

namespace {

using namespace kb::literals;

struct Weapon {
  std::string_view line;  // as the list prints it, price included
  float price;            // what buying it costs: the price printed
};

// Weapon k is weaponTable[k - 1]; weapon 0 means none and has no row.
constexpr std::array<Weapon, 15> weaponTable = {{
    {"1. Schlong.................................$100", 100},
    {"2. Dong....................................$200", 200},
    {"3. Spudzuka................................$300", 300},
    {"4. Grenade Launcher........................$500", 500},
    {"5. MAC-10..................................$1000", 1000},
    {"6. Gorm's Balls............................$1500", 1500},
    {"7. Quenby's Fro............................$2500", 2500},
    {"8. Golden Boomerang (from Zelda)...........$5000", 5000},
    {"9. 5¼ in. Disk Launcher....................$10000"_cp437, 10000},
    {"10. 3½ in. Disk Launcher...................$15000"_cp437, 15000},
    {"11. Quenby's Face..........................$20000", 20000},
    {"12. Quad Speed SCSI CD-ROM CD Launcher.....$50000", 50000},
    {"13. Ninja Gubbin...........................$100000", 100000},
    {"14. Fat Albert.............................$500000", 500000},
    {"15. Mister Magoo's dog.....................$1000000", 1000000},
}};

enum class MenuChoice { list, buy, leave };

const std::vector<Answer<MenuChoice>>& menuAnswers() {
  static const std::vector<Answer<MenuChoice>> answers = {
      {{"l", "L"}, MenuChoice::list},
      {{"b", "B"}, MenuChoice::buy},
      {{"s", "S"}, MenuChoice::leave},
  };
  return answers;
}

}  // namespace

Screen armoryMenu(ScreenContext& context) {
  Console& console = context.console;
  console.clearScreen();
  console.setColor(2);
  console.printLine();
  console.printLine("                             Asshole's Armor");
  printEmptyLines(console, 3);
  printLines(console, {"[L]ist Weapons", "[B]uy Weapon", "[S]lack off and leave"});
  console.printLine();
  console.setColor(7);
  const MenuChoice* choice =
      ask<MenuChoice>(console, Reading::item, "Well:)", menuAnswers(), {.colour = 10, .line = "No."});
  if (!choice) return Screen::armoryMenu;
  switch (*choice) {
    case MenuChoice::list: return Screen::weaponList;
    case MenuChoice::buy: return Screen::buyPrompt;
    case MenuChoice::leave: return Screen::barHall;
  }
  return Screen::armoryMenu;
}

Screen weaponList(ScreenContext& context) {
  Console& console = context.console;
  console.clearScreen();
  console.setColor(10);
  console.printLine("                            List Of Asshole's Weapons");
  console.setColor(11);
  console.printLine("                            -------------------------");
  console.setColor(3);
  console.printLine();
  for (const Weapon& weapon : weaponTable) console.printLine(weapon.line);
  console.printLine();
  console.setColor(2);
  console.printLine("                             (Press Return To Continue)");
  console.waitEnter();
  return Screen::armoryMenu;
}

// There is no way out but naming a weapon from 1 to 15: the range is checked
// before anything is looked up, and a number in range that is not whole is
// turned away as well.
Screen buyPrompt(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  console.setColor(2);
  console.printLine();
  const float number = console.inputNumber("What weapon do you Want? ");

  if (number > 15) {
    console.printLine("Sorry, it's gotta be below 16!");
    console.waitAnyKey();
    return Screen::buyPrompt;
  }
  if (number < 1) {
    console.printLine("No.");
    console.waitAnyKey();
    return Screen::buyPrompt;
  }
  if (number != std::floor(number)) {
    console.printLine("Sorry.");
    console.waitAnyKey();
    return Screen::buyPrompt;
  }
  const Weapon& weapon = weaponTable[static_cast<std::size_t>(number) - 1];
  // Gold equal to the price is enough.
  if (state.gold < weapon.price) {
    console.printLine("You don't have enough money");
    console.waitAnyKey();
    return Screen::armoryMenu;
  }
  state.weapon = number;
  state.gold = state.gold - weapon.price;
  return Screen::armoryMenu;
}

}  // namespace kb
