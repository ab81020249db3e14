// The rolls.
#include "core/dice.h"

#include <cmath>

namespace kb {

int Dice::roll(int sides) { return static_cast<int>(std::floor(rnd() * static_cast<float>(sides))) + 1; }

}  // namespace kb
