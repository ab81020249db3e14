// The game's dice: its one random generator, reseeded from the time of day at
// the hub, and the rolls the screens make with it.
#pragma once

#include "console/random.h"
#include "console/terminal/clock.h"

namespace kb {

class Dice {
 public:
  explicit Dice(Clock& clock) : clock_(clock) {}
  Dice(const Dice&) = delete;
  Dice& operator=(const Dice&) = delete;

  // A number from 0 up to but not including 1.
  float rnd() { return random_.next(); }
  void randomizeFromClock() { random_.reseed(clock_.now()); }
  // A die of `sides` sides: INT(rnd() * sides) + 1, in single precision.
  int roll(int sides);

  // The generator itself, for a test that needs known rolls.
  Random& generator() { return random_; }

 private:
  Clock& clock_;
  Random random_;
};

}  // namespace kb
