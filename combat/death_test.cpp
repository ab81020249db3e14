// Death and the escape from it: the death screen's two keys, the escape's
// three outcomes, and the magic phrase from its setting, typed as UTF-8, as
// raw CP437 and with Alt and digits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/screen/cp437.h"
#include "settings/settings.h"
#include "tests/harness/screen_table.h"
#include "tests/harness/session.h"

namespace kb {
namespace {

using testing::Session;

constexpr const char* phraseSetting = "KNUCKLEBOONDOCK_MAGIC_PHRASE";

// Sets the phrase for one test and puts the environment back afterwards.
class MagicPhraseVariable {
 public:
  MagicPhraseVariable() {
    if (const char* value = std::getenv(phraseSetting)) saved_ = value;
  }
  ~MagicPhraseVariable() {
    if (saved_) {
      setenv(phraseSetting, saved_->c_str(), 1);
    } else {
      unsetenv(phraseSetting);
    }
  }
  MagicPhraseVariable(const MagicPhraseVariable&) = delete;
  MagicPhraseVariable& operator=(const MagicPhraseVariable&) = delete;

  void set(const std::string& value) { setenv(phraseSetting, value.c_str(), 1); }
  void unset() { unsetenv(phraseSetting); }

 private:
  std::optional<std::string> saved_;
};

// A player who died in a monster fight, on level 7 with 90 hit points at most.
GameState deadPlayer() {
  GameState state = testing::character("f");
  state.level = 7;
  state.maxHitPoints = 90;
  state.experience = 1234;
  state.gold = 57;
  state.hitPoints = -2;
  state.foeHitPoints = 13;
  return state;
}

// A CP437 code typed as Alt and three digits.
std::string altCode(int code) {
  const std::string digits = std::to_string(code);
  std::string keys;
  for (char digit : digits) keys += std::string("\x1b") + digit;
  return keys;
}

TEST(DeathScreen, ShowsOnlyItsLineAndWaitsForReturnOrEsc) {
  struct Case {
    std::string lastKey;
    bool ends;
  };
  for (const Case& c : std::vector<Case>{{"\r", true}, {"\x1b", false}}) {
    // Keys that do nothing here: a letter, a cursor key, F1, a space.
    testing::KeyCase waited{c.ends ? "Return" : "Esc", {"y", "\x1b[A", "\x1bOP", " ", c.lastKey}};
    if (c.ends) {
      waited.stops = testing::Stops::programEnds;
    } else {
      waited.next = Screen::escapeFromDeath;
      waited.thenPause = testing::ThenPause::yes;  // a lone Esc is settled by a short wait
    }
    waited.rows = std::vector<std::string>(12);
    waited.rows.push_back("                          (Press Return To Continue)");
    waited.below = testing::Below::blank;
    waited.colours = {{13, 27, 12}};
    testing::expectKeyCases(Screen::deathScreen, deadPlayer(), {waited});
  }
}

TEST(EscapeFromDeath, NoEndsTheProgramAtOnceAndOtherKeysAreIgnored) {
  for (const char* no : {"n", "N"}) {
    testing::KeyCase refused{no, {"x", "1", "\r", no}};
    refused.stops = testing::Stops::programEnds;
    refused.rows = {"", "", "", "Well, do you want to escape from death or not?", "", "[Y]es", "[N]o", "", "HUH?"};
    refused.below = testing::Below::blank;
    refused.colours = {{4, 1, 12}, {6, 1, 10}, {9, 1, 11}};
    testing::expectKeyCases(Screen::escapeFromDeath, deadPlayer(), {refused});
  }
}

TEST(EscapeFromDeath, TheRightPhraseBringsBackTwentyHitPointsAndNothingElseChanges) {
  struct Case {
    std::string name;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"UTF-8", "Gδ¥ñ∩Ü Tª¢Ñ∞ë\r"},
      {"blanks around it", "   Gδ¥ñ∩Ü Tª¢Ñ∞ë  \r"},
      {"quoted", "\"Gδ¥ñ∩Ü Tª¢Ñ∞ë\"\r"},
      {"Alt and digits", "G" + altCode(235) + altCode(157) + altCode(164) + altCode(239) + altCode(154) + " T" +
                             altCode(166) + altCode(155) + altCode(165) + altCode(236) + altCode(137) + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    session.state = deadPlayer();
    GameState expected = session.state;
    expected.hitPoints = 20;
    session.type("Y").type(c.keys).anyKey();
    EXPECT_EQ(session.run(Screen::escapeFromDeath), Screen::hub);
    EXPECT_TRUE(session.terminal.scriptDone());
    EXPECT_TRUE(sameState(session.state, expected));

    EXPECT_EQ(session.row(11), "Of course...... You only get... ONE!!!!!!! Chance!!");
    EXPECT_EQ(session.row(12), "");
    EXPECT_EQ(session.row(13).rfind("What Is The Magic Phrase? ", 0), 0u);
    EXPECT_EQ(session.row(14), "Damn, you're pretty good, you escaped death!!!");
    EXPECT_EQ(session.colourAt(11, 1), 30);
    EXPECT_EQ(session.colourAt(13, 1), 2);
    EXPECT_EQ(session.colourAt(14, 1), 2);
  }
}

TEST(EscapeFromDeath, TheRightPhraseInACp437Session) {
  Session session(Charset::cp437);
  session.state = deadPlayer();
  session.type("y").type(toCp437("Gδ¥ñ∩Ü Tª¢Ñ∞ë") + "\r").anyKey();
  EXPECT_EQ(session.run(Screen::escapeFromDeath), Screen::hub);
  EXPECT_EQ(session.state.hitPoints, 20);
}

TEST(EscapeFromDeath, AWrongPhraseEndsTheGameAfterTheMockeryAndAKey) {
  for (const char* wrong : {"gδ¥ñ∩Ü Tª¢Ñ∞ë", "Gδ¥ñ∩Ü Tª¢Ñ∞", "Gδ¥ñ∩ÜTª¢Ñ∞ë", "", "Gδ¥ñ∩Ü  Tª¢Ñ∞ë"}) {
    testing::KeyCase mocked{wrong, {"y", std::string(wrong) + "\r", " "}};
    mocked.stops = testing::Stops::programEnds;
    mocked.firstRow = 14;
    mocked.rows = {"Sorry, you died!! HA HA HA HA HA!!!!"};
    mocked.colours = {{14, 1, 31}};
    testing::expectKeyCases(Screen::escapeFromDeath, deadPlayer(), {mocked});
  }
}

TEST(EscapeFromDeath, ACommaIsAskedForAgainWithoutUsingUpTheChance) {
  Session session;
  session.state = deadPlayer();
  session.type("y").line("Gδ¥ñ∩Ü, Tª¢Ñ∞ë").line("Gδ¥ñ∩Ü Tª¢Ñ∞ë").anyKey();
  EXPECT_EQ(session.run(Screen::escapeFromDeath), Screen::hub);
  EXPECT_EQ(session.row(14), "Redo from start");
  EXPECT_EQ(session.row(16), "Damn, you're pretty good, you escaped death!!!");
}

TEST(MagicPhraseSetting, UnsetOrEmptyGivesTheDefaultAndAValueIsReadAsUtf8) {
  MagicPhraseVariable variable;
  variable.unset();
  EXPECT_EQ(settingsFromEnvironment().magicPhrase, toCp437("Gδ¥ñ∩Ü Tª¢Ñ∞ë"));
  EXPECT_EQ(settingsFromEnvironment().magicPhrase.size(), 13u);
  variable.set("");
  EXPECT_EQ(settingsFromEnvironment().magicPhrase, toCp437("Gδ¥ñ∩Ü Tª¢Ñ∞ë"));

  struct Case {
    std::string value;
    std::string cp437;
  };
  const std::vector<Case> cases = {
      {"Kåzam ∞Ω", "K\x86zam \xec\xea"},
      {"Ohm \u2126", "Ohm \xea"},  // the ohm sign is the PC's Omega
      {"say \"when\"", "say \"when\""},
      {"\u00a0nbsp\u00a0", "\xffnbsp\xff"},  // not a blank to the prompt
      {std::string(255, 'x'), std::string(255, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    variable.set(c.value);
    EXPECT_EQ(settingsFromEnvironment().magicPhrase, c.cp437);
  }
}

TEST(MagicPhraseSetting, APhraseTheEscapeCouldNeverAcceptStopsTheStartAndStaysSecret) {
  MagicPhraseVariable variable;
  const std::vector<std::string> bad = {
      std::string(1, '\xff') + "x",  // not UTF-8
      "tr\xc3",                      // cut off in a character
      "Euro \u20ac",                 // no CP437 code
      "日本語",
      "one, two",  // a comma splits the answer
      " Xq7z",     // the prompt drops outer blanks
      "Zq9x ",
      "\"quoted",             // the prompt would take it as a quote
      "tab\there",            // control characters never enter a line
      "smile \u263a",         // CP437 code 1
      "rune \u256c\u2310",    // ╬⌐: its CP437 bytes are the UTF-8 of Ω
      std::string(256, 'x'),  // longer than a line
  };
  for (const std::string& value : bad) {
    SCOPED_TRACE(value);
    variable.set(value);
    try {
      settingsFromEnvironment();
      ADD_FAILURE() << "accepted";
    } catch (const SettingError& error) {
      EXPECT_EQ(error.message.rfind("KNUCKLEBOONDOCK_MAGIC_PHRASE ", 0), 0u) << error.message;
      if (value.size() > 3) {
        EXPECT_EQ(error.message.find(value), std::string::npos) << error.message;
      }
    }
  }
}

TEST(MagicPhraseSetting, ThePhraseFromTheSettingEscapesAndTheDefaultNoLonger) {
  MagicPhraseVariable variable;
  variable.set("Kåzam ∞Ω");
  struct Case {
    std::string name;
    std::string typed;
    bool escapes;
  };
  const std::vector<Case> cases = {
      {"UTF-8", "Kåzam ∞Ω", true},
      {"Alt and digits", "K" + altCode(134) + "zam " + altCode(236) + altCode(234), true},
      {"Greek Omega for the ohm sign", "Kåzam ∞\u03a9", true},
      {"code page 437 bytes", "K\x86zam \xec\xea", true},
      {"the default", "Gδ¥ñ∩Ü Tª¢Ñ∞ë", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    session.settings = settingsFromEnvironment();
    session.state = deadPlayer();
    session.type("y").type(c.typed + "\r").anyKey();
    const auto next = session.run(Screen::escapeFromDeath);
    if (c.escapes) {
      EXPECT_EQ(next, Screen::hub);
      EXPECT_EQ(session.state.hitPoints, 20);
    } else {
      EXPECT_TRUE(session.ended);
    }
  }
}

}  // namespace
}  // namespace kb
