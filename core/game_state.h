// GameState: everything about the player and the world that outlives one
// screen. One instance lives for the whole run; every screen is handed it.
#pragma once

#include <string>

namespace kb {

struct GameState {
  // Every number is a single, as the game's arithmetic is single precision.
  // All start at 0 here; titleScreen gives them their start values with
  // setStartValues.
  float gold = 0;
  float specialMovesLeft = 0;
  float hitPoints = 0;
  float foeHitPoints = 0;
  float experience = 0;
  float bankBalance = 0;
  float bankVault = 0;
  float robsLeft = 0;
  float level = 0;
  float fieldWorkLeft = 0;
  float songsLeft = 0;
  float storiesLeft = 0;
  float maxHitPoints = 0;
  float godHitPoints = 0;
  float superAttacksLeft = 0;
  float godKills = 0;
  float weapon = 0;
  float sexCode = 0;
  // Texts are CP437 byte strings.
  std::string sexAnswer;
  std::string playerName;
  std::string password;

  // Lets a test say "nothing else changed".
  friend bool operator==(const GameState&, const GameState&) = default;

  // A character exists once the sex question has been answered.
  bool characterExists() const { return sexAnswer == "F" || sexAnswer == "f" || sexAnswer == "M" || sexAnswer == "m"; }
};

// The values a run starts with, in the order of the record. The character's
// own fields (sexCode and the texts) are left alone: they stay empty until
// one is made.
inline void setStartValues(GameState& state) {
  state.gold = 100;
  state.specialMovesLeft = 1;
  state.hitPoints = 20;
  state.foeHitPoints = 10;
  state.experience = 0;
  state.bankBalance = 0;
  state.bankVault = 5000;
  state.robsLeft = 1;
  state.level = 1;
  state.fieldWorkLeft = 1;
  state.songsLeft = 1;
  state.storiesLeft = 1;
  state.maxHitPoints = 20;
  state.godHitPoints = 100;
  state.superAttacksLeft = 1;
  state.godKills = 0;
  state.weapon = 0;
}

// A state as at the start of a run, before a character exists.
inline GameState startOfRun() {
  GameState state;
  setStartValues(state);
  return state;
}

}  // namespace kb
