// The fewest bytes that can bring a terminal from one screen to the next, for
// the benchmarks to hold the renderer's frames against: the visible text,
// the cheapest cursor moves and one colour sequence per change of colour.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/screen/colour.h"
#include "console/screen/cp437.h"
#include "console/screen/screen_model.h"
#include "console/terminal/terminal.h"

namespace kb::testing {

// The bound is counted, not built: each step costs what its shortest form in
// the renderer's vocabulary costs (see the list in console/terminal/sequences.h),
// and the cells are drawn in reading order. Nothing beyond that vocabulary is
// assumed of the terminal, except that an erase of the display leaves the
// cursor where it was. On a terminal whose erase leaves its own background
// (no bce), nothing the game shows may be erased: every cell is printed, and
// the first frame also paints the terminal's row 25 when it has one. Where
// the terminal has REP, a run of one glyph over cells that differ costs the
// glyph and the repeat when that is shorter, as the renderer chooses it. The
// graphics screen's character picture is held to the same moves.
class DrawingBound {
 public:
  explicit DrawingBound(Charset charset, BackgroundErase erase = BackgroundErase::currentColour,
                        int terminalRows = ScreenModel::rows)
      : charset_(charset), erase_(erase), terminalRows_(terminalRows) {}
  // On a terminal with REP (never used in CP437), a run of one glyph may be
  // the glyph and ESC [ n b.
  DrawingBound(Charset charset, TerminalCapabilities capabilities, int terminalRows = ScreenModel::rows)
      : charset_(charset),
        erase_(capabilities.erase),
        repeat_(charset == Charset::utf8 ? capabilities.repeat : CharacterRepeat::absent),
        terminalRows_(terminalRows) {}

  // The bound for the next frame. `before` is what the terminal shows, or
  // nothing for the first frame of a session, which must also set the modes
  // (autowrap off, the scroll region) that every session needs.
  std::size_t frame(const ScreenModel* before, const ScreenModel& after) {
    Picture best;
    if (!before) {
      best.cost = static_cast<int>(std::string("\x1b[?7l\x1b[1;24r").size());
      // Row 25 is painted once, after the erase and before the game's rows:
      // the move there and its 80 blanks.
      if (!bce() && terminalRows_ > textRows)
        best.cost +=
            static_cast<int>(std::string("\x1b[25H").size()) + (repeats() ? 1 + repeatCost(columns - 1) : columns);
      eraseThenDraw(best, after);
    } else {
      Picture start;
      for (int row = 1; row <= ScreenModel::textRows; ++row)
        for (int column = 1; column <= ScreenModel::columns; ++column)
          start.cell(row, column) = before->cell(row, column);
      start.cursor = std::pair{before->cursorRow(), std::min(before->cursorColumn(), ScreenModel::columns)};
      start.colour = colour_;
      best = start;
      draw(best, after);
      const bool cleared = after.clearCount() != before->clearCount();
      const std::uint64_t scrolled = cleared ? 0 : after.scrollsSinceClear() - before->scrollsSinceClear();
      if (cleared || scrolled >= static_cast<std::uint64_t>(ScreenModel::textRows)) {
        // Without bce an erase only adds cells to paint.
        if (!bce()) {
          colour_ = best.colour;
          return static_cast<std::size_t>(best.cost);
        }
        Picture erased = start;
        eraseThenDraw(erased, after);
        if (erased.cost < best.cost) best = erased;
      } else if (scrolled > 0) {
        Picture shifted = start;
        scrollThenDraw(shifted, after, static_cast<int>(scrolled));
        if (shifted.cost < best.cost) best = shifted;
      }
    }
    colour_ = best.colour;
    return static_cast<std::size_t>(best.cost);
  }

