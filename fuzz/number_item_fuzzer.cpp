// Fuzzes the number item parser with any line, and the round trip of every
// float through the printed number text and back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/input/item_parser.h"
#include "console/screen/number_format.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool sameValue(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const kb::NumberItem item = kb::parseNumberItem(line);
  if (item.status == kb::NumberItem::Status::valid) {
    check(std::isfinite(item.value));
    // Blanks before the number and spaces behind it change nothing.
    for (const std::string& padded : {" " + line, "\t" + line, line + " "}) {
      const kb::NumberItem again = kb::parseNumberItem(padded);
      check(again.status == kb::NumberItem::Status::valid && sameValue(again.value, item.value));
    }
  }

  // Any float the game prints reads back as a number that prints the same.
  if (size >= sizeof(float)) {
    float x = 0;
    std::memcpy(&x, data, sizeof x);
    if (std::isfinite(x)) {
      const std::string printed = kb::formatNumber(x);
      const kb::NumberItem read = kb::parseNumberItem(printed);
      check(read.status == kb::NumberItem::Status::valid);
      check(kb::formatNumber(read.value) == printed);
    }
  }
  return 0;
}
