// A text colour: 0-15 the CGA palette, 16 + c the same colour blinking.
#pragma once

#include <cassert>
#include <cstdint>

namespace kb {

class Colour {
 public:
  // Implicit, so that screens can write setColor(11) as the game's texts do.
  constexpr Colour(int value) : value_(static_cast<std::uint8_t>(value)) { assert(value >= 0 && value <= 31); }

  constexpr int value() const { return value_; }
  constexpr int base() const { return value_ & 15; }
  constexpr bool bright() const { return (value_ & 8) != 0; }
  constexpr bool blinking() const { return value_ >= 16; }

  friend constexpr bool operator==(Colour, Colour) = default;

 private:
  std::uint8_t value_;
};

}  // namespace kb
