// The hub, the first menu, the main menu and the first menu's quit prompt:
// the menus as drawn, every answer of both tables, and the game-won end.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/screen/cp437.h"
#include "console/random.h"
#include "core/screen_helpers.h"
#include "shell/shell_screens.h"
#include "tests/harness/screen_table.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

// The title box and the table of each menu, rows 1-5 and 8-18.
const std::vector<std::string> firstMenuPicture = {
    "                                ╔═══════════════╗   ",
    "                                ║        ⌠      ║   ",
    "                                ║KNUCKLEBOONDOCK║   ",
    "                                ║        ⌡      ║   ",
    "                                ╚═══════════════╝   ",
    "          ╔══════════════════╦══════════════════════╦═════════════════╗",
    "          ║   Main Options   ║   Advanced Options   ║  Other Options  ║",
    "          ║                  ║                      ║                 ║",
    "          ║ [N]êw Plä¥ër     ║ [S]êärch fòr Enêm¥   ║ [D]ís ª Plå¥£r  ║",
    "          ║ [P]ôst ª Mèssâgë ║ [B] GótÖ thê Bånk    ║ [Z]óÑk! Sºmèºné ║",
    "          ║ [M]Åìl Mënû      ║ [T]Åke Ä DÜmp        ║ [ƒ]îght ª Plá¥ër║",
    "          ║ [I]nstrùctïÖns   ║ [G]º tÖ thè Fíélds   ║ [Ω]ttá¢k Gºd!!  ║",
    "          ║ [H] Önlinè Hêlp  ║ [O] GÉt tó Thë BÆr   ║ [K]¡çk ând ƒíght║",
    "          ║ [W]hÖ's hërê?    ║ [A] See Cool Things  ║ [R]£ªd Äútºpºsts║",
    "          ║ [L]ïst Plâÿërs   ║ [C] Gô tÖ th£ TÆvÉrñ ║ [Q]ûït          ║",
    "          ╚══════════════════╩══════════════════════╩═════════════════╝",
};
const std::vector<std::string> mainMenuPicture = {
    "                                ╔═══════════════╗   ",
    "                                ║        ⌠      ║   ",
    "                                ║Knuckleboondock║   ",
    "                                ║        ⌡      ║   ",
    "                                ╚═══════════════╝   ",
    "          ╔══════════════════╦══════════════════════╦═════════════════╗",
    "          ║   Main Options   ║   Advanced Options   ║  Other Options  ║",
    "          ║                  ║                      ║                 ║",
    "          ║ [N]ag The Master ║ [S]earch for Enemy   ║ [D]is a Player  ║",
    "          ║ [P]ost a Message ║ [B] Goto the Bank    ║ [Z]onk! Someone ║",
    "          ║ [M]ail Menu      ║ [T]ake A Dump        ║ [F]ight a Player║",
    "          ║ [I]nstructions   ║ [G]o to the Fields   ║ [Ω]ttack God!!  ║",
    "          ║ [H] Online Help  ║ [O] Get to The Bar   ║ [K]ick and Fight║",
    "          ║ [W]ho's here?    ║ [A] Message Bases    ║ [R]ead Autoposts║",
    "          ║ [L]ist Players   ║ [C] Go to the Tavern ║ [Q]uit          ║",
    "          ╚══════════════════╩══════════════════════╩═════════════════╝",
};

