// The shared screen pieces.
#include "core/screen_helpers.h"

namespace kb {

void refuse(Console& console, const Refusal& refusal) {
  if (refusal.colour) console.setColor(*refusal.colour);
  console.printLine(refusal.line);
  if (refusal.pause == Refusal::Pause::anyKey) console.waitAnyKey();
}

char waitForKey(Console& console, std::string_view accepted) {
  for (;;) {
    const Key key = console.waitKey();
    if (key.isExtended()) continue;
    const auto typed = static_cast<char>(key.code());
    if (accepted.find(typed) != std::string_view::npos) return typed;
  }
}

void printEmptyLines(Console& console, int count) {
  for (int line = 0; line < count; ++line) console.printLine();
}

void printLines(Console& console, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) console.printLine(line);
}

void printLines(Console& console, std::initializer_list<std::string_view> lines) {
  printLines(console, std::span<const std::string_view>(lines.begin(), lines.size()));
}

}  // namespace kb
