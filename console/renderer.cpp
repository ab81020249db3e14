// The ANSI renderer. Everything the game sends to a terminal is listed here:
//
//   ESC [ 0 ; <attrs> m      colour: 0 resets, then 5 for blinking, the
//                            foreground (30-37, or 90-97 for the bright half
//                            in UTF-8 mode; bold 1 + 30-37 in CP437 mode, the
//                            way ANSI.SYS and BBS terminals show bright), and
//                            40, a black background, always
//   ESC [ <fg> m             colour, when only the foreground changes
//   ESC [ r ; c H            cursor position (ESC [ r H for column 1)
//   CR, CR LF                cursor to column 1 / the next row's column 1
//   ESC [ 2 J                erase the display (on black)
//   ESC [ K                  erase the rest of a row (on black)
//   LF on row 24             scroll rows 1-24 up by one
//   ESC [ 1 ; 24 r           scroll region rows 1-24, so row 25 is never touched
//   ESC [ ? 7 l / h          autowrap off while playing, back on at the end
//   ESC [ r                  scroll region reset at the end
//   ESC [ 0 m                colours reset at the end
//   ESC [ ? 25 h             cursor shown at the end
//
// and the glyphs themselves: UTF-8 in UTF-8 mode, CP437 bytes in CP437 mode.
// The graphics mode's own sequences (sixels, the character picture) are
// listed in graphics_renderer.cpp.
// The terminal's cursor and colour are tracked, so a colour is sent only when
// it changes and the cursor is positioned only where printing jumps.
#include "console/renderer.h"

#include <algorithm>

#include "console/cp437.h"

