// Fuzzes the text item parser with any line: a valid item never keeps the
// blanks around it or a comma outside quotes, and a quoted text reads back
// exactly.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/input/item_parser.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const auto item = kb::parseTextItem(line);
  if (item) {
    // Blanks before the item change nothing.
    check(kb::parseTextItem(" \t" + line) == item);
    const std::size_t first = line.find_first_not_of(" \t");
    const bool quoted = first != std::string::npos && line[first] == '"';
    if (!quoted) {
      check(item->find(',') == std::string::npos);
      check(item->empty() || (item->front() != ' ' && item->front() != '\t' && item->back() != ' '));
    }
  }
  // Any text without a quote, quoted, is read back as it is.
  if (line.find('"') == std::string::npos) check(kb::parseTextItem("\"" + line + "\"  ") == line);
  return 0;
}
