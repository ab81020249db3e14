// The ANSI renderer. What it sends, with every other sequence the game
// sends, is listed in console/terminal/sequences.h.
#include "console/screen/renderer.h"

#include <algorithm>

#include "console/screen/cp437.h"
#include "console/terminal/cursor_moves.h"
#include "console/terminal/sequences.h"

namespace kb {
namespace {

constexpr int columns = ScreenModel::columns;
constexpr int textRows = ScreenModel::textRows;
constexpr Cell blank{};

// CGA colour order (blue before red) to ANSI colour order.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A cell the terminal erased without painting it black (no bce): a blank in
// the terminal's own background, which no cell of the game looks like.
constexpr std::uint8_t unpaintedColour = 0xFF;
constexpr Cell unpainted{' ', unpaintedColour};

// A blank looks the same in any colour: the background is always black.
bool looksSame(const Cell& model, const Cell& shown) {
  if (shown.colour == unpaintedColour) return false;
  return model.code == shown.code && (model.code == ' ' || model.colour == shown.colour);
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

const std::array<std::string, 256>& utf8Glyphs() {
  static const auto table = [] {
    std::array<std::string, 256> glyphs;
    for (int code = 0; code < 256; ++code)
      glyphs[static_cast<std::size_t>(code)] = cp437ToUtf8(static_cast<std::uint8_t>(code));
    return glyphs;
  }();
  return table;
}

int foregroundParameter(Colour colour, Charset charset) {
  const int base = ansiColour[colour.base() & 7];
  return colour.bright() && charset == Charset::utf8 ? 90 + base : 30 + base;
}

// What the renderer knows of the terminal's ways.
struct TerminalTraits {
  Charset charset;
  BackgroundErase erase;
  LastColumn lastColumn;
  // REP is used only in UTF-8: a CP437 route runs through a BBS that
  // translates for callers whose terminals may not know it.
  CharacterRepeat repeat;
};

// ESC [ n b after a glyph: n more of it.
int repeatCost(int more) { return 3 + static_cast<int>(std::to_string(more).size()); }

// One frame's bytes, built on a copy of the picture so that the renderer can
// build several ways to the same screen and send the shortest.
class Frame {
 public:
  Frame(const ScreenModel& model, const TerminalPicture& picture, const TerminalTraits& traits)
      : model_(model),
        picture_(picture),
        charset_(traits.charset),
        erase_(traits.erase),
        lastColumn_(traits.lastColumn),
        repeat_(traits.charset == Charset::utf8 ? traits.repeat : CharacterRepeat::absent),
        erased_(traits.erase == BackgroundErase::currentColour ? blank : unpainted),
        utf8Glyphs_(utf8Glyphs()) {}

  // The modes the game plays in, on a terminal in an unknown state.
  void setUp() {
    out_ += "\x1b[?7l\x1b[1;24r";
    picture_.cursor.reset();
    picture_.colour.reset();
  }

  void eraseDisplay() {
    // The erase paints the current background, so some colour must be set;
    // the first one the frame draws in serves as well as any.
    if (!picture_.colour) setColour(firstColour());
    out_ += "\x1b[2J";
    // Without bce the erase still clears what lies beyond the game's cells;
    // the game's own are then painted with black blanks.
    picture_.cells.fill(erased_);
    // Some terminals home the cursor on this erase, others leave it.
    picture_.cursor.reset();
  }

  // Without bce, the terminal's row 25 (which the game never writes) in
  // black blanks after the erase left it in the terminal's own colours.
  void paintBottomRow() {
    if (!picture_.colour) setColour(7);
    out_ += "\x1b[25H";
    if (repeat_ == CharacterRepeat::present) {
      out_ += ' ';
      appendRepeat(columns - 1);
    } else {
      out_.append(static_cast<std::size_t>(columns), ' ');
    }
    picture_.cursor.reset();
  }

  void scroll(int count) {
    if (!picture_.colour) setColour(7);
    // LF on the last row of the scroll region scrolls the region.
    moveTo(textRows, 1);
    out_.append(static_cast<std::size_t>(count), '\n');
    auto& cells = picture_.cells;
    const auto shift = static_cast<std::ptrdiff_t>(count) * columns;
    std::copy(cells.begin() + shift, cells.end(), cells.begin());
    std::fill(cells.end() - shift, cells.end(), erased_);
  }

  void drawDifferences() {
    // The last row with text in the model; below it, everything is blank.
    int lastRow = textRows;
    while (lastRow > 0 && rowBlank(lastRow)) --lastRow;
    for (int row = 1; row <= textRows; ++row) {
      int lastUsed = columns;
      // Without bce nothing is erased: blanks are printed in black.
      while (erase_ == BackgroundErase::currentColour && lastUsed > 0 && model_.cell(row, lastUsed).code == ' ')
        --lastUsed;
      for (int column = 1; column <= columns; ++column) {
        if (looksSame(model_.cell(row, column), shown(row, column))) continue;
        if (column <= lastUsed) {
          moveTo(row, column);
          column = putRun(row, column, lastUsed);
          continue;
        }
        if (row >= lastRow && textShownBelow(row)) {
          eraseBelow(row, column);
          return;
        }
        eraseRest(row, column);
        break;
      }
    }
  }

  void placeCursor() { moveTo(model_.cursorRow(), std::min(model_.cursorColumn(), columns)); }

  const std::string& bytes() const { return out_; }
  const TerminalPicture& picture() const { return picture_; }

 private:
  Cell& shown(int row, int column) {
    return picture_.cells[static_cast<std::size_t>((row - 1) * columns + column - 1)];
  }

  int glyphLength(std::uint8_t code) const {
    return charset_ == Charset::utf8 ? static_cast<int>(utf8Glyphs_[code].size()) : 1;
  }

  std::uint8_t firstColour() const {
    for (int row = 1; row <= textRows; ++row)
      for (int column = 1; column <= columns; ++column)
        if (model_.cell(row, column).code != ' ') return model_.cell(row, column).colour;
    return 7;
  }

  // What printing the model's cells from `from` up to `to` again costs, or
  // nothing when one of them needs another colour or the cost passes `limit`.
  std::optional<int> reprintCost(int row, int from, int to, int limit) const {
    if (!picture_.colour) return std::nullopt;
    int cost = 0;
    for (int column = from; column < to; ++column) {
      const Cell& cell = model_.cell(row, column);
      if (cell.code != ' ' && cell.colour != *picture_.colour) return std::nullopt;
      cost += glyphLength(cell.code);
      if (cost > limit) return std::nullopt;
    }
    return cost;
  }

  // The model's cells, for a move that prints them again.
  class ModelCells final : public CellsInBetween {
   public:
    explicit ModelCells(Frame& frame) : frame_(frame) {}
    std::optional<int> reprintCost(int row, int from, int to, int limit) const override {
      return frame_.reprintCost(row, from, to, limit);
    }
    void reprint(int row, int from, int to) override {
      for (int column = from; column < to; ++column) frame_.put(row, column);
    }

   private:
    Frame& frame_;
  };

  void moveTo(int row, int column) {
    ModelCells cells(*this);
    moveCursor(out_, picture_.cursor, row, column, cells);
  }

  // Prints the model's cell under the cursor.
  void put(int row, int column) {
    const Cell& cell = model_.cell(row, column);
    if (cell.code != ' ') {
      setColour(cell.colour);
    } else if (!picture_.colour) {
      setColour(7);  // a blank needs the black background too
    }
    appendGlyph(cell.code);
    shown(row, column) = cell;
    // With autowrap off the cursor stays on column 80 after printing there,
    // when that is the terminal's last column.
    if (column == columns && lastColumn_ == LastColumn::cursorMovesOn) {
      picture_.cursor.reset();
    } else {
      picture_.cursor = std::pair{row, std::min(column + 1, columns)};
    }
  }

  // Prints the model's cell under the cursor and, where REP is shorter, the
  // same glyph in the cells after it that still differ, up to `lastUsed`;
  // returns the last column printed.
  int putRun(int row, int column, int lastUsed) {
    put(row, column);
    if (repeat_ == CharacterRepeat::absent) return column;
    const Cell& first = model_.cell(row, column);
    const auto same = [&](const Cell& cell) {
      return cell.code == first.code && (cell.code == ' ' || cell.colour == first.colour);
    };
    int end = column;
    int lastDiffering = column;
    while (end < lastUsed && same(model_.cell(row, end + 1))) {
      ++end;
      if (!looksSame(model_.cell(row, end), shown(row, end))) lastDiffering = end;
    }
    const int more = lastDiffering - column;
    if (more < 1 || repeatCost(more) >= more * glyphLength(first.code)) return column;
    appendRepeat(more);
    for (int c = column + 1; c <= lastDiffering; ++c) shown(row, c) = model_.cell(row, c);
    if (lastDiffering == columns && lastColumn_ == LastColumn::cursorMovesOn) {
      picture_.cursor.reset();
    } else {
      picture_.cursor = std::pair{row, std::min(lastDiffering + 1, columns)};
    }
    return lastDiffering;
  }

  void appendRepeat(int more) {
    out_ += "\x1b[";
    appendNumber(out_, more);
    out_ += 'b';
  }

  bool rowBlank(int row) const {
    for (int column = 1; column <= columns; ++column)
      if (model_.cell(row, column).code != ' ') return false;
    return true;
  }

  bool textShownBelow(int row) {
    for (int below = row + 1; below <= textRows; ++below)
      for (int column = 1; column <= columns; ++column)
        if (shown(below, column).code != ' ') return true;
    return false;
  }

  // The model is blank from here to the end of the screen, the terminal not.
  void eraseBelow(int row, int column) {
    moveTo(row, column);
    if (!picture_.colour) setColour(7);
    out_ += "\x1b[J";
    std::fill(picture_.cells.begin() + (row - 1) * columns + column - 1, picture_.cells.end(), blank);
  }

  // The row is blank in the model from `column` on, but not on the terminal.
  void eraseRest(int row, int column) {
    int lastShown = columns;
    while (lastShown > column && shown(row, lastShown).code == ' ') --lastShown;
    moveTo(row, column);
    // Blanks over what is left, unless the erase (three bytes) is shorter.
    const int blanks = lastShown - column + 1;
    if (blanks < 3) {
      for (int c = column; c <= lastShown; ++c) put(row, c);
      return;
    }
    if (!picture_.colour) setColour(7);
    out_ += "\x1b[K";
    for (int c = column; c <= columns; ++c) shown(row, c) = blank;
  }

  void setColour(std::uint8_t colour) {
    auto& current = picture_.colour;
    if (current == colour) return;
    const Colour next(colour);
    const bool cp437 = charset_ == Charset::cp437;
    const int foreground = foregroundParameter(next, charset_);
    std::string parameters;
    const auto add = [&](int parameter) {
      if (!parameters.empty()) parameters += ';';
      appendNumber(parameters, parameter);
    };
    const std::optional<Colour> previous = current ? std::optional<Colour>(*current) : std::nullopt;
    const bool reset =
        !previous || (cp437 && ((previous->bright() && !next.bright()) || (previous->blinking() && !next.blinking())));
    if (reset) {
      add(0);
      if (cp437 && next.bright()) add(1);
      if (next.blinking()) add(5);
      add(foreground);
      add(40);
    } else {
      if (cp437 && next.bright() && !previous->bright()) add(1);
      if (next.blinking() && !previous->blinking()) add(5);
      if (previous->blinking() && !next.blinking()) add(25);
      if (foreground != foregroundParameter(*previous, charset_)) add(foreground);
    }
    out_ += "\x1b[";
    out_ += parameters;
    out_ += 'm';
    current = colour;
  }

  void appendGlyph(std::uint8_t code) {
    if (charset_ == Charset::utf8) {
      out_ += utf8Glyphs_[code];
      return;
    }
    // Raw CP437, except the bytes a terminal would act on instead of showing.
    switch (code) {
      case 0:
      case 7:
      case 8:
      case 9:
      case 10:
      case 11:
      case 12:
      case 13:
      case 27:
      case 127: out_ += '?'; break;
      default: out_ += static_cast<char>(code);
    }
  }

  const ScreenModel& model_;
  TerminalPicture picture_;
  Charset charset_;
  BackgroundErase erase_;
  LastColumn lastColumn_;
  CharacterRepeat repeat_;
  Cell erased_;  // what an erased cell shows
  const std::array<std::string, 256>& utf8Glyphs_;
  std::string out_;
};

}  // namespace

std::vector<std::string> wrapAtWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  if (width < 1) return lines;
  const auto limit = static_cast<std::size_t>(width);
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    // A word longer than a whole row is cut where the row ends.
    while (line.size() + word.size() > limit) {
      const std::size_t room = limit - line.size();
      line += word.substr(0, room);
      word.remove_prefix(room);
      lines.push_back(std::move(line));
      line.clear();
    }
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string tooSmallMessage(TerminalSize size, BackgroundErase erase) {
  const std::string text = "Knuckleboondock needs a terminal of at least 80 columns and 24 rows; this one has " +
                           std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                           ". Please make it larger.";
  const std::vector<std::string> lines = wrapAtWords(text, size.columns);
  // The game's colour 7 on black; autowrap off, so that a row filled to its
  // end never scrolls the display.
  std::string out = "\x1b[0;37;40m\x1b[?7l\x1b[2J";
  const bool bce = erase == BackgroundErase::currentColour;
  const int rows = bce ? std::min(size.rows, static_cast<int>(lines.size())) : size.rows;
  for (int row = 1; row <= rows; ++row) {
    out += cursorPosition(row, 1);
    const std::string line = row <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row - 1)] : "";
    out += line;
    // Without bce every cell is painted, the erase having left them in the
    // terminal's own colours.
    if (!bce) out.append(static_cast<std::size_t>(size.columns) - line.size(), ' ');
  }
  if (!bce && rows > 0 && !lines.empty()) {
    const int lastRow = std::min(rows, static_cast<int>(lines.size()));
    const int length = static_cast<int>(lines[static_cast<std::size_t>(lastRow - 1)].size());
    out += cursorPosition(lastRow, std::min(length + 1, size.columns));
  }
  return out;
}

