// Taking one number or one text item from a typed line, the way the game's
// prompts read amounts and one-word answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kb {

struct NumberItem {
  enum class Status { valid, invalid, overflow };
  Status status = Status::invalid;
  float value = 0;
};

// Leading blanks, an optional sign, digits with an optional point and an
// exponent ("E" or "D"), or "&H"/"&O" whole numbers, an optional type suffix
// (! # % &), then only spaces. An empty or blank line is 0.
NumberItem parseNumberItem(std::string_view line);

// Leading blanks skipped; a quoted item runs to the next quote (only spaces
// may follow it); otherwise the item runs to the end of the line with trailing
// spaces removed, and a comma makes the line invalid. Empty when invalid.
std::optional<std::string> parseTextItem(std::string_view line);

}  // namespace kb
