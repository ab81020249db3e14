// The text of a number as the game prints it.
#pragma once

#include <string>

namespace kb {

// A sign position ("-" or a blank), the magnitude rounded to 7 significant
// digits in fixed or exponent notation, and one trailing space:
// 100 -> " 100 ", -0.75 -> "-.75 ", 12345678 -> " 1.234568E+07 ".
std::string formatNumber(float x);

}  // namespace kb
