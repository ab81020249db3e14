// A small terminal emulator for tests: it understands the ANSI subset the
// renderer sends (SGR, CUP, CUU, CUD, CUF, CUB, BS, CR, LF in a scroll region,
// ED, EL, DECSTBM, DECAWM, DECSC and DECRC, and xterm's Alt-sends-Esc modes
// 1036 and 1039 with their save and restore) and keeps glyphs and colours, so a test can check
// that what reaches the terminal shows exactly what the console's model holds.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen/cp437.h"
#include "console/terminal/terminal.h"

namespace kb::testing {

class AnsiScreen {
 public:
  // The background of a cell: black, as the game sets it, or the terminal's
  // own default, which a test takes to be anything but black.
  enum class Background { terminalDefault, black };

  struct Glyph {
    char32_t character = U' ';
    int colour = 7;  // CGA number, +16 when blinking
    Background background = Background::terminalDefault;
  };

  // What an erase and a scroll fill the cells with: the current background
  // ("bce", as xterm and BBS terminals do) or the default one (GNU screen).
  enum class Erase { currentBackground, defaultBackground };

  // How the terminal reads the two controls that terminals disagree on.
  enum class Dialect {
    ecma48,  // ED leaves the cursor where it is; LF only moves down
    homing,  // ED homes the cursor and LF also returns to column 1
  };

