// The hub and the two menus: the first menu while no character exists, the
// main menu once one does, and the first menu's quit prompt.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/cp437.h"
#include "core/dice.h"
#include "core/screen_helpers.h"
#include "shell/shell_screens.h"

namespace kb {

namespace {

using namespace kb::literals;

// ---------------------------------------------------------------------------
// Drawing. Both menus share the frame of the title box and of the table; the
// texts are kept as readable UTF-8 and turned into CP437 by the compiler.

constexpr std::string_view titleTop = "                                ╔═══════════════╗   "_cp437;
constexpr std::string_view titleUpper = "                                ║        ⌠      ║   "_cp437;
constexpr std::string_view titleLower = "                                ║        ⌡      ║   "_cp437;
constexpr std::string_view titleBottom = "                                ╚═══════════════╝   "_cp437;

constexpr std::array<std::string_view, 3> tableHead = {
    "          ╔══════════════════╦══════════════════════╦═════════════════╗"_cp437,
    "          ║   Main Options   ║   Advanced Options   ║  Other Options  ║"_cp437,
    "          ║                  ║                      ║                 ║"_cp437,
};
constexpr std::string_view tableBottom =
    "          ╚══════════════════╩══════════════════════╩═════════════════╝"_cp437;

using TableRows = std::array<std::string_view, 7>;

constexpr std::string_view firstMenuTitle = "                                ║KNUCKLEBOONDOCK║   "_cp437;
constexpr TableRows firstMenuRows = {
    "          ║ [N]êw Plä¥ër     ║ [S]êärch fòr Enêm¥   ║ [D]ís ª Plå¥£r  ║"_cp437,
    "          ║ [P]ôst ª Mèssâgë ║ [B] GótÖ thê Bånk    ║ [Z]óÑk! Sºmèºné ║"_cp437,
    "          ║ [M]Åìl Mënû      ║ [T]Åke Ä DÜmp        ║ [ƒ]îght ª Plá¥ër║"_cp437,
    "          ║ [I]nstrùctïÖns   ║ [G]º tÖ thè Fíélds   ║ [Ω]ttá¢k Gºd!!  ║"_cp437,
    "          ║ [H] Önlinè Hêlp  ║ [O] GÉt tó Thë BÆr   ║ [K]¡çk ând ƒíght║"_cp437,
    "          ║ [W]hÖ's hërê?    ║ [A] See Cool Things  ║ [R]£ªd Äútºpºsts║"_cp437,
    "          ║ [L]ïst Plâÿërs   ║ [C] Gô tÖ th£ TÆvÉrñ ║ [Q]ûït          ║"_cp437,
};

constexpr std::string_view mainMenuTitle = "                                ║Knuckleboondock║   "_cp437;
constexpr TableRows mainMenuRows = {
    "          ║ [N]ag The Master ║ [S]earch for Enemy   ║ [D]is a Player  ║"_cp437,
    "          ║ [P]ost a Message ║ [B] Goto the Bank    ║ [Z]onk! Someone ║"_cp437,
    "          ║ [M]ail Menu      ║ [T]ake A Dump        ║ [F]ight a Player║"_cp437,
    "          ║ [I]nstructions   ║ [G]o to the Fields   ║ [Ω]ttack God!!  ║"_cp437,
    "          ║ [H] Online Help  ║ [O] Get to The Bar   ║ [K]ick and Fight║"_cp437,
    "          ║ [W]ho's here?    ║ [A] Message Bases    ║ [R]ead Autoposts║"_cp437,
    "          ║ [L]ist Players   ║ [C] Go to the Tavern ║ [Q]uit          ║"_cp437,
};

void drawMenu(Console& console, std::string_view title, const TableRows& rows) {
  console.setColor(10);
  printLines(console, {titleTop, titleUpper, title, titleLower, titleBottom});
  console.printLine();
  console.setColor(11);
  console.printLine();
  printLines(console, tableHead);
  printLines(console, rows);
  console.printLine(tableBottom);
}

// ---------------------------------------------------------------------------
// Answers. Each menu compares the whole line, exactly, with its answers in
// the order of its table and acts on the first that is equal.

enum class Action {
  open,           // go to the screen named in the row
  bashHead,       // the hidden gold piece
  notAvailable,   // a feature this game does not have
  needCharacter,  // a place that wants a character first
  retort,         // a rude word, answered in kind
  hint,           // how to reach God
};

struct MenuChoice {
  Action action;
  Screen target = Screen::hub;  // where Action::open goes
  std::string_view reply = {};  // what Action::retort says
  // The first menu's first insult alone leaves an empty line before its key line.
  bool emptyLineAfterReply = false;
};

using MenuAnswer = Answer<MenuChoice>;

const std::vector<MenuAnswer>& firstMenuAnswers() {
  static const std::vector<MenuAnswer> answers = {
      {{"Σ"_cp437}, {Action::bashHead}},
      {{"n", "N"}, {Action::open, Screen::newCharacter}},
      {{"p", "P", "m", "M"}, {Action::notAvailable}},
      {{"i", "I"}, {Action::open, Screen::instructionsScreen}},
      {{"h", "H"}, {Action::open, Screen::helpScreen}},
      {{"w", "W"}, {Action::notAvailable}},
      {{"l", "L"}, {Action::open, Screen::playerListScreen}},
      {{"s", "S", "b", "B"}, {Action::needCharacter}},
      {{"t", "T"}, {Action::open, Screen::toiletScene}},
      {{"g", "G", "o", "O"}, {Action::needCharacter}},
      {{"a", "A"}, {Action::open, Screen::coolThingsDemo}},
      {{"c", "C", "d", "D", "z", "Z", "ƒ"_cp437, "Ω"_cp437, "k", "K"}, {Action::needCharacter}},
      {{"r", "R"}, {Action::notAvailable}},
      {{"Fuck you"}, {Action::retort, Screen::hub, " Same to you!!", true}},
      {{"fuck you"}, {Action::retort, Screen::hub, " Same to you asshole!!"}},
      {{"Fuck You"}, {Action::retort, Screen::hub, " Same to you buddy!!"}},
      {{"fuck You"}, {Action::retort, Screen::hub, " Same to you shithead!!"}},
      {{"Shit"}, {Action::retort, Screen::hub, "Shit happens!!"}},
      {{"hint", "HINT", "Hint"}, {Action::hint}},
      {{"q", "Q"}, {Action::open, Screen::firstQuitPrompt}},
  };
  return answers;
}

const std::vector<MenuAnswer>& mainMenuAnswers() {
  static const std::vector<MenuAnswer> answers = {
      {{"n", "N"}, {Action::open, Screen::masterScreen}},
      {{"p", "P", "m", "M"}, {Action::notAvailable}},
      {{"i", "I"}, {Action::open, Screen::instructionsScreen}},
      {{"h", "H"}, {Action::open, Screen::helpScreen}},
      {{"w", "W"}, {Action::notAvailable}},
      {{"l", "L"}, {Action::open, Screen::playerListScreen}},
      {{"s", "S"}, {Action::open, Screen::enemyMenu}},
      {{"b", "B"}, {Action::open, Screen::bankMenu}},
      {{"t", "T"}, {Action::open, Screen::toiletScene}},
      {{"g", "G"}, {Action::open, Screen::fieldsScreen}},
      {{"o", "O"}, {Action::open, Screen::barHall}},
      {{"a", "A", "c", "C", "d", "D", "z", "Z", "ƒ"_cp437}, {Action::notAvailable}},
      {{"Ω"_cp437}, {Action::open, Screen::godEncounter}},
      {{"k", "K", "r", "R"}, {Action::notAvailable}},
      {{"Fuck you"}, {Action::retort, Screen::hub, "Same to you!!"}},
      {{"fuck you"}, {Action::retort, Screen::hub, "Same to you asshole!!"}},
      {{"Fuck You"}, {Action::retort, Screen::hub, "Same to you buddy!!"}},
      {{"fuck You"}, {Action::retort, Screen::hub, "Same to you shithead!!"}},
      {{"Shit"}, {Action::retort, Screen::hub, "Shit happens!!"}},
      {{"hint", "HINT", "Hint"}, {Action::hint}},
      {{"q", "Q"}, {Action::open, Screen::quitPrompt}},
  };
  return answers;
}

// ---------------------------------------------------------------------------
// The replies both menus share.

Screen showNotAvailable(Console& console) {
  console.setColor(12);
  console.printLine();
  console.printLine(notAvailableNotice);
  console.printLine("                           <Press Any Key To Continue>");
  console.waitAnyKey();
  return Screen::hub;
}

Screen showHint(Console& console) {
  console.setColor(12);
  console.printLine();
  console.printLine("Well.. well..... well, to attack God, the ascii character is ALT-234.");
  console.printLine("                            (Press Any Key To Continue)");
  console.waitAnyKey();
  return Screen::hub;
}

// Printed in the menu's own colour.
Screen showNeedCharacter(Console& console) {
  console.printLine("Sorry, you need to make a character.");
  console.waitAnyKey();
  return Screen::hub;
}

Screen bashHead(Console& console, GameState& state) {
  console.setColor(9);
  console.printLine("You bash your head against a wall and 1 gold piece falls out.");
  state.gold = state.gold + 1;
  console.waitAnyKey();
  return Screen::hub;
}

// The first menu's retort ends with its key line in a colour from 1 to 10.
Screen firstMenuRetort(Console& console, Dice& dice, const MenuChoice& choice) {
  console.setColor(12);
  console.printLine(choice.reply);
  if (choice.emptyLineAfterReply) console.printLine();
  console.setColor(dice.roll(10));
  console.printLine("                           <Press any Key To Continue>");
  console.waitAnyKey();
  return Screen::hub;
}

Screen mainMenuRetort(Console& console, const MenuChoice& choice) {
  console.setColor(12);
  console.printLine(choice.reply);
  console.printLine();
  console.printLine("                       <Press any Key To Continue>");
  console.waitAnyKey();
  return Screen::hub;
}

}  // namespace

// ---------------------------------------------------------------------------
// The screens.

Screen hub(ScreenContext& context) {
  Console& console = context.console;
  Dice& dice = context.dice;
  GameState& state = context.state;
  console.clearScreen();
  dice.randomizeFromClock();
  return state.characterExists() ? Screen::mainMenu : Screen::firstMenu;
}

Screen firstMenu(ScreenContext& context) {
  Console& console = context.console;
  Dice& dice = context.dice;
  GameState& state = context.state;
  drawMenu(console, firstMenuTitle, firstMenuRows);
  // A refusal is seen only for an instant: the hub clears the screen at once.
  const MenuChoice* choice = ask<MenuChoice>(console, Reading::line, "Well:)", firstMenuAnswers(),
                                             {.line = "Sorry, try again!!", .pause = Refusal::Pause::none});
  if (!choice) return Screen::hub;
  switch (choice->action) {
    case Action::open: return choice->target;
    case Action::bashHead: return bashHead(console, state);
    case Action::notAvailable: return showNotAvailable(console);
    case Action::needCharacter: return showNeedCharacter(console);
    case Action::retort: return firstMenuRetort(console, dice, *choice);
    case Action::hint: return showHint(console);
  }
  return Screen::hub;
}

Screen firstQuitPrompt(ScreenContext& context) {
  Console& console = context.console;
  console.setColor(9);
  console.clearScreen();
  const std::string quitAnswer = console.lineInput("Are you sure (Y/N)? ");

  // No character exists yet, so there is nothing to write to the player log.
  if (isYes(quitAnswer)) console.endProgram();
  if (isNo(quitAnswer)) return Screen::hub;
  console.setColor(2);
  console.printLine("Try again.");
  return Screen::firstQuitPrompt;
}

Screen mainMenu(ScreenContext& context) {
  Console& console = context.console;
  GameState& state = context.state;
  console.clearScreen();
  // The game is won on the first visit after God's tenth defeat, however the
  // menu is reached; the winner leaves no entry in the player log.
  if (state.godKills >= 10) {
    console.setColor(12);
    console.printLine("YOU HAVE BEATEN THE GAME!!!");
    console.waitAnyKey();
    console.endProgram();
  }

  drawMenu(console, mainMenuTitle, mainMenuRows);
  // A refusal stays in the menu's colour 11 and goes straight back into the
  // menu, without the hub, so the random generator is not reseeded.
  const MenuChoice* choice =
      ask<MenuChoice>(console, Reading::line, "Well:) ", mainMenuAnswers(), {.line = "Sorry, Try again."});
  if (!choice) return Screen::mainMenu;
  switch (choice->action) {
    case Action::open: return choice->target;
    case Action::notAvailable: return showNotAvailable(console);
    case Action::retort: return mainMenuRetort(console, *choice);
    case Action::hint: return showHint(console);
    // The main menu has no such answers; its table never names them.
    case Action::bashHead:
    case Action::needCharacter: break;
  }
  return Screen::mainMenu;
}

}  // namespace kb
