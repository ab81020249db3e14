// The graphics renderer; what it sends is listed with the rest in
// console/terminal/sequences.h.
//
// A sixel image carries the whole bitmap, at the same place and size as the
// last one: some terminals (xterm) lay an image over the earlier ones, others
// (mlterm) keep only the newest picture in the cells it covers, and a whole
// image shows the same on both. A bitmap that lost pixels (a clear) is
// erased first.
#include "console/graphics/graphics_renderer.h"

#include <algorithm>
#include <bit>

#include "console/terminal/cursor_moves.h"

namespace kb {
namespace {

constexpr int columns = 80;
constexpr int pictureRows = 25;
constexpr int cellPixels = 8;
constexpr int bandRows = 6;

constexpr std::uint8_t lightShade = 0xB0;
constexpr std::uint8_t mediumShade = 0xB1;
constexpr std::uint8_t darkShade = 0xB2;
constexpr std::uint8_t fullBlock = 0xDB;
constexpr std::uint8_t lowerHalf = 0xDC;
constexpr std::uint8_t leftHalf = 0xDD;
constexpr std::uint8_t rightHalf = 0xDE;
constexpr std::uint8_t upperHalf = 0xDF;

// The eight pixels of row y that fall in cell column `column`, pixel 0 in bit 0.
std::uint8_t cellByte(const GraphicsScreen::Pixels& pixels, int y, int column) {
  const std::uint64_t word = pixels[static_cast<std::size_t>(y * GraphicsScreen::wordsPerRow + column / 8)];
  return static_cast<std::uint8_t>(word >> ((column % 8) * 8));
}

char32_t brailleGlyph(const std::array<std::uint8_t, cellPixels>& lines) {
  // Dots 1-2-3-7 run down the left column, 4-5-6-8 down the right; each dot
  // is four pixels wide and two tall.
  static constexpr std::uint8_t leftDots[4] = {0x01, 0x02, 0x04, 0x40};
  static constexpr std::uint8_t rightDots[4] = {0x08, 0x10, 0x20, 0x80};
  unsigned dots = 0;
  for (int dot = 0; dot < 4; ++dot) {
    const auto both =
        static_cast<unsigned>(lines[static_cast<std::size_t>(2 * dot)] | lines[static_cast<std::size_t>(2 * dot + 1)]);
    if (both & 0x0FU) dots |= leftDots[dot];
    if (both & 0xF0U) dots |= rightDots[dot];
  }
  return dots == 0 ? U' ' : static_cast<char32_t>(0x2800 + dots);
}

char32_t blockGlyph(const std::array<std::uint8_t, cellPixels>& lines) {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
  unsigned columnsUsed = 0;
  int rowsUsed = 0;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    (line < 4 ? top : bottom) += std::popcount(lines[line]);
    left += std::popcount(static_cast<std::uint8_t>(lines[line] & 0x0FU));
    right += std::popcount(static_cast<std::uint8_t>(lines[line] & 0xF0U));
    columnsUsed |= lines[line];
    rowsUsed += lines[line] != 0 ? 1 : 0;
  }
  const int count = top + bottom;
  if (count == 0) return U' ';
  // Where most of a cell's pixels keep to one half, it shows as that half
  // block: a flat stretch of outline as an upper or lower half, a steep one
  // as a left or right half. What spreads over the cell shows as a shade by
  // how many of its 64 pixels are set, so rings that crowd a cell stay apart
  // from the ones that only cross it.
  const auto outweighs = [](int one, int other) { return one >= 3 * other; };
  const bool steep = rowsUsed > std::popcount(columnsUsed);
  const bool upright = outweighs(top, bottom) || outweighs(bottom, top);
  const bool sideways = outweighs(left, right) || outweighs(right, left);
  if (upright && !(sideways && steep)) return top > bottom ? upperHalf : lowerHalf;
  if (sideways) return left > right ? leftHalf : rightHalf;
  if (count >= 40) return fullBlock;
  if (count >= 24) return darkShade;
  if (count >= 12) return mediumShade;
  return lightShade;
}

// A cell erased without being painted black (no bce), which the picture
// never shows.
constexpr char32_t unpaintedCell = 0xFFFFFFFF;

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

SixelSize sixelSize(std::optional<CellPixels> cell, std::optional<TerminalSize> size) {
  if (!cell) return {};
  // Without a size, the 24 rows every terminal has, a row short of 25.
  const int rows = size ? std::clamp(size->rows - 1, 1, pictureRows) : pictureRows - 1;
  return SixelSize{columns * cell->width, rows * cell->height};
}

double sixelVerticalScale(SixelSize size) {
  // A bitmap pixel is width/640 display pixels wide and height/200 tall.
  return (static_cast<double>(size.width) / GraphicsScreen::width) /
         (static_cast<double>(size.height) / GraphicsScreen::height);
}

std::string sixelImage(const GraphicsScreen::Pixels& pixels, SixelSize size) {
  std::string out =
      "\x1bP9;1q\"1;1;" + std::to_string(size.width) + ";" + std::to_string(size.height) + "#1;2;100;100;100#1";
  // A bitmap column covers the image columns from x * width / 640 to the
  // next one's, and at least one, so that an image smaller than the bitmap
  // still shows every outline; rows likewise.
  const auto span = [](int at, int from, int to) {
    const int first = at * to / from;
    return std::pair{first, std::max(first + 1, (at + 1) * to / from)};
  };
  std::vector<std::pair<int, int>> columnsOf(GraphicsScreen::width);
  for (int x = 0; x < GraphicsScreen::width; ++x)
    columnsOf[static_cast<std::size_t>(x)] = span(x, GraphicsScreen::width, size.width);
  // The bitmap rows each image row shows: one or more.
  std::vector<std::pair<int, int>> rowsOf(static_cast<std::size_t>(size.height), std::pair{0, 0});
  for (int y = 0; y < GraphicsScreen::height; ++y) {
    const auto [first, last] = span(y, GraphicsScreen::height, size.height);
    for (int row = first; row < last && row < size.height; ++row) {
      auto& source = rowsOf[static_cast<std::size_t>(row)];
      if (source.second == 0) source.first = y;
      source.second = y + 1;
    }
  }
  std::vector<std::uint8_t> sixels(static_cast<std::size_t>(size.width));
  int bandsToMove = 0;
  for (int top = 0; top < size.height; top += bandRows) {
    std::fill(sixels.begin(), sixels.end(), std::uint8_t{0});
    int end = 0;  // one past the last column with a pixel
    for (int line = 0; line < bandRows && top + line < size.height; ++line) {
      const auto [firstSource, lastSource] = rowsOf[static_cast<std::size_t>(top + line)];
      for (int y = firstSource; y < lastSource; ++y) {
        for (int word = 0; word < GraphicsScreen::wordsPerRow; ++word) {
          for (std::uint64_t bits = pixels[static_cast<std::size_t>(y * GraphicsScreen::wordsPerRow + word)]; bits != 0;
               bits &= bits - 1) {
            const int x = word * 64 + std::countr_zero(bits);
            const auto [from, to] = columnsOf[static_cast<std::size_t>(x)];
            for (int column = from; column < to && column < size.width; ++column)
              sixels[static_cast<std::size_t>(column)] |= static_cast<std::uint8_t>(1U << line);
            end = std::max(end, std::min(to, size.width));
          }
        }
      }
    }
    if (end == 0) {
      ++bandsToMove;
      continue;
    }
    out.append(static_cast<std::size_t>(bandsToMove), '-');
    bandsToMove = 1;
    for (int x = 0; x < end;) {
      const std::uint8_t value = sixels[static_cast<std::size_t>(x)];
      int run = 1;
      while (x + run < end && sixels[static_cast<std::size_t>(x + run)] == value) ++run;
      const char sixel = static_cast<char>('?' + value);
      if (run > 3) {
        out += '!';
        appendNumber(out, run);
        out += sixel;
      } else {
        out.append(static_cast<std::size_t>(run), sixel);
      }
      x += run;
    }
  }
  out += "\x1b\\";
  return out;
}

std::vector<char32_t> characterPicture(const GraphicsScreen& screen, Charset charset, int rows) {
  rows = std::clamp(rows, 1, pictureRows);
  const int offset = (GraphicsScreen::height - rows * cellPixels) / 2;
  std::vector<char32_t> cells(static_cast<std::size_t>(rows * columns), U' ');
  std::array<std::uint8_t, cellPixels> lines{};
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      for (int line = 0; line < cellPixels; ++line)
        lines[static_cast<std::size_t>(line)] = cellByte(screen.pixels(), offset + row * cellPixels + line, column);
      cells[static_cast<std::size_t>(row * columns + column)] =
          charset == Charset::utf8 ? brailleGlyph(lines) : blockGlyph(lines);
    }
  }
  return cells;
}