namespace kb {
namespace {

constexpr int columns = ScreenModel::columns;
constexpr int textRows = ScreenModel::textRows;
constexpr std::uint8_t erased = 0xFF;

// CGA colour order (blue before red) to ANSI colour order.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A blank looks the same in any colour: the background is always black.
bool looksSame(const Cell& a, const Cell& b) {
  return a.code == b.code && (a.code == ' ' || a.colour == b.colour);
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

const std::array<std::string, 256>& utf8Glyphs() {
  static const auto table = [] {
    std::array<std::string, 256> glyphs;
    for (int code = 0; code < 256; ++code) glyphs[static_cast<std::size_t>(code)] = cp437ToUtf8(static_cast<std::uint8_t>(code));
    return glyphs;
  }();
  return table;
}

}  // namespace

Renderer::Renderer(Terminal& terminal) : terminal_(terminal), charset_(terminal.charset()) {
  size_ = terminal_.size();
}

bool Renderer::fits() const { return !size_ || (size_->columns >= columns && size_->rows >= textRows); }

void Renderer::resized() {
  size_ = terminal_.size();
  shownKnown_ = false;
  tooSmallShown_ = false;
}

void Renderer::render(const ScreenModel& model) {
  std::string out;
  if (!fits()) {
    if (!tooSmallShown_) {
      out = "\x1b[0m\x1b[?7h\x1b[H\x1b[2J";
      out += "Knuckleboondock needs a terminal of at least 80 columns and 24 rows; this one has ";
      out += std::to_string(size_->columns) + " x " + std::to_string(size_->rows);
      out += ". Please make it larger.";
      terminal_.write(out);
      tooSmallShown_ = true;
      shownKnown_ = false;
      colour_.reset();
      cursor_.reset();
    }
    return;
  }
  paint(model, out);
  if (!out.empty()) terminal_.write(out);
}

void Renderer::paint(const ScreenModel& model, std::string& out) {
  // An erased cell, told apart from a blank written in colour 7.
  const Cell blank{' ', erased};
  const Cell plainBlank{' ', 7};
  if (!shownKnown_) {
    // A terminal in an unknown state: set our modes and start from black.
    out += "\x1b[?7l\x1b[1;24r";
    cursor_.reset();
    colour_.reset();
    setColour(7, out);
    out += "\x1b[2J";
    shown_.fill(blank);
    shownKnown_ = true;
    clears_ = model.clearCount();
    scrolls_ = model.scrollsSinceClear();
  } else if (model.clearCount() != clears_) {
    if (!colour_) setColour(7, out);
    out += "\x1b[2J";
    shown_.fill(blank);
    clears_ = model.clearCount();
    scrolls_ = model.scrollsSinceClear();
  } else if (model.scrollsSinceClear() != scrolls_) {
    const auto count = model.scrollsSinceClear() - scrolls_;
    scrolls_ = model.scrollsSinceClear();
    if (!colour_) setColour(7, out);
    if (count >= static_cast<std::uint64_t>(textRows)) {
      out += "\x1b[2J";
      shown_.fill(blank);
    } else {
      // LF on the last row of the scroll region scrolls the region.
      moveTo(textRows, 1, out);
      out.append(static_cast<std::size_t>(count), '\n');
      const auto shift = static_cast<std::ptrdiff_t>(count) * columns;
      std::copy(shown_.begin() + shift, shown_.end(), shown_.begin());
      std::fill(shown_.end() - shift, shown_.end(), blank);
    }
  }

  // Each row's last non-blank column, 0 for a blank row.
  std::array<int, textRows + 1> lastUsed{};
  for (int row = 1; row <= textRows; ++row) {
    for (int column = columns; column >= 1; --column) {
      if (model.cell(row, column).code != ' ') {
        lastUsed[static_cast<std::size_t>(row)] = column;
        break;
      }
    }
  }
  // Terminals that hand out their rows one at a time with colours (tmux's
  // capture, copying with attributes) carry the attributes over from the
  // last character of the row before. A row that starts in column 1 in the
  // colour the text before it ended in would then read as uncoloured, so
  // that text is followed by a blank in plain colour 7.
  const auto needsPlainBlank = [&](int row) {
    const int last = lastUsed[static_cast<std::size_t>(row)];
    if (last == 0 || last == columns) return false;
    int next = row + 1;
    while (next <= textRows && lastUsed[static_cast<std::size_t>(next)] == 0) ++next;
    if (next > textRows) return false;
    const Cell& start = model.cell(next, 1);
    const std::uint8_t ending = model.cell(row, last).colour;
    return start.code != ' ' && start.colour == ending && ending != 7;
  };

  for (int row = 1; row <= textRows; ++row) {
    Cell* shownRow = shown_.data() + (row - 1) * columns;
    const int last = lastUsed[static_cast<std::size_t>(row)];
    int column = 1;
    while (column <= last) {
      if (looksSame(model.cell(row, column), shownRow[column - 1])) {
        ++column;
        continue;
      }
      // A run of changes; short stretches of unchanged cells inside it are
      // cheaper to print again than to jump over.
      int end = column;
      for (int probe = column + 1; probe <= last && probe - end <= 6; ++probe) {
        if (!looksSame(model.cell(row, probe), shownRow[probe - 1])) end = probe;
      }
      moveTo(row, column, out);
      for (int c = column; c <= end; ++c) {
        const Cell& cell = model.cell(row, c);
        if (cell.code != ' ') setColour(cell.colour, out);
        appendGlyph(cell.code, out);
        shownRow[c - 1] = Cell{cell.code, cell.code == ' ' ? *colour_ : cell.colour};
      }
      // With autowrap off the cursor stays on column 80 after printing there.
      cursor_ = std::pair{row, std::min(end + 1, columns)};
      column = end + 1;
    }
    int tail = last + 1;
    if (needsPlainBlank(row)) {
      if (shownRow[tail - 1] != plainBlank) {
        moveTo(row, tail, out);
        setColour(7, out);
        out += ' ';
        shownRow[tail - 1] = plainBlank;
        cursor_ = std::pair{row, std::min(tail + 1, columns)};
      }
      ++tail;
    }
    // What is left of the row must be blank.
    for (int c = tail; c <= columns; ++c) {
      if (shownRow[c - 1].code != ' ') {
        moveTo(row, c, out);
        if (!colour_) setColour(7, out);
        out += "\x1b[K";
        std::fill(shownRow + c - 1, shownRow + columns, blank);
        break;
      }
    }
  }
  moveTo(model.cursorRow(), std::min(model.cursorColumn(), columns), out);
}

void Renderer::moveTo(int row, int column, std::string& out) {
  if (cursor_ && cursor_->first == row && cursor_->second == column) return;
  if (cursor_ && colour_ && cursor_->first == row && column > cursor_->second && column - cursor_->second <= 4 &&
      shownKnown_) {
    // A few blanks cost less than a cursor sequence and show the same; they
    // are written in the current colour, and recorded so.
    Cell* skipped = shown_.data() + (row - 1) * columns + cursor_->second - 1;
    Cell* target = shown_.data() + (row - 1) * columns + column - 1;
    if (std::all_of(skipped, target, [](const Cell& c) { return c.code == ' '; })) {
      out.append(static_cast<std::size_t>(column - cursor_->second), ' ');
      std::fill(skipped, target, Cell{' ', *colour_});
      cursor_ = std::pair{row, column};
      return;
    }
  }
  if (cursor_ && column == 1 && cursor_->first == row) {
    out += '\r';
  } else if (cursor_ && column == 1 && cursor_->first + 1 == row && row <= textRows) {
    out += "\r\n";
  } else {
    out += "\x1b[";
    appendNumber(out, row);
    if (column != 1) {
      out += ';';
      appendNumber(out, column);
    }
    out += 'H';
  }
  cursor_ = std::pair{row, column};
}

void Renderer::setColour(std::uint8_t colour, std::string& out) {
  if (colour_ == colour) return;
  const Colour next(colour);
  const int base = ansiColour[next.base() & 7];
  const bool boldForBright = charset_ == Charset::cp437;
  const int foreground = (next.bright() && !boldForBright) ? 90 + base : 30 + base;
  if (colour_) {
    const Colour previous(*colour_);
    const bool sameAttributes =
        previous.blinking() == next.blinking() && (!boldForBright || previous.bright() == next.bright());
    if (sameAttributes) {
      out += "\x1b[";
      appendNumber(out, foreground);
      out += 'm';
      colour_ = colour;
      return;
    }
  }
  out += "\x1b[0;";
  if (next.bright() && boldForBright) out += "1;";
  if (next.blinking()) out += "5;";
  appendNumber(out, foreground);
  out += ";40m";
  colour_ = colour;
}

void Renderer::appendGlyph(std::uint8_t code, std::string& out) {
  if (charset_ == Charset::utf8) {
    out += utf8Glyphs()[code];
    return;
  }
  // Raw CP437, except the bytes a terminal would act on instead of showing.
  switch (code) {
    case 0: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 27: case 127:
      out += '?';
      break;
    default:
      out += static_cast<char>(code);
  }
}

void Renderer::finish(const ScreenModel& model) {
  render(model);
  std::string out = "\x1b[0m\x1b[r\x1b[?7h\x1b[?25h";
  if (fits()) {
    // Resetting the scroll region homes the cursor on some terminals.
    cursor_.reset();
    const int below = model.cursorColumn() == 1 ? model.cursorRow() : model.cursorRow() + 1;
    if (below <= textRows) {
      moveTo(below, 1, out);
    } else {
      moveTo(textRows, 1, out);
      out += "\r\n";
    }
  } else {
    out += "\r\n";
  }
  terminal_.write(out);
}

}  // namespace kb
