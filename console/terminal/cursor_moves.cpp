// The cursor's moves, by what each costs in bytes: the sequences themselves
// are listed in sequences.h.
#include "console/terminal/cursor_moves.h"

namespace kb {
namespace {

int digitCount(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

int cursorPositionCost(int row, int column) {
  if (row == 1 && column == 1) return 3;
  return 3 + digitCount(row) + (column == 1 ? 0 : 1 + digitCount(column));
}

// ESC [ n followed by a letter, with n left out for one.
int countedMoveCost(int count) { return count == 1 ? 3 : 3 + digitCount(count); }

void appendCountedMove(std::string& out, int count, char letter) {
  out += "\x1b[";
  if (count > 1) out += std::to_string(count);
  out += letter;
}

enum class Step { reprint, cursorForward };
struct Forward {
  int cost = 0;
  Step step = Step::reprint;
};

enum class Vertical { none, lineFeeds, cursorDown, cursorUp };
enum class Horizontal { none, forward, backSpaces, cursorBack, carriageReturn };
struct Move {
  Vertical vertical = Vertical::none;
  Horizontal horizontal = Horizontal::none;
  Forward forward;
  int cost = 0;
};

// The cheaper way from column `from` to a later column `to` of a row.
Forward forward(const CellsInBetween& cells, int row, int from, int to) {
  if (from == to) return {};
  const int cursorForward = countedMoveCost(to - from);
  if (const auto reprint = cells.reprintCost(row, from, to, cursorForward)) return {*reprint, Step::reprint};
  return {cursorForward, Step::cursorForward};
}

// Adds the cheapest way along `row` from column `from` to column `to`.
void addHorizontal(Move& move, const CellsInBetween& cells, int row, int from, int to) {
  if (from < to) {
    move.horizontal = Horizontal::forward;
    move.forward = forward(cells, row, from, to);
    move.cost += move.forward.cost;
  } else if (from > to) {
    const int back = from - to;
    move.horizontal = Horizontal::backSpaces;
    int cost = back;
    if (countedMoveCost(back) < cost) {
      move.horizontal = Horizontal::cursorBack;
      cost = countedMoveCost(back);
    }
    const Forward fromStart = forward(cells, row, 1, to);
    if (1 + fromStart.cost < cost) {
      move.horizontal = Horizontal::carriageReturn;
      move.forward = fromStart;
      cost = 1 + fromStart.cost;
    }
    move.cost += cost;
  }
}

void goForward(std::string& out, std::optional<CursorPlace>& cursor, int row, int to, Step step,
               CellsInBetween& cells) {
  const int from = cursor->second;
  if (from == to) return;
  if (step == Step::reprint) {
    cells.reprint(row, from, to);
  } else {
    appendCountedMove(out, to - from, 'C');
  }
  cursor = CursorPlace{row, to};
}

}  // namespace

std::string cursorPosition(int row, int column) {
  std::string out = "\x1b[";
  if (row != 1 || column != 1) out += std::to_string(row);
  if (column != 1) {
    out += ';';
    out += std::to_string(column);
  }
  out += 'H';
  return out;
}

namespace {

// The cheapest relative move from the cursor to row, column; none when the
// cursor is unknown or the cursor position itself is as cheap. Relative
// moves only when strictly cheaper: a position is exact whatever the
// terminal made of what came before.
std::optional<Move> planMove(const std::optional<CursorPlace>& cursor, int row, int column,
                             const CellsInBetween& cells) {
  if (!cursor) return std::nullopt;
  std::optional<Move> best;
  int bestCost = cursorPositionCost(row, column);
  const auto [fromRow, fromColumn] = *cursor;
  const auto consider = [&](Vertical vertical, int verticalCost, int columnAfter) {
    Move move{vertical, Horizontal::none, {}, verticalCost};
    addHorizontal(move, cells, row, columnAfter, column);
    if (move.cost < bestCost) {
      best = move;
      bestCost = move.cost;
    }
  };
  if (row == fromRow) {
    consider(Vertical::none, 0, fromColumn);
  } else if (row > fromRow) {
    // Line feeds only from column 1 (after a carriage return), so that a
    // terminal that reads LF as CR LF agrees.
    consider(Vertical::lineFeeds, (fromColumn == 1 ? 0 : 1) + row - fromRow, 1);
    consider(Vertical::cursorDown, countedMoveCost(row - fromRow), fromColumn);
  } else {
    consider(Vertical::cursorUp, countedMoveCost(fromRow - row), fromColumn);
  }
  return best;
}

// Sends a planned move: the rows first, then along the row.
void emitMove(std::string& out, std::optional<CursorPlace>& cursor, const Move& move, int row, int column,
              CellsInBetween& cells) {
  switch (move.vertical) {
    case Vertical::none: break;
    case Vertical::lineFeeds:
      if (cursor->second != 1) out += '\r';
      out.append(static_cast<std::size_t>(row - cursor->first), '\n');
      cursor = CursorPlace{row, 1};
      break;
    case Vertical::cursorDown:
      appendCountedMove(out, row - cursor->first, 'B');
      cursor->first = row;
      break;
    case Vertical::cursorUp:
      appendCountedMove(out, cursor->first - row, 'A');
      cursor->first = row;
      break;
  }
  switch (move.horizontal) {
    case Horizontal::none: break;
    case Horizontal::forward: goForward(out, cursor, row, column, move.forward.step, cells); break;
    case Horizontal::backSpaces: out.append(static_cast<std::size_t>(cursor->second - column), '\b'); break;
    case Horizontal::cursorBack: appendCountedMove(out, cursor->second - column, 'D'); break;
    case Horizontal::carriageReturn:
      out += '\r';
      cursor = CursorPlace{row, 1};
      goForward(out, cursor, row, column, move.forward.step, cells);
      break;
  }
}

}  // namespace

void moveCursor(std::string& out, std::optional<CursorPlace>& cursor, int row, int column, CellsInBetween& cells) {
  if (cursor && *cursor == CursorPlace{row, column}) return;
  if (const std::optional<Move> move = planMove(cursor, row, column, cells)) {
    emitMove(out, cursor, *move, row, column, cells);
  } else {
    out += cursorPosition(row, column);
  }
  cursor = CursorPlace{row, column};
}

}  // namespace kb