GraphicsRenderer::GraphicsRenderer(Terminal& terminal)
    : terminal_(terminal), charset_(terminal.charset()), erase_(terminal.capabilities().erase) {}

void GraphicsRenderer::eraseDisplay(std::string& out) {
  out += "\x1b[2J";
  cursor_.reset();
  // The picture's cells are all printed after this, blanks included, where
  // the erase leaves the terminal's own background.
  shownCells_.assign(static_cast<std::size_t>(rows_ * columns),
                     erase_ == BackgroundErase::currentColour ? U' ' : unpaintedCell);
  if (erase_ == BackgroundErase::currentColour || form_ != GraphicsForm::sixel) return;
  // An image paints only its pixels: the screen's cells are painted black
  // with blanks under the images.
  for (int row = 1; row <= rows_; ++row) {
    out += "\x1b[";
    appendNumber(out, row);
    out += 'H';
    out.append(static_cast<std::size_t>(columns), ' ');
  }
  cursor_.reset();
}

void GraphicsRenderer::begin(GraphicsForm form, SixelSize size) {
  form_ = form;
  sixelSize_ = size;
  active_ = true;
  resized();
}

void GraphicsRenderer::setSixelSize(SixelSize size) {
  if (size == sixelSize_) return;
  sixelSize_ = size;
  shownKnown_ = false;
}