Renderer::Renderer(Terminal& terminal)
    : terminal_(terminal),
      charset_(terminal.charset()),
      erase_(terminal.capabilities().erase),
      repeat_(terminal.capabilities().repeat) {
  size_ = terminal_.size();
}

bool Renderer::fits() const { return !size_ || (size_->columns >= columns && size_->rows >= textRows); }

void Renderer::resized() {
  size_ = terminal_.size();
  shownKnown_ = false;
  tooSmallShown_ = false;
  // The repaint clears whatever the notice was on.
  noticeRow_.reset();
}

void Renderer::render(const ScreenModel& model) {
  if (!fits()) {
    if (!tooSmallShown_) {
      terminal_.write(tooSmallMessage(*size_, erase_));
      tooSmallShown_ = true;
      shownKnown_ = false;
    }
    return;
  }
  const auto complete = [](Frame& frame) {
    frame.drawDifferences();
    frame.placeCursor();
  };
  std::optional<Frame> best;
  const bool bce = erase_ == BackgroundErase::currentColour;
  const TerminalTraits traits{charset_, erase_,
                              size_ && size_->columns > columns ? LastColumn::cursorMovesOn : LastColumn::cursorStays,
                              repeat_};
  if (!shownKnown_) {
    best.emplace(model, TerminalPicture{}, traits);
    best->setUp();
    best->eraseDisplay();
    if (!bce && size_ && size_->rows > textRows) best->paintBottomRow();
    complete(*best);
  } else {
    // Drawing over what is shown is always right; erasing or scrolling first
    // is tried where the model did so, and the shortest of them is sent.
    // Without bce an erase only makes every cell to be painted again, so it
    // is never tried.
    best.emplace(model, shown_, traits);
    complete(*best);
    const bool cleared = model.clearCount() != clears_;
    const std::uint64_t scrolled = cleared ? 0 : model.scrollsSinceClear() - scrolls_;
    std::optional<Frame> other;
    if (cleared || scrolled >= static_cast<std::uint64_t>(textRows)) {
      if (bce) {
        other.emplace(model, shown_, traits);
        other->eraseDisplay();
      }
    } else if (scrolled > 0) {
      other.emplace(model, shown_, traits);
      other->scroll(static_cast<int>(scrolled));
    }
    if (other) {
      complete(*other);
      if (other->bytes().size() < best->bytes().size()) best.emplace(std::move(*other));
    }
  }
  shownKnown_ = true;
  clears_ = model.clearCount();
  scrolls_ = model.scrollsSinceClear();
  shown_ = best->picture();
  if (!best->bytes().empty()) terminal_.write(best->bytes());
}

