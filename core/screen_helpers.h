// Small pieces that many screens share: answer tables, single-key waits,
// blocks of lines, dice rolls and the yes/no checks.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace kb {

// Shown by every menu entry that leads to a feature this game does not have.
inline constexpr std::string_view notAvailableNotice = "That isn't available in this game.";

// One row of a screen's answer table: the whole lines (CP437) that choose it
// and what the screen does then.
template <class Outcome>
struct Answer {
  std::vector<std::string_view> typed;
  Outcome outcome;
};

// The outcome of the first row, in table order, that lists exactly `line`;
// null when none does. Case and blanks count.
template <class Outcome>
const Outcome* findAnswer(std::span<const Answer<Outcome>> answers, std::string_view line) {
  for (const Answer<Outcome>& answer : answers)
    for (std::string_view typed : answer.typed)
      if (typed == line) return &answer.outcome;
  return nullptr;
}

// How a menu reads its answer: lineInput takes the line exactly as typed,
// inputText reads it as an item, without the blanks around it.
enum class Reading { line, item };

// What a menu says to an answer its table does not list: a line in its own
// colour (or the prompt's), then a key to wait for, unless the screen clears
// itself at once and the line is seen only for that instant.
struct Refusal {
  enum class Pause { anyKey, none };
  std::optional<Colour> colour = std::nullopt;
  std::string_view line;
  Pause pause = Pause::anyKey;
};

void refuse(Console& console, const Refusal& refusal);

// A menu's question: reads the answer after `prompt` and returns the outcome
// of the first row of `answers` that lists it. On a miss it shows the refusal
// and returns null; the screen then asks again by going to itself.
template <class Outcome>
const Outcome* ask(Console& console, Reading reading, std::string_view prompt, std::span<const Answer<Outcome>> answers,
                   const Refusal& refusal) {
  const std::string answer = reading == Reading::line ? console.lineInput(prompt) : console.inputText(prompt);
  if (const Outcome* outcome = findAnswer(answers, answer)) return outcome;
  refuse(console, refusal);
  return nullptr;
}

// Blocks until one of the CP437 characters in `accepted` is typed and returns
// it; every other key, cursor keys included, is dropped without output.
char waitForKey(Console& console, std::string_view accepted);

void printEmptyLines(Console& console, int count);
void printLines(Console& console, std::span<const std::string_view> lines);
void printLines(Console& console, std::initializer_list<std::string_view> lines);

// The one-letter answers of the yes/no questions, either case.
inline bool isYes(std::string_view answer) { return answer == "y" || answer == "Y"; }
inline bool isNo(std::string_view answer) { return answer == "n" || answer == "N"; }
inline bool isYes(char key) { return key == 'y' || key == 'Y'; }
inline bool isNo(char key) { return key == 'n' || key == 'N'; }

}  // namespace kb
