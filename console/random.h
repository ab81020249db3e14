// The game's random generator: a 24-bit linear congruential generator,
// reseeded from the time of day.
#pragma once

#include <cstdint>

#include "console/terminal/clock.h"

namespace kb {

class Random {
 public:
  // The next value, a multiple of 2^-24 from 0 up to but not including 1.
  float next();
  // Replaces bits 8-23 of the state with bits taken from the time of day as
  // a double; bits 0-7 are kept.
  void reseed(TimeOfDay time);
  std::uint32_t state() const { return state_; }
  // Puts the generator in a known state (the low 24 bits count).
  void setState(std::uint32_t state) { state_ = state & mask; }

 private:
  static constexpr std::uint32_t multiplier = 0xFD43FD;
  static constexpr std::uint32_t increment = 0xC39EC3;
  static constexpr std::uint32_t mask = 0xFFFFFF;
  std::uint32_t state_ = 327680;
};

}  // namespace kb