void GraphicsRenderer::resized() {
  // Without a size (a pipe or a socket), the 24 rows every terminal has.
  const auto size = terminal_.size();
  rows_ = size ? std::clamp(size->rows, 1, pictureRows) : pictureRows - 1;
  shownKnown_ = false;
}

void GraphicsRenderer::end() {
  if (!active_) return;
  active_ = false;
  terminal_.write("\x1b[?25h");
}

void GraphicsRenderer::render(const GraphicsScreen& screen) {
  if (!active_ || (shownKnown_ && screen.version() == shownVersion_)) return;
  std::string out;
  if (!shownKnown_) {
    // The whole display as the scroll region: the cursor an image leaves
    // below itself then never passes the region's end, which would scroll.
    out += "\x1b[?25l\x1b[?7l\x1b[r";
    out += charset_ == Charset::utf8 ? "\x1b[0;97;40m" : "\x1b[0;1;37;40m";
    eraseDisplay(out);
    shownPixels_.fill(0);
    shownKnown_ = true;
  }
  if (form_ == GraphicsForm::sixel) {
    renderSixel(screen, out);
  } else {
    renderPicture(screen, out);
  }
  shownVersion_ = screen.version();
  if (!out.empty()) terminal_.write(out);
}

void GraphicsRenderer::renderSixel(const GraphicsScreen& screen, std::string& out) {
  const GraphicsScreen::Pixels& pixels = screen.pixels();
  bool removes = false;
  bool any = false;
  for (std::size_t word = 0; word < pixels.size(); ++word) {
    removes = removes || (shownPixels_[word] & ~pixels[word]) != 0;
    any = any || pixels[word] != 0;
  }
  if (pixels == shownPixels_) return;
  // Transparent pixels cannot take a pixel away: start again from black.
  if (removes) eraseDisplay(out);
  shownPixels_ = pixels;
  if (!any) return;
  // The whole bitmap every time: a terminal that keeps sixel images as
  // pictures in the cells they cover (mlterm) shows only the newest image
  // there, so an image of the new pixels alone would wipe the earlier ones.
  out += "\x1b[H";
  out += sixelImage(pixels, sixelSize_);
  // Where a terminal leaves the cursor after an image differs.
  cursor_.reset();
}