  AnsiScreen(int columns, int rows, Charset charset, Dialect dialect = Dialect::ecma48,
             Erase erase = Erase::currentBackground)
      : columns_(columns),
        rows_(rows),
        charset_(charset),
        dialect_(dialect),
        erase_(erase),
        cells_(static_cast<std::size_t>(columns * rows)),
        bottom_(rows) {}

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      // REP repeats the graphic character just before it, and only that:
      // any control or sequence between them is taken as a fault.
      const std::optional<char32_t> last = std::exchange(lastGlyph_, std::nullopt);
      if (byte == 0x1b) {
        if (i + 1 < bytes.size() && bytes[i + 1] == '[') repeatable_ = last;
        i = escape(bytes, i);
      } else if (byte == '\r') {
        column_ = 1;
        ++i;
      } else if (byte == '\b') {
        column_ = std::max(1, std::min(column_, columns_) - 1);
        ++i;
      } else if (byte == '\n') {
        lineFeed();
        if (dialect_ == Dialect::homing) column_ = 1;
        ++i;
      } else {
        char32_t glyph = 0;
        if (charset_ == Charset::cp437) {
          glyph = cp437ToUnicode(byte);
          ++i;
        } else {
          const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
          glyph = static_cast<char32_t>(length == 1 ? byte : byte & (0x7F >> length));
          for (int k = 1; k < length; ++k)
            glyph = (glyph << 6) | (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0x3F);
          i += static_cast<std::size_t>(length);
        }
        put(glyph);
      }
    }
  }

  // Rows handed out one after another, as a terminal's capture with colours
  // gives them: each line fills the next row from column 1, and the colour
  // goes on from where the line before left it, the way the capture means it.
  void feedRows(std::string_view lines) {
    int row = 1;
    for (std::size_t start = 0; start < lines.size() && row <= rows_; ++row) {
      std::size_t end = lines.find('\n', start);
      if (end == std::string_view::npos) end = lines.size();
      row_ = row;
      column_ = 1;
      feed(lines.substr(start, end - start));
      start = end + 1;
    }
  }

  // xterm's Meta and Alt sends Esc modes, 1036 and 1039.
  enum class AltMode { metaSendsEscape, altSendsEscape };
  // Sets a mode as the player's terminal had it before the game.
  void setAltMode(AltMode mode, bool on) { modes_[static_cast<std::size_t>(mode)] = on; }
  bool altMode(AltMode mode) const { return modes_[static_cast<std::size_t>(mode)]; }

  const Glyph& at(int row, int column) const { return cells_[index(row, column)]; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool autowrap() const { return autowrap_; }
  bool scrollRegionSet() const { return bottom_ != rows_ || top_ != 1; }
  int sgrAttributes() const { return colour_; }
  std::u32string rowText(int row) const {
    std::u32string text;
    for (int c = 1; c <= columns_; ++c) text += at(row, c).character;
    return text;
  }

 private:
  std::size_t index(int row, int column) const { return static_cast<std::size_t>((row - 1) * columns_ + column - 1); }

  void put(char32_t glyph) {
    if (column_ > columns_) {
      if (!autowrap_) {
        column_ = columns_;
      } else {
        column_ = 1;
        lineFeed();
      }
    }
    cells_[index(row_, column_)] = Glyph{glyph, colour_, background_};
    lastGlyph_ = glyph;
    ++column_;
    if (!autowrap_ && column_ > columns_) column_ = columns_;
  }

  void lineFeed() {
    if (row_ == bottom_) {
      for (int r = top_; r < bottom_; ++r)
        for (int c = 1; c <= columns_; ++c) cells_[index(r, c)] = cells_[index(r + 1, c)];
      for (int c = 1; c <= columns_; ++c) cells_[index(bottom_, c)] = erased();
    } else if (row_ < rows_) {
      ++row_;
    }
  }

  std::size_t escape(std::string_view bytes, std::size_t i) {
    // ESC 7 and ESC 8: the cursor and the colour saved and restored.
    if (i + 1 < bytes.size() && bytes[i + 1] == '7') {
      saved_ = Saved{row_, column_, foreground_, bold_, blinking_, background_};
      return i + 2;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '8') {
      row_ = saved_.row;
      column_ = saved_.column;
      foreground_ = saved_.foreground;
      bold_ = saved_.bold;
      blinking_ = saved_.blinking;
      background_ = saved_.background;
      colour_ = foreground_ | (bold_ ? 8 : 0) | (blinking_ ? 16 : 0);
      return i + 2;
    }
    // ESC [ params final
    std::size_t j = i + 2;
    std::string params;
    while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) params += bytes[j++];
    const char final = bytes[j];
    std::vector<int> numbers;
    bool isPrivate = !params.empty() && params[0] == '?';
    std::string digits;
    for (char c : params.substr(isPrivate ? 1 : 0) + ";") {
      if (c == ';') {
        numbers.push_back(digits.empty() ? 0 : std::stoi(digits));
        digits.clear();
      } else {
        digits += c;
      }
    }
    const auto number = [&](std::size_t k, int fallback) {
      return k < numbers.size() && numbers[k] != 0 ? numbers[k] : fallback;
    };
    switch (final) {
      case 'm':
        for (int n : numbers) sgr(n);
        break;
      case 'b':
        // REP: the glyph printed just before, n times more, as printed.
        if (!repeatable_ || isPrivate) throw std::runtime_error("REP without a glyph just before it");
        for (int k = number(0, 1); k > 0; --k) put(*repeatable_);
        break;
      case 'H':
        // A position beyond the display stops at its edge.
        row_ = std::min(number(0, 1), rows_);
        column_ = std::min(number(1, 1), columns_);
        break;
      case 'A': row_ = std::max(top_, row_ - number(0, 1)); break;
      case 'B': row_ = std::min(bottom_, row_ + number(0, 1)); break;
      case 'C': column_ = std::min(columns_, column_ + number(0, 1)); break;
      case 'D': column_ = std::max(1, std::min(column_, columns_) - number(0, 1)); break;
      case 'J':
        if (number(0, 0) == 2) {
          for (auto& cell : cells_) cell = erased();
          if (dialect_ == Dialect::homing) row_ = column_ = 1;
        } else if (number(0, 0) == 0) {
          for (std::size_t k = index(row_, std::min(column_, columns_)); k < cells_.size(); ++k) cells_[k] = erased();
        } else {
          throw std::runtime_error("unexpected erase " + std::to_string(number(0, 0)));
        }
        break;
      case 'K':
        for (int c = std::min(column_, columns_); c <= columns_; ++c) cells_[index(row_, c)] = erased();
        break;
      case 's':
        if (!isPrivate) throw std::runtime_error("unexpected cursor save");
        for (int mode : numbers) savedModes_[privateMode(mode)] = modes_[privateMode(mode)];
        break;
      case 'r':
        if (isPrivate) {
          for (int mode : numbers) modes_[privateMode(mode)] = savedModes_[privateMode(mode)];
          break;
        }
        top_ = number(0, 1);
        bottom_ = number(1, rows_);
        row_ = 1;
        column_ = 1;
        break;
      case 'l':
      case 'h':
        if (isPrivate && number(0, 0) == 7) autowrap_ = final == 'h';
        if (isPrivate && (number(0, 0) == 1036 || number(0, 0) == 1039)) {
          for (int mode : numbers) modes_[privateMode(mode)] = final == 'h';
        }
        break;
      default: throw std::runtime_error(std::string("unexpected sequence final ") + final);
    }
    return j + 1;
  }

  Glyph erased() const {
    return Glyph{U' ', 7, erase_ == Erase::currentBackground ? background_ : Background::terminalDefault};
  }

  static std::size_t privateMode(int mode) {
    if (mode == 1036) return static_cast<std::size_t>(AltMode::metaSendsEscape);
    if (mode == 1039) return static_cast<std::size_t>(AltMode::altSendsEscape);
    throw std::runtime_error("unexpected private mode " + std::to_string(mode));
  }

  void sgr(int n) {
    static constexpr int fromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (n == 0) {
      foreground_ = 7;
      bold_ = false;
      blinking_ = false;
      background_ = Background::terminalDefault;
    } else if (n == 1) {
      bold_ = true;
    } else if (n == 22) {
      bold_ = false;
    } else if (n == 5) {
      blinking_ = true;
    } else if (n == 25) {
      blinking_ = false;
    } else if (n >= 30 && n <= 37) {
      foreground_ = fromAnsi[n - 30];
    } else if (n >= 90 && n <= 97) {
      foreground_ = fromAnsi[n - 90] | 8;
    } else if (n == 39) {
      foreground_ = 7;  // the default: plain colour 7 in the game's terms
    } else if (n == 40) {
      background_ = Background::black;
    } else if (n == 49) {
      background_ = Background::terminalDefault;
    } else {
      throw std::runtime_error("unexpected SGR " + std::to_string(n));
    }
    // Bold shows the bright half.
    colour_ = foreground_ | (bold_ ? 8 : 0) | (blinking_ ? 16 : 0);
  }

  int columns_;
  int rows_;
  Charset charset_;
  Dialect dialect_;
  Erase erase_;
  std::vector<Glyph> cells_;
  int row_ = 1;
  int column_ = 1;
  int colour_ = 7;  // what the SGR state adds up to
  int foreground_ = 7;
  bool bold_ = false;
  bool blinking_ = false;
  Background background_ = Background::terminalDefault;
  bool autowrap_ = true;
  std::array<bool, 2> modes_{};
  // Unset modes are saved as off, as xterm has them.
  std::array<bool, 2> savedModes_{};
  int top_ = 1;
  int bottom_;
  // The glyph printed last, until anything else comes; what a REP that
  // follows it repeats.
  std::optional<char32_t> lastGlyph_;
  std::optional<char32_t> repeatable_;
  struct Saved {
    int row = 1;
    int column = 1;
    int foreground = 7;
    bool bold = false;
    bool blinking = false;
    Background background = Background::terminalDefault;
  };
  Saved saved_;
};

}  // namespace kb::testing
