// ncurses' wide-character library writing to a temporary file, so that every
// byte it would send is counted and none reaches a terminal (it writes to the
// stream's descriptor, so a memory stream would catch nothing).
#include "tests/harness/ncurses_replay.h"

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>

#include "console/screen/colour.h"
#include "console/screen/cp437.h"

// Last: curses defines macros for many common names.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace kb::testing {

std::vector<std::size_t> ncursesFrameBytes(const char* terminalName, const std::vector<ScreenModel>& frames) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // The size comes from these, the stream having no terminal behind it.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* output = std::tmpfile();
  FILE* input = std::fopen("/dev/null", "r");
  if (output == nullptr || input == nullptr) throw std::runtime_error("no stream for ncurses");
  SCREEN* screen = newterm(terminalName, output, input);
  if (screen == nullptr) throw std::runtime_error("ncurses knows no such terminal");
  start_color();
  // CGA order to curses' (which is ANSI's); the bright half as bold, which
  // every entry can show.
  constexpr short curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  for (short c = 0; c < 8; ++c) init_pair(static_cast<short>(c + 1), curses[c], COLOR_BLACK);
  std::vector<std::size_t> bytes;
  std::size_t sent = 0;
  for (const ScreenModel& frame : frames) {
    for (int row = 1; row <= ScreenModel::textRows; ++row) {
      for (int column = 1; column <= ScreenModel::columns; ++column) {
        const Cell& cell = frame.cell(row, column);
        const Colour colour(cell.colour);
        attr_t attributes = 0;
        if (colour.bright()) attributes |= A_BOLD;
        if (colour.blinking()) attributes |= A_BLINK;
        const wchar_t glyph[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.code)), L'\0'};
        cchar_t drawn;
        setcchar(&drawn, glyph, attributes, static_cast<short>((colour.base() & 7) + 1), nullptr);
        mvadd_wch(row - 1, column - 1, &drawn);
      }
    }
    move(frame.cursorRow() - 1, std::min(frame.cursorColumn(), ScreenModel::columns) - 1);
    refresh();
    const auto length = static_cast<std::size_t>(lseek(fileno(output), 0, SEEK_CUR));
    bytes.push_back(length - sent);
    sent = length;
  }
  endwin();
  delscreen(screen);
  std::fclose(input);
  std::fclose(output);
  return bytes;
}

}  // namespace kb::testing