namespace {

constexpr std::uint8_t noticeColour = 14;  // bright yellow
// ESC 7 and ESC 8 (the escape written in octal, so that the digit after it
// stays a character of its own).
constexpr std::string_view saveCursor = "\0337";
constexpr std::string_view restoreCursor = "\0338";

// The notice's row from its first column: the text, then the rest of the row
// erased where the erase paints it black, printed over with blanks where it
// would not.
void appendNoticeRow(std::string& out, int row, std::string_view text, int width, BackgroundErase erase) {
  out += "\x1b[";
  appendNumber(out, row);
  out += ";1H";
  if (!text.empty()) {
    out += "\x1b[0;1;33;40m";
    out += text;
  }
  if (erase == BackgroundErase::currentColour) {
    out += "\x1b[K";
  } else {
    out.append(static_cast<std::size_t>(width) - text.size(), ' ');
  }
}

}  // namespace

void Renderer::showNotice(const ScreenModel& model, std::string_view text) {
  int row = textRows + 1;
  int width = columns;
  if (size_ && !fits()) {
    row = size_->rows;
    width = size_->columns;
  } else if (size_ && size_->rows == textRows) {
    // A row of the picture has to give way; the one furthest from the line
    // being typed, whose cursor would otherwise be hidden.
    row = model.cursorRow() == textRows ? 1 : textRows;
  }
  text = text.substr(0, static_cast<std::size_t>(width));
  std::string out(saveCursor);
  appendNoticeRow(out, row, text, width, erase_);
  out += restoreCursor;
  terminal_.write(out);
  noticeRow_ = row;
  noticeText_ = text;
}