// One frame of the character picture: the changed cells in reading order,
// the cursor brought from one to the next as the text renderer brings it.
// The whole picture is in the one colour set when the graphics screen took
// the terminal over, so any cells may be printed again on the way.
class GraphicsRenderer::PictureFrame final : public CellsInBetween {
 public:
  PictureFrame(GraphicsRenderer& renderer, const std::vector<char32_t>& cells, std::string& out, int shownColumns,
               LastColumn lastColumn)
      : renderer_(renderer), cells_(cells), out_(out), shownColumns_(shownColumns), lastColumn_(lastColumn) {}

  bool shows(int row, int column) const { return shown(row, column) == wanted(row, column); }

  void draw(int row, int column) {
    moveCursor(out_, renderer_.cursor_, row, column, *this);
    put(row, column);
  }

  std::optional<int> reprintCost(int row, int from, int to, int limit) const override {
    int cost = 0;
    for (int column = from; column < to; ++column) {
      cost += renderer_.glyphLength(wanted(row, column));
      if (cost > limit) return std::nullopt;
    }
    return cost;
  }

  void reprint(int row, int from, int to) override {
    for (int column = from; column < to; ++column) put(row, column);
  }

 private:
  static std::size_t index(int row, int column) { return static_cast<std::size_t>((row - 1) * columns + column - 1); }
  char32_t wanted(int row, int column) const { return cells_[index(row, column)]; }
  char32_t shown(int row, int column) const { return renderer_.shownCells_[index(row, column)]; }

  void put(int row, int column) {
    renderer_.appendGlyph(wanted(row, column), out_);
    renderer_.shownCells_[index(row, column)] = wanted(row, column);
    // With autowrap off the cursor stays in the terminal's last column.
    auto& cursor = renderer_.cursor_;
    if (column < shownColumns_) {
      cursor = CursorPlace{row, column + 1};
    } else if (lastColumn_ == LastColumn::cursorStays) {
      cursor = CursorPlace{row, column};
    } else {
      cursor.reset();
    }
  }

  GraphicsRenderer& renderer_;
  const std::vector<char32_t>& cells_;
  std::string& out_;
  int shownColumns_;
  LastColumn lastColumn_;
};

void GraphicsRenderer::renderPicture(const GraphicsScreen& screen, std::string& out) {
  const std::vector<char32_t> cells = characterPicture(screen, charset_, rows_);
  const auto size = terminal_.size();
  const int shownColumns = size ? std::min(size->columns, columns) : columns;
  const LastColumn lastColumn = size && size->columns > columns ? LastColumn::cursorMovesOn : LastColumn::cursorStays;
  PictureFrame frame(*this, cells, out, shownColumns, lastColumn);
  for (int row = 1; row <= rows_; ++row)
    for (int column = 1; column <= shownColumns; ++column)
      if (!frame.shows(row, column)) frame.draw(row, column);
}

int GraphicsRenderer::glyphLength(char32_t glyph) const { return charset_ == Charset::cp437 || glyph < 0x80 ? 1 : 3; }

void GraphicsRenderer::appendGlyph(char32_t glyph, std::string& out) const {
  if (charset_ == Charset::cp437 || glyph < 0x80) {
    out += static_cast<char>(glyph);
    return;
  }
  // Braille lies in U+0800-U+FFFF: three bytes of UTF-8.
  out += static_cast<char>(0xE0 | (glyph >> 12));
  out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (glyph & 0x3F));
}

}  // namespace kb