  // The bound for the next frame of the graphics screen's character picture
  // (`rows` rows of 80 glyphs, as characterPicture gives them, in bright
  // white): `before` is the picture the last frame left, or nothing for the
  // first, which also hides the cursor, sets autowrap off, makes the whole
  // display the scroll region (so that a line feed can reach row 25), sets
  // the colour and erases the display. The cells are drawn in reading
  // order, the cursor staying in column 80 after a glyph there.
  std::size_t pictureFrame(const std::vector<char32_t>* before, const std::vector<char32_t>& after, int rows) {
    constexpr std::uint8_t brightWhite = 15;
    constexpr char32_t unpaintedGlyph = 0xFFFFFFFF;
    int cost = 0;
    std::vector<char32_t> shown;
    if (!before) {
      cost += static_cast<int>(std::string("\x1b[?25l\x1b[?7l\x1b[r").size()) + colourCost(std::nullopt, brightWhite) +
              static_cast<int>(std::string("\x1b[2J").size());
      shown.assign(after.size(), bce() ? U' ' : unpaintedGlyph);
      pictureCursor_.reset();
    } else {
      shown = *before;
    }
    const auto glyph = [&](int row, int column) {
      return after[static_cast<std::size_t>((row - 1) * columns + column - 1)];
    };
    const auto again = [&](int row, int from, int to) {
      int bytes = 0;
      for (int column = from; column < to; ++column) bytes += glyphBytes(glyph(row, column));
      return std::optional<int>(bytes);
    };
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        if (shown[static_cast<std::size_t>((row - 1) * columns + column - 1)] == glyph(row, column)) continue;
        cost += move(pictureCursor_, again, row, column) + glyphBytes(glyph(row, column));
        pictureCursor_ = std::pair{row, std::min(column + 1, columns)};
      }
    }
    colour_ = brightWhite;
    return static_cast<std::size_t>(cost);
  }

 private:
  static constexpr int columns = ScreenModel::columns;
  static constexpr int textRows = ScreenModel::textRows;

  struct Picture {
    std::array<Cell, static_cast<std::size_t>(columns* textRows)> cells{};
    std::optional<std::pair<int, int>> cursor;
    std::optional<std::uint8_t> colour;
    int cost = 0;
    Cell& cell(int row, int column) { return cells[static_cast<std::size_t>((row - 1) * columns + column - 1)]; }
  };

  // An erased cell in the terminal's own background, which no cell of the
  // game looks like.
  static constexpr Cell unpainted{' ', 0xFF};

  bool bce() const { return erase_ == BackgroundErase::currentColour; }
  bool repeats() const { return repeat_ == CharacterRepeat::present; }
  static int repeatCost(int more) { return 3 + digits(more); }
  Cell erased() const { return bce() ? Cell{} : unpainted; }

  static int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
  static bool looksSame(const Cell& model, const Cell& shown) {
    if (shown == unpainted) return false;
    return model.code == shown.code && (model.code == ' ' || model.colour == shown.colour);
  }

  int glyphBytes(std::uint8_t code) const {
    return charset_ == Charset::utf8 ? static_cast<int>(cp437ToUtf8(code).size()) : 1;
  }
  int glyphBytes(char32_t glyph) const {
    if (charset_ == Charset::cp437 || glyph < 0x80) return 1;
    return glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4;
  }

  // ESC [ parameters m, with the fewest parameters that make the change.
  int colourCost(std::optional<std::uint8_t> from, std::uint8_t to) const {
    const Colour next(to);
    const bool cp437 = charset_ == Charset::cp437;
    const auto foreground = [&](Colour colour) { return (colour.base() & 7) + (colour.bright() && !cp437 ? 90 : 30); };
    int parameterBytes = 0;
    int parameters = 0;
    const auto add = [&](int value) {
      parameterBytes += digits(value);
      ++parameters;
    };
    const bool reset =
        !from ||
        (cp437 && ((Colour(*from).bright() && !next.bright()) || (Colour(*from).blinking() && !next.blinking())));
    if (reset) {
      add(0);
      if (cp437 && next.bright()) add(1);
      if (next.blinking()) add(5);
      add(foreground(next));
      add(40);
    } else {
      const Colour previous(*from);
      if (cp437 && next.bright() && !previous.bright()) add(1);
      if (next.blinking() != previous.blinking()) add(next.blinking() ? 5 : 25);
      if (foreground(next) != foreground(previous)) add(foreground(next));
    }
    return 3 + parameterBytes + parameters - 1;
  }

  // Printing the model's cells [from, to) of a row again, in the current
  // colour; nothing when one needs another colour.
  std::optional<int> reprint(const Picture& picture, const ScreenModel& model, int row, int from, int to) const {
    if (!picture.colour) return std::nullopt;
    int cost = 0;
    for (int column = from; column < to; ++column) {
      const Cell& cell = model.cell(row, column);
      if (cell.code != ' ' && cell.colour != *picture.colour) return std::nullopt;
      cost += glyphBytes(cell.code);
    }
    return cost;
  }

  static int counted(int count) { return count == 1 ? 3 : 3 + digits(count); }

  // The moves below take what printing the cells [from, to) of a row again
  // costs from `reprint`, which gives nothing where that cannot be done.
  template <class Reprint>
  static int forward(const Reprint& reprint, int row, int from, int to) {
    if (from == to) return 0;
    const int cursorForward = counted(to - from);
    return std::min(cursorForward, reprint(row, from, to).value_or(cursorForward));
  }

  // Along a row, after any move up or down.
  template <class Reprint>
  static int along(const Reprint& reprint, int row, int from, int to) {
    if (from <= to) return forward(reprint, row, from, to);
    const int back = from - to;
    return std::min({back, counted(back), 1 + forward(reprint, row, 1, to)});
  }

  template <class Reprint>
  static int move(std::optional<std::pair<int, int>> cursor, const Reprint& reprint, int row, int column) {
    if (cursor == std::pair{row, column}) return 0;
    int best = row == 1 && column == 1 ? 3 : 3 + digits(row) + (column == 1 ? 0 : 1 + digits(column));
    if (!cursor) return best;
    const auto [fromRow, fromColumn] = *cursor;
    if (row == fromRow) {
      best = std::min(best, along(reprint, row, fromColumn, column));
    } else if (row > fromRow) {
      // Line feeds only from column 1, so they mean the same on every terminal.
      best = std::min(best, (fromColumn == 1 ? 0 : 1) + (row - fromRow) + forward(reprint, row, 1, column));
      best = std::min(best, counted(row - fromRow) + along(reprint, row, fromColumn, column));
    } else {
      best = std::min(best, counted(fromRow - row) + along(reprint, row, fromColumn, column));
    }
    return best;
  }

  int move(const Picture& picture, const ScreenModel& model, int row, int column) const {
    const auto again = [&](int r, int from, int to) { return reprint(picture, model, r, from, to); };
    return move(picture.cursor, again, row, column);
  }

  void moveTo(Picture& picture, const ScreenModel& model, int row, int column) const {
    picture.cost += move(picture, model, row, column);
    picture.cursor = std::pair{row, column};
  }

  void put(Picture& picture, const ScreenModel& model, int row, int column) const {
    const Cell& cell = model.cell(row, column);
    if (cell.code != ' ' && picture.colour != cell.colour) {
      picture.cost += colourCost(picture.colour, cell.colour);
      picture.colour = cell.colour;
    } else if (!picture.colour) {
      picture.cost += colourCost(picture.colour, 7);
      picture.colour = 7;
    }
    picture.cost += glyphBytes(cell.code);
    picture.cell(row, column) = cell;
    picture.cursor = std::pair{row, std::min(column + 1, columns)};
  }

  // After the glyph in `column`: the same glyph over the cells after it that
  // still differ, as one REP where that is shorter than printing them; the
  // last column drawn.
  int repeatRun(Picture& picture, const ScreenModel& model, int row, int column, int lastUsed) const {
    if (!repeats()) return column;
    const Cell first = model.cell(row, column);
    const auto same = [&](const Cell& cell) {
      return cell.code == first.code && (cell.code == ' ' || cell.colour == first.colour);
    };
    int lastDiffering = column;
    for (int c = column + 1; c <= lastUsed && same(model.cell(row, c)); ++c)
      if (!looksSame(model.cell(row, c), picture.cell(row, c))) lastDiffering = c;
    const int more = lastDiffering - column;
    if (more < 1 || repeatCost(more) >= more * glyphBytes(first.code)) return column;
    picture.cost += repeatCost(more);
    for (int c = column + 1; c <= lastDiffering; ++c) picture.cell(row, c) = model.cell(row, c);
    picture.cursor = std::pair{row, std::min(lastDiffering + 1, columns)};
    return lastDiffering;
  }

  void draw(Picture& picture, const ScreenModel& model) const {
    const auto blankFrom = [&](int row, int column) {
      for (; row <= textRows; ++row, column = 1)
        for (; column <= columns; ++column)
          if (model.cell(row, column).code != ' ') return false;
      return true;
    };
    for (int row = 1; row <= textRows; ++row) {
      int lastUsed = columns;
      while (bce() && lastUsed > 0 && model.cell(row, lastUsed).code == ' ') --lastUsed;
      for (int column = 1; column <= columns; ++column) {
        if (looksSame(model.cell(row, column), picture.cell(row, column))) continue;
        moveTo(picture, model, row, column);
        if (column <= lastUsed) {
          put(picture, model, row, column);
          column = repeatRun(picture, model, row, column, lastUsed);
          continue;
        }
        bool textBelow = false;
        for (int below = row + 1; below <= textRows; ++below)
          for (int c = 1; c <= columns; ++c) textBelow = textBelow || picture.cell(below, c).code != ' ';
        if (textBelow && blankFrom(row, column)) {
          // One erase of everything from here on.
          picture.cost += 3;
          std::fill(picture.cells.begin() + (row - 1) * columns + column - 1, picture.cells.end(), Cell{});
          row = textRows;
          break;
        }
        // The rest of the row goes blank: blanks over what is left, or one
        // erase of the line.
        int lastShown = columns;
        while (picture.cell(row, lastShown).code == ' ') --lastShown;
        if (lastShown - column + 1 < 3) {
          for (int c = column; c <= lastShown; ++c) put(picture, model, row, c);
        } else {
          if (!picture.colour) {
            picture.cost += colourCost(std::nullopt, 7);  // the erase paints the current background
            picture.colour = 7;
          }
          picture.cost += 3;
          for (int c = column; c <= columns; ++c) picture.cell(row, c) = Cell{};
        }
        break;
      }
    }
    moveTo(picture, model, model.cursorRow(), std::min(model.cursorColumn(), columns));
  }

  void eraseThenDraw(Picture& picture, const ScreenModel& model) const {
    if (!picture.colour) {
      // The colour the erase needs can be the first one drawn.
      std::uint8_t first = 7;
      for (int row = textRows; row >= 1; --row)
        for (int column = columns; column >= 1; --column)
          if (model.cell(row, column).code != ' ') first = model.cell(row, column).colour;
      picture.cost += colourCost(std::nullopt, first);
      picture.colour = first;
    }
    picture.cost += 4;
    picture.cells.fill(erased());
    draw(picture, model);
  }

  void scrollThenDraw(Picture& picture, const ScreenModel& model, int count) const {
    moveTo(picture, model, textRows, 1);
    picture.cost += count;
    std::copy(picture.cells.begin() + count * columns, picture.cells.end(), picture.cells.begin());
    std::fill(picture.cells.end() - count * columns, picture.cells.end(), erased());
    draw(picture, model);
  }

  Charset charset_;
  BackgroundErase erase_;
  CharacterRepeat repeat_ = CharacterRepeat::absent;
  int terminalRows_;
  std::optional<std::uint8_t> colour_;
  std::optional<std::pair<int, int>> pictureCursor_;
};

}  // namespace kb::testing
