// The cheapest way to bring a terminal's cursor to a cell, shared by the
// renderer of the text screen and that of the graphics screen's character
// picture, so that both get from one changed cell to the next alike.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kb {

// A place on the terminal: row, then column, both from 1.
using CursorPlace = std::pair<int, int>;

// Where the cursor is after a glyph printed in the game's last column, with
// autowrap off.
enum class LastColumn {
  cursorStays,    // the column is the terminal's last (or its width is unknown)
  cursorMovesOn,  // a wider terminal, where printing there moves on
};

// The cells a move may print again instead of jumping over them, as the
// frame being built knows them.
class CellsInBetween {
 public:
  // What printing the cells from column `from` up to `to` of `row` as they
  // are to be shown costs in the terminal's current colour; nothing when one
  // of them needs another colour or the cost passes `limit`.
  virtual std::optional<int> reprintCost(int row, int from, int to, int limit) const = 0;
  // Prints them, which leaves the cursor in column `to`.
  virtual void reprint(int row, int from, int to) = 0;

 protected:
  ~CellsInBetween() = default;
};

// Appends to `out` the fewest bytes that bring the cursor from `cursor`
// (empty when unknown) to (row, column), and puts it there: a cursor
// position, or where strictly cheaper, line feeds from column 1, the
// relative moves, back spaces, a carriage return, or the cells in between
// printed again.
void moveCursor(std::string& out, std::optional<CursorPlace>& cursor, int row, int column, CellsInBetween& cells);

// ESC [ r ; c H, shortened for column 1 and for the top left corner.
std::string cursorPosition(int row, int column);

}  // namespace kb