void Renderer::removeNotice() {
  if (!noticeRow_) return;
  const int row = *noticeRow_;
  noticeRow_.reset();
  if (fits() && row <= textRows) {
    // The frames in between drew the row's cells that changed over the
    // notice; the rest still show it, which the next frame puts right.
    // Any cell is either the notice's or the model's, so redrawing it as
    // if it were the notice's is never wrong.
    for (int column = 1; column <= columns; ++column) {
      const auto at = static_cast<std::size_t>(column - 1);
      shown_.cells[static_cast<std::size_t>((row - 1) * columns) + at] =
          at < noticeText_.size() ? Cell{static_cast<std::uint8_t>(noticeText_[at]), noticeColour} : blank;
    }
    return;
  }
  // Outside the picture nothing draws the row again: it is erased in black,
  // the colour the renderer last set (every game colour is on black) or,
  // before any, black itself.
  std::string out(saveCursor);
  if (!shown_.colour) out += "\x1b[0;40m";
  appendNoticeRow(out, row, {}, size_ && !fits() ? size_->columns : columns, erase_);
  out += restoreCursor;
  terminal_.write(out);
}

void Renderer::finish(const ScreenModel& model) {
  // The shell must not come back with the notice still on the terminal.
  removeNotice();
  render(model);
  std::string out(endOfGameReset);
  if (fits()) {
    // Resetting the scroll region homes the cursor on some terminals, so the
    // cursor is placed again.
    const int below = model.cursorColumn() == 1 ? model.cursorRow() : model.cursorRow() + 1;
    if (below <= textRows) {
      out += cursorPosition(below, 1);
    } else {
      out += cursorPosition(textRows, 1);
      out += "\r\n";
    }
  } else {
    out += "\r\n";
  }
  terminal_.write(out);
  shown_.cursor.reset();
  shown_.colour.reset();
}

}  // namespace kb
