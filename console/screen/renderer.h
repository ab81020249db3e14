// Sends the console's screen model to a terminal as ANSI (ECMA-48) text,
// writing only what changed since the last frame, in one write per frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen/screen_model.h"
#include "console/terminal/terminal.h"

namespace kb {

// What the terminal shows, as far as the renderer knows: the cells of rows
// 1-24, its cursor and its colour (empty when unknown).
struct TerminalPicture {
  std::array<Cell, static_cast<std::size_t>(ScreenModel::columns* ScreenModel::textRows)> cells{};
  std::optional<std::pair<int, int>> cursor;
  std::optional<std::uint8_t> colour;
};

// The text split into rows of at most `width` characters at its blanks.
std::vector<std::string> wrapAtWords(std::string_view text, int width);
// What a terminal too small for the game is sent instead of the game: a
// request for a larger one, in the game's colours, wrapped to its width.
std::string tooSmallMessage(TerminalSize size, BackgroundErase erase);

class Renderer {
 public:
  explicit Renderer(Terminal& terminal);

  // Brings the terminal up to date with the model.
  void render(const ScreenModel& model);
  // The terminal changed size: check it again at the next render.
  void resized();
  // The last frame: the screen stays as it is, colours and the terminal's
  // modes are reset and the cursor is left at the start of the line below the
  // cursor's line (or on it, when the cursor is in column 1).
  void finish(const ScreenModel& model);
  // A line of ASCII text in bright yellow on a row of its own, with the
  // cursor and colour saved and restored around it, so that a line being
  // typed goes on where it was: row 25, outside the game's picture, where the
  // terminal has it (or where its size is unknown); on a 24-row terminal the
  // bottom row, or the top one when the model's cursor is on the bottom row,
  // so that the line being typed stays in sight; below a too-small message,
  // the terminal's last row.
  void showNotice(const ScreenModel& model, std::string_view text);
  // Takes the notice away: a row outside the game's picture is erased at
  // once, a row of the picture is drawn again by the next render, that row
  // alone. The last frame does this itself.
  void removeNotice();

 private:
  bool fits() const;

  Terminal& terminal_;
  Charset charset_;
  BackgroundErase erase_;
  CharacterRepeat repeat_;
  TerminalPicture shown_;
  bool shownKnown_ = false;       // false: repaint from a cleared terminal
  bool tooSmallShown_ = false;    // the too-small message is on the terminal
  std::optional<int> noticeRow_;  // the row the notice shows on, if it does
  std::string noticeText_;
  std::optional<TerminalSize> size_;
  std::uint64_t clears_ = 0;
  std::uint64_t scrolls_ = 0;
};

}  // namespace kb
