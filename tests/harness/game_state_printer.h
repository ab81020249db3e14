// How a failing test shows a GameState: every field by name, one to a line,
// in the order of the record, texts as the player sees them rather than as
// bytes; and sameState, which names only the fields that differ.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>

#include "console/screen/cp437.h"
#include "console/screen/number_format.h"
#include "core/game_state.h"

namespace kb {

namespace printing {

inline constexpr std::array<std::pair<const char*, float GameState::*>, 18> gameStateNumbers = {{
    {"gold", &GameState::gold},
    {"specialMovesLeft", &GameState::specialMovesLeft},
    {"hitPoints", &GameState::hitPoints},
    {"foeHitPoints", &GameState::foeHitPoints},
    {"experience", &GameState::experience},
    {"bankBalance", &GameState::bankBalance},
    {"bankVault", &GameState::bankVault},
    {"robsLeft", &GameState::robsLeft},
    {"level", &GameState::level},
    {"fieldWorkLeft", &GameState::fieldWorkLeft},
    {"songsLeft", &GameState::songsLeft},
    {"storiesLeft", &GameState::storiesLeft},
    {"maxHitPoints", &GameState::maxHitPoints},
    {"godHitPoints", &GameState::godHitPoints},
    {"superAttacksLeft", &GameState::superAttacksLeft},
    {"godKills", &GameState::godKills},
    {"weapon", &GameState::weapon},
    {"sexCode", &GameState::sexCode},
}};

inline constexpr std::array<std::pair<const char*, std::string GameState::*>, 3> gameStateTexts = {{
    {"sexAnswer", &GameState::sexAnswer},
    {"playerName", &GameState::playerName},
    {"password", &GameState::password},
}};

inline std::string shownText(const std::string& cp437) { return "\"" + cp437ToUtf8(cp437) + "\""; }

}  // namespace printing

inline void PrintTo(const GameState& state, std::ostream* out) {
  *out << "GameState {";
  for (const auto& [name, field] : printing::gameStateNumbers)
    *out << "\n  " << name << ":" << formatNumber(state.*field);
  for (const auto& [name, field] : printing::gameStateTexts)
    *out << "\n  " << name << ": " << printing::shownText(state.*field);
  *out << "\n}";
}

// Passes when the two states are equal; otherwise says which fields differ
// and how, one to a line, and nothing about the rest.
inline ::testing::AssertionResult sameState(const GameState& actual, const GameState& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "the state differs in:";
  for (const auto& [name, field] : printing::gameStateNumbers) {
    if (actual.*field != expected.*field) {
      failure << "\n  " << name << ":" << formatNumber(actual.*field) << "where" << formatNumber(expected.*field)
              << "was expected";
    }
  }
  for (const auto& [name, field] : printing::gameStateTexts) {
    if (actual.*field != expected.*field) {
      failure << "\n  " << name << ": " << printing::shownText(actual.*field) << " where "
              << printing::shownText(expected.*field) << " was expected";
    }
  }
  return failure;
}

}  // namespace kb
