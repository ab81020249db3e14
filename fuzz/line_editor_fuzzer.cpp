// Fuzzes the line editor with any sequence of editing keys from any place on
// the screen, against a plain string model of the line: the text, the caret,
// the cursor and the echo on the screen must agree with it after every key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/input/line_editor.h"
#include "console/screen/screen_model.h"

namespace {

constexpr long columns = kb::ScreenModel::columns;
constexpr long textRows = kb::ScreenModel::textRows;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  kb::ScreenModel screen;
  // A prompt of any length puts the line's start anywhere, the last row too.
  screen.printItem(std::string(input.ConsumeIntegralInRange<std::size_t>(0, columns * textRows + 40), 'p'));
  const auto echo = input.ConsumeBool() ? kb::LineEditor::Echo::masked : kb::LineEditor::Echo::plain;
  const long startRow = screen.cursorRow();
  const long startColumn = screen.cursorColumn();
  const std::uint64_t scrollsAtStart = screen.scrollsSinceClear();
  kb::LineEditor editor(screen, echo);

  std::string line;
  std::size_t caret = 0;
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0: {
        const auto code = input.ConsumeIntegral<std::uint8_t>();
        editor.insert(code);
        if (line.size() < kb::LineEditor::maxLength) line.insert(caret++, 1, static_cast<char>(code));
        break;
      }
      case 1:
        editor.eraseBefore();
        if (caret > 0) line.erase(--caret, 1);
        break;
      case 2:
        editor.eraseAt();
        if (caret < line.size()) line.erase(caret, 1);
        break;
      case 3:
        editor.eraseAll();
        line.clear();
        caret = 0;
        break;
      case 4:
        editor.left();
        if (caret > 0) --caret;
        break;
      case 5:
        editor.right();
        if (caret < line.size()) ++caret;
        break;
      case 6:
        editor.home();
        caret = 0;
        break;
      default:
        editor.end();
        caret = line.size();
        break;
    }
    check(editor.text() == line);

    // Where the line starts now: a row higher for every scroll since.
    const long start = (startRow - 1) * columns + (startColumn - 1) -
                       static_cast<long>(screen.scrollsSinceClear() - scrollsAtStart) * columns;
    check(start >= 0);
    const auto cellAt = [&](long offset) {
      return screen.cell(static_cast<int>(offset / columns) + 1, static_cast<int>(offset % columns) + 1);
    };
    for (std::size_t index = 0; index < line.size(); ++index) {
      const long offset = start + static_cast<long>(index);
      check(offset < columns * textRows);
      const char shown = echo == kb::LineEditor::Echo::masked ? '*' : line[index];
      check(cellAt(offset).code == static_cast<std::uint8_t>(shown));
    }
    // What was erased is blank again.
    const long behind = start + static_cast<long>(line.size());
    if (behind < columns * textRows) check(cellAt(behind).code == ' ');

    // The cursor stands on the caret, or just behind the last cell of row 24.
    const long cursor = (screen.cursorRow() - 1) * columns + (screen.cursorColumn() - 1);
    check(screen.cursorRow() >= 1 && screen.cursorRow() <= textRows);
    check(cursor == start + static_cast<long>(caret));
  }
  return 0;
}
