// Printing, wrapping and scrolling on the console's screen model.
#include "console/screen/screen_model.h"

#include <algorithm>
#include <cassert>

#include "console/screen/cp437.h"

namespace kb {

ScreenModel::ScreenModel() = default;

void ScreenModel::clear() {
  std::fill(cells_.begin(), cells_.begin() + columns * textRows, Cell{});
  row_ = 1;
  column_ = 1;
  ++clears_;
  scrollsSinceClear_ = 0;
}

void ScreenModel::printItem(std::string_view text) {
  const int left = columns - column_ + 1;
  if (static_cast<int>(text.size()) > left && column_ != 1) newLine();
  putCharacters(text);
}

void ScreenModel::putCharacters(std::string_view text) {
  for (char c : text) put(static_cast<std::uint8_t>(c));
}

void ScreenModel::put(std::uint8_t code) {
  if (column_ > columns) newLine();
  cells_[index(row_, column_)] = Cell{code, static_cast<std::uint8_t>(colour_.value())};
  ++column_;
}

void ScreenModel::newLine() {
  column_ = 1;
  if (row_ == textRows) {
    scroll();
  } else {
    ++row_;
  }
}

void ScreenModel::moveCursor(int row, int column) {
  assert(row >= 1 && row <= textRows && column >= 1 && column <= columns + 1);
  row_ = row;
  column_ = column;
}

void ScreenModel::scroll() {
  const auto rowStart = [this](int row) { return cells_.begin() + (row - 1) * columns; };
  std::copy(rowStart(2), rowStart(textRows + 1), rowStart(1));
  std::fill(rowStart(textRows), rowStart(textRows + 1), Cell{});
  ++scrollsSinceClear_;
}

std::string ScreenModel::rowCodes(int row) const {
  std::string codes;
  codes.reserve(columns);
  for (int column = 1; column <= columns; ++column) codes += static_cast<char>(cell(row, column).code);
  return codes;
}

std::string ScreenModel::rowText(int row) const {
  std::string codes = rowCodes(row);
  codes.erase(codes.find_last_not_of(' ') + 1);
  return cp437ToUtf8(codes);
}

}  // namespace kb
