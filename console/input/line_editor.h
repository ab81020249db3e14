// The editing of one typed line on the screen model: the text, a caret in
// it, and the echo that follows every change, wrapping over rows as printing
// does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/screen/screen_model.h"

namespace kb {

class LineEditor {
 public:
  enum class Echo { plain, masked };
  static constexpr std::size_t maxLength = 255;

  // The line starts at the screen's cursor.
  LineEditor(ScreenModel& screen, Echo echo);

  // Inserts at the caret; refused once the line is full.
  void insert(std::uint8_t code);
  void eraseBefore();  // Backspace
  void eraseAt();      // Delete
  void eraseAll();     // Esc
  void left();
  void right();
  void home();
  void end();
  // Enter: the cursor goes behind the line's last character, or behind the
  // prompt for an empty line, so that ending the line then moves it to
  // column 1 of the next row exactly once, even when that character is in
  // column 80.
  void finish();

  const std::string& text() const { return text_; }

 private:
  // Cells from the top left of the screen to the line's first character.
  long startOffset() const;
  void placeCursorAt(std::size_t index);
  // Writes the line from `index` to its end, then `blanks` blanks over what
  // is no longer there, and puts the cursor back on the caret.
  void redrawFrom(std::size_t index, std::size_t blanks);

  ScreenModel& screen_;
  Echo echo_;
  std::string text_;
  std::size_t caret_ = 0;
  long start_;
  // Whether the line began behind a prompt that filled its row to column 80.
  bool startedBehindRow_;
  std::uint64_t scrollsAtStart_;
};

}  // namespace kb
