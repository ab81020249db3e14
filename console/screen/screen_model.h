// The console's own picture of the 80x25 text screen: what the player sees,
// cell by cell, with the cursor and the colour that printing uses next.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen/colour.h"

namespace kb {

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t colour = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenModel {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  static constexpr int textRows = 24;  // row 25 is never written

  ScreenModel();

  // Blanks rows 1-24 and homes the cursor; the colour is kept.
  void clear();
  void setColour(Colour colour) { colour_ = colour; }
  Colour colour() const { return colour_; }

  // Writes one item with the fit rule: an item longer than what is left of
  // the row starts on the next row, unless the cursor is in column 1.
  void printItem(std::string_view text);
  // Writes characters at the cursor without the fit rule (echo of typing).
  void putCharacters(std::string_view text);
  // Ends the line: column 1 of the next row, scrolling below row 24.
  void newLine();
  // Puts the cursor on a cell of rows 1-24; column 81 stands for "behind the
  // last cell of the row". Only line editing moves the cursor like this.
  void moveCursor(int row, int column);

  // 1-based. After a character lands in column 80 the cursor reports column
  // 81 until the next character wraps it, so an 80-character line followed by
  // the end of the line takes exactly one row.
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }

  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  // The codes of a row, all 80 of them.
  std::string rowCodes(int row) const;
  // The row as UTF-8 glyphs with trailing blanks removed: what a test compares.
  std::string rowText(int row) const;

  // Bookkeeping for the renderer: how often the screen was cleared and how
  // many rows scrolled since the last clear.
  std::uint64_t clearCount() const { return clears_; }
  std::uint64_t scrollsSinceClear() const { return scrollsSinceClear_; }

 private:
  static constexpr std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * columns + (column - 1));
  }
  void put(std::uint8_t code);
  void scroll();

  std::array<Cell, static_cast<std::size_t>(columns* rows)> cells_{};
  int row_ = 1;
  int column_ = 1;
  Colour colour_ = 7;
  std::uint64_t clears_ = 0;
  std::uint64_t scrollsSinceClear_ = 0;
};

}  // namespace kb