void expectMenuDrawn(const Session& session, const std::vector<std::string>& picture) {
  const ScreenModel& screen = session.console.screen();
  const std::vector<int> pictureRows = {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  for (std::size_t i = 0; i < pictureRows.size(); ++i) {
    const int row = pictureRows[i];
    std::string codes = toCp437(picture[i]);
    codes.resize(ScreenModel::columns, ' ');
    EXPECT_EQ(screen.rowCodes(row), codes) << "row " << row;
    EXPECT_EQ(session.colourAt(row, 11), row <= 5 ? 10 : 11) << "row " << row;
  }
  EXPECT_EQ(session.row(6), "");
  EXPECT_EQ(session.row(7), "");
}

TEST(Menus, FirstMenuIsDrawnAndReadsTheLineAfterItsPrompt) {
  Session session;
  session.line("xyz");
  session.run(Screen::firstMenu);
  expectMenuDrawn(session, firstMenuPicture);
  EXPECT_EQ(session.row(19), "Well:)xyz");
  EXPECT_EQ(session.colourAt(19, 7), 11);
}

TEST(Menus, MainMenuClearsTheScreenAndIsDrawn) {
  Session session;
  session.startWithCharacter("m");
  session.console.printLine("left over from before");
  session.line("xyz").anyKey();
  session.run(Screen::mainMenu);
  expectMenuDrawn(session, mainMenuPicture);
  EXPECT_EQ(session.row(19), "Well:) xyz");
}

// What an answer does. Both menus print their reply from row 20, the row
// below the prompt on row 19.
using testing::Waits;
struct Line {
  std::string text;
  int colour = 0;  // of every non-blank cell; 0 when not checked here
};
struct Outcome {
  Screen next;
  std::vector<Line> reply = {};
  Waits waits = Waits::no;
  float goldGained = 0;
};
struct AnswerCase {
  std::vector<std::string> typed;  // UTF-8, each typed as one line
  Outcome outcome;
};

Outcome opens(Screen screen) { return {screen}; }

const std::string anyKeyLine = "                           <Press Any Key To Continue>";
const Outcome notAvailable{
    Screen::hub, {{""}, {std::string(notAvailableNotice), 12}, {anyKeyLine, 12}}, Waits::forAKey};
const Outcome hint{Screen::hub,
                   {{""},
                    {"Well.. well..... well, to attack God, the ascii character is ALT-234.", 12},
                    {"                            (Press Any Key To Continue)", 12}},
                   Waits::forAKey};

void expectOutcome(Screen menu, const std::string& typed, const Outcome& expected) {
  GameState before;
  if (menu == Screen::mainMenu) before.sexAnswer = "m";
  before.gold = 100;
  testing::AnswerCase answer{typed, expected.next};
  for (const Line& line : expected.reply) {
    answer.reply.push_back(line.text);
    answer.lineColours.push_back(line.colour);
  }
  answer.waits = expected.waits;
  answer.change = [gold = expected.goldGained](GameState& state) { state.gold = state.gold + gold; };
  testing::expectAnswers(menu, before, 19, menu == Screen::mainMenu ? "Well:) " : "Well:)", {answer});
}

TEST(Menus, FirstMenuAnswers) {
  const Outcome needCharacter{Screen::hub, {{"Sorry, you need to make a character.", 11}}, Waits::forAKey};
  const std::string retortKeyLine = "                           <Press any Key To Continue>";
  // The key line's colour is random; FirstMenuRetortKeyLineHasARandomColour checks it.
  const auto retort = [&](const std::string& reply) {
    return Outcome{Screen::hub, {{reply, 12}, {retortKeyLine}}, Waits::forAKey};
  };
  const AnswerCase cases[] = {
      {{"Σ"}, {Screen::hub, {{"You bash your head against a wall and 1 gold piece falls out.", 9}}, Waits::forAKey, 1}},
      {{"n", "N"}, opens(Screen::newCharacter)},
      {{"p", "P", "m", "M"}, notAvailable},
      {{"i", "I"}, opens(Screen::instructionsScreen)},
      {{"h", "H"}, opens(Screen::helpScreen)},
      {{"w", "W"}, notAvailable},
      {{"l", "L"}, opens(Screen::playerListScreen)},
      {{"s", "S", "b", "B"}, needCharacter},
      {{"t", "T"}, opens(Screen::toiletScene)},
      {{"g", "G", "o", "O"}, needCharacter},
      {{"a", "A"}, opens(Screen::coolThingsDemo)},
      {{"c", "C", "d", "D", "z", "Z", "ƒ", "Ω", "k", "K"}, needCharacter},
      {{"r", "R"}, notAvailable},
      {{"Fuck you"}, {Screen::hub, {{" Same to you!!", 12}, {""}, {retortKeyLine}}, Waits::forAKey}},
      {{"fuck you"}, retort(" Same to you asshole!!")},
      {{"Fuck You"}, retort(" Same to you buddy!!")},
      {{"fuck You"}, retort(" Same to you shithead!!")},
      {{"Shit"}, retort("Shit happens!!")},
      {{"hint", "HINT", "Hint"}, hint},
      {{"q", "Q"}, opens(Screen::firstQuitPrompt)},
      // Anything else, blanks and case included; the hub clears it at once.
      {{"", " ", "N ", " q", "nn", "F", "f", "Σ ", "SHIT", "fuck  you", "hInt", "quit"},
       {Screen::hub, {{"Sorry, try again!!", 11}}}},
  };
  for (const AnswerCase& c : cases)
    for (const std::string& typed : c.typed) expectOutcome(Screen::firstMenu, typed, c.outcome);
}

TEST(Menus, MainMenuAnswers) {
  const auto retort = [](const std::string& reply) {
    return Outcome{
        Screen::hub, {{reply, 12}, {""}, {"                       <Press any Key To Continue>", 12}}, Waits::forAKey};
  };
  const AnswerCase cases[] = {
      {{"n", "N"}, opens(Screen::masterScreen)},
      {{"p", "P", "m", "M"}, notAvailable},
      {{"i", "I"}, opens(Screen::instructionsScreen)},
      {{"h", "H"}, opens(Screen::helpScreen)},
      {{"w", "W"}, notAvailable},
      {{"l", "L"}, opens(Screen::playerListScreen)},
      {{"s", "S"}, opens(Screen::enemyMenu)},
      {{"b", "B"}, opens(Screen::bankMenu)},
      {{"t", "T"}, opens(Screen::toiletScene)},
      {{"g", "G"}, opens(Screen::fieldsScreen)},
      {{"o", "O"}, opens(Screen::barHall)},
      {{"a", "A", "c", "C", "d", "D", "z", "Z", "ƒ"}, notAvailable},
      {{"Ω"}, opens(Screen::godEncounter)},
      {{"k", "K", "r", "R"}, notAvailable},
      {{"Fuck you"}, retort("Same to you!!")},
      {{"fuck you"}, retort("Same to you asshole!!")},
      {{"Fuck You"}, retort("Same to you buddy!!")},
      {{"fuck You"}, retort("Same to you shithead!!")},
      {{"Shit"}, retort("Shit happens!!")},
      {{"hint", "HINT", "Hint"}, hint},
      {{"q", "Q"}, opens(Screen::quitPrompt)},
      // Anything else, including the first menu's gold key and the F of the
      // table's "[F]ight a Player", stays in the menu without the hub.
      {{"", " ", "N ", " q", "F", "f", "Σ", "e", "SHIT", "Ω ", "hInt", "quit"},
       {Screen::mainMenu, {{"Sorry, Try again.", 11}}, Waits::forAKey}},
  };
  for (const AnswerCase& c : cases)
    for (const std::string& typed : c.typed) expectOutcome(Screen::mainMenu, typed, c.outcome);
}

TEST(Menus, FirstMenuRetortKeyLineHasARandomColour) {
  struct Case {
    const char* typed;
    int keyLineRow;  // only "Fuck you" leaves an empty line before it
  };
  std::set<int> colours;
  for (const Case c : {Case{"Fuck you", 22}, Case{"fuck you", 21}, Case{"Shit", 21}}) {
    for (std::int32_t hundredths : {0, 4'000'000, 4'321'099, 6'000'017, 8'639'999}) {
      Session session;
      session.clock.time = TimeOfDay{hundredths};
      session.line(c.typed).anyKey();
      ASSERT_EQ(session.run(Screen::hub), Screen::firstMenu);
      ASSERT_EQ(session.run(Screen::firstMenu), Screen::hub);

      Random reference;
      reference.reseed(TimeOfDay{hundredths});
      const int expected = static_cast<int>(std::floor(reference.next() * 10.0f)) + 1;
      EXPECT_EQ(session.colourAt(c.keyLineRow, 28), expected) << c.typed << " at " << hundredths;
      colours.insert(session.colourAt(c.keyLineRow, 28));
    }
  }
  EXPECT_GT(colours.size(), 1u);
  for (int colour : colours) {
    EXPECT_GE(colour, 1);
    EXPECT_LE(colour, 10);
  }
}

TEST(Menus, GoldFromTheFirstMenuSurvivesCharacterCreation) {
  Session session;
  session.line("").line("Σ").anyKey().line("Σ").anyKey().line("n");
  session.type("m").line("Kim").type("y").line("pw").line("pw").anyKey();
  session.runUntil(Screen::titleScreen, Screen::mainMenu);
  EXPECT_EQ(session.last, Screen::mainMenu);
  EXPECT_EQ(session.state.gold, 102);
  EXPECT_EQ(session.state.playerName, "Kim");
}

TEST(Menus, HubClearsReseedsAndPicksTheMenuByCharacter) {
  struct Case {
    const char* sexAnswer;
    Screen next;
  };
  const Case cases[] = {
      {"M", Screen::mainMenu}, {"m", Screen::mainMenu}, {"F", Screen::mainMenu},
      {"f", Screen::mainMenu}, {"", Screen::firstMenu}, {"x", Screen::firstMenu},
  };
  for (const Case& c : cases) {
    Session session;
    session.state.sexAnswer = c.sexAnswer;
    session.clock.time = TimeOfDay{1'234'567};
    session.console.printLine("left over from before");
    Random reference;
    // Reseeding keeps the low bits of the state, so both draw alike first.
    for (int draw = 0; draw < 3; ++draw) EXPECT_EQ(session.dice.rnd(), reference.next());

    EXPECT_EQ(session.run(Screen::hub), c.next) << c.sexAnswer;
    EXPECT_EQ(session.row(1), "");
    reference.reseed(TimeOfDay{1'234'567});
    EXPECT_EQ(session.dice.rnd(), reference.next());
  }
}

TEST(Menus, FirstQuitPrompt) {
  struct Case {
    const char* typed;
    std::optional<Screen> next;  // empty: the program ended
  };
  const Case cases[] = {
      {"y", std::nullopt},
      {"Y", std::nullopt},
      {"n", Screen::hub},
      {"N", Screen::hub},
      {"x", Screen::firstQuitPrompt},
      {" y", Screen::firstQuitPrompt},
      {"", Screen::firstQuitPrompt},
      {"yes", Screen::firstQuitPrompt},
  };
  for (const Case& c : cases) {
    Session session;
    session.console.printLine("left over from before");
    session.line(c.typed);
    EXPECT_EQ(session.run(Screen::firstQuitPrompt), c.next) << c.typed;
    EXPECT_EQ(session.ended, !c.next.has_value()) << c.typed;  // ended, not still waiting
    std::string prompt = std::string("Are you sure (Y/N)? ") + c.typed;
    prompt.erase(prompt.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.row(1), prompt);
    EXPECT_EQ(session.colourAt(1, 1), 9);
    const bool asksAgain = c.next == Screen::firstQuitPrompt;
    EXPECT_EQ(session.row(2), asksAgain ? "Try again." : "") << c.typed;
    if (asksAgain) {
      EXPECT_EQ(session.colourAt(2, 1), 2);
    }
  }
}

TEST(Menus, BeatingGodTenTimesEndsTheGameAtTheMainMenu) {
  struct Case {
    float godKills;
    Screen entry;  // the hub, or the main menu directly
  };
  for (const Case c : {Case{10, Screen::hub}, Case{10, Screen::mainMenu}, Case{11, Screen::mainMenu}}) {
    Session session;
    session.startWithCharacter("m");
    session.state.godKills = c.godKills;
    session.console.setColor(3);
    session.console.printLine("left over from before");
    session.anyKey();
    session.runUntil(c.entry, Screen::titleScreen);

    EXPECT_TRUE(session.ended);
    EXPECT_TRUE(session.terminal.scriptDone());  // after the key
    std::vector<std::string> expected(25);
    expected[0] = "YOU HAVE BEATEN THE GAME!!!";
    EXPECT_EQ(session.rows(), expected);
    EXPECT_EQ(session.colourAt(1, 1), 12);
  }

  // Just short of it, the menu is as always.
  Session session;
  session.startWithCharacter("m");
  session.state.godKills = 9.9f;
  session.line("q");
  EXPECT_EQ(session.run(Screen::mainMenu), Screen::quitPrompt);
}

}  // namespace
}  // namespace kb
