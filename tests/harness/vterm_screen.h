// A second opinion on the wire: libvterm, a terminal emulator written by
// others from ECMA-48 and xterm's documents, fed the bytes the game sends and
// held cell for cell against the console's own model. The harness's own
// AnsiScreen is written by the same hands as the renderer, so a misreading
// both share would pass there; it would not pass here.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen/colour.h"
#include "console/screen/cp437.h"
#include "console/screen/screen_model.h"
#include "console/terminal/terminal.h"

namespace kb::testing {

class VtermScreen {
 public:
  VtermScreen(int columns, int rows, Charset charset) : charset_(charset), terminal_(vterm_new(rows, columns)) {
    // Always UTF-8 inside: a raw CP437 stream is turned into the glyphs of
    // its bytes on the way in (below), since an 8-bit libvterm would take
    // CP437's letters 0x80-0x9F for C1 controls, as a CP437 terminal never
    // does.
    vterm_set_utf8(terminal_.get(), 1);
    screen_ = vterm_obtain_screen(terminal_.get());
    vterm_screen_reset(screen_, 1);
  }

  void feed(std::string_view bytes) {
    if (charset_ == Charset::utf8) {
      vterm_input_write(terminal_.get(), bytes.data(), bytes.size());
      return;
    }
    std::string glyphs;
    for (const char byte : bytes) {
      const auto code = static_cast<std::uint8_t>(byte);
      if (code < 0x80) {
        glyphs += byte;
      } else {
        glyphs += cp437ToUtf8(code);
      }
    }
    vterm_input_write(terminal_.get(), glyphs.data(), glyphs.size());
  }

  // What a cell shows: its character, the palette index of its colours
  // (nothing for the terminal's default) and its attributes.
  struct Shown {
    char32_t character = U' ';
    std::optional<int> foreground;
    std::optional<int> background;
    bool bold = false;
    bool blink = false;
  };

  Shown at(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    Shown shown;
    shown.character = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg))
      shown.foreground = cell.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
      shown.background = cell.bg.indexed.idx;
    shown.bold = cell.attrs.bold != 0;
    shown.blink = cell.attrs.blink != 0;
    return shown;
  }

  int cursorRow() const { return cursor().row + 1; }
  int cursorColumn() const { return cursor().col + 1; }

  std::string rowText(int row, int columns) const {
    std::string text;
    // Shown through code page 437, the only glyphs the game sends; anything
    // else is a question mark.
    for (int column = 1; column <= columns; ++column) {
      text += cp437ToUtf8(unicodeToCp437(at(row, column).character).value_or('?'));
    }
    return text;
  }

 private:
  struct Release {
    void operator()(VTerm* terminal) const { vterm_free(terminal); }
  };

  VTermPos cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal_.get()), &position);
    return position;
  }

  Charset charset_;
  std::unique_ptr<VTerm, Release> terminal_;
  VTermScreen* screen_ = nullptr;
};

// The palette index a terminal shows for a game colour: the PC's order
// (blue 1, red 4) is the reverse of ANSI's in its low bits. In UTF-8 the
// bright half is the palette's upper eight (SGR 90-97); in raw CP437 it is
// bold over the lower eight, as the PC's own terminals understand it.
inline int ansiIndexOf(Colour colour) {
  static constexpr std::array<int, 8> pcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  return pcToAnsi[static_cast<std::size_t>(colour.base() & 7)];
}

// Where libvterm and the model part: the first cell of the game's 24 text
// rows that differs (the glyph; for a visible glyph its colour, bright and
// blinking; every cell on black), or the cursor; empty when they agree.
inline std::string vtermDifference(const VtermScreen& terminal, const ScreenModel& model, Charset charset) {
  for (int row = 1; row <= ScreenModel::textRows; ++row) {
    for (int column = 1; column <= ScreenModel::columns; ++column) {
      const VtermScreen::Shown shown = terminal.at(row, column);
      const Cell& cell = model.cell(row, column);
      const auto differs = [&](const std::string& what) {
        return what + " at row " + std::to_string(row) + ", column " + std::to_string(column) +
               "\n  libvterm shows:  \"" + terminal.rowText(row, ScreenModel::columns) + "\"\n  the model holds: \"" +
               model.rowText(row) + "\"";
      };
      if (shown.character != cp437ToUnicode(cell.code)) return differs("another character");
      if (shown.background != 0) return differs("a background other than black");
      if (cell.code == ' ') continue;
      const Colour colour(cell.colour);
      const bool bright = colour.bright();
      const int wanted = ansiIndexOf(colour) + (charset == Charset::utf8 && bright ? 8 : 0);
      if (shown.foreground != wanted) {
        return differs("colour index " + (shown.foreground ? std::to_string(*shown.foreground) : "default") +
                       " where " + std::to_string(wanted) + " was expected");
      }
      if (charset == Charset::cp437 && shown.bold != bright) return differs("bold not as bright");
      if (shown.blink != colour.blinking()) return differs("blinking not as the model");
    }
  }
  const int modelColumn = std::min(model.cursorColumn(), ScreenModel::columns);
  if (terminal.cursorRow() != model.cursorRow() || terminal.cursorColumn() != modelColumn) {
    return "libvterm's cursor is at " + std::to_string(terminal.cursorRow()) + "," +
           std::to_string(terminal.cursorColumn()) + " where " + std::to_string(model.cursorRow()) + "," +
           std::to_string(modelColumn) + " was expected";
  }
  return {};
}

}  // namespace kb::testing
