// Line editing: insertion and deletion anywhere in the line, redrawn from the
// changed character on, so the echo always shows the line as it stands.
#include "console/input/line_editor.h"

namespace kb {

namespace {
constexpr long columns = ScreenModel::columns;
constexpr long textRows = ScreenModel::textRows;
}  // namespace

LineEditor::LineEditor(ScreenModel& screen, Echo echo)
    : screen_(screen),
      echo_(echo),
      // A cursor just past column 80 stands for the start of the next row.
      start_((screen.cursorRow() - 1) * columns + (screen.cursorColumn() - 1)),
      startedBehindRow_(screen.cursorColumn() > columns),
      scrollsAtStart_(screen.scrollsSinceClear()) {}

long LineEditor::startOffset() const {
  // Each scroll since the line began moved it up one row.
  return start_ - static_cast<long>(screen_.scrollsSinceClear() - scrollsAtStart_) * columns;
}

void LineEditor::placeCursorAt(std::size_t index) {
  const long offset = startOffset() + static_cast<long>(index);
  if (offset >= textRows * columns) {
    // Just behind a character in the last cell of row 24: the next one wraps.
    screen_.moveCursor(static_cast<int>(textRows), static_cast<int>(columns) + 1);
  } else {
    screen_.moveCursor(static_cast<int>(offset / columns) + 1, static_cast<int>(offset % columns) + 1);
  }
}

void LineEditor::redrawFrom(std::size_t index, std::size_t blanks) {
  placeCursorAt(index);
  const std::string tail = text_.substr(index);
  screen_.putCharacters(echo_ == Echo::masked ? std::string(tail.size(), '*') : tail);
  screen_.putCharacters(std::string(blanks, ' '));
  placeCursorAt(caret_);
}

void LineEditor::insert(std::uint8_t code) {
  if (text_.size() >= maxLength) return;
  text_.insert(caret_, 1, static_cast<char>(code));
  ++caret_;
  redrawFrom(caret_ - 1, 0);
}

void LineEditor::eraseBefore() {
  if (caret_ == 0) return;
  --caret_;
  text_.erase(caret_, 1);
  redrawFrom(caret_, 1);
}

void LineEditor::eraseAt() {
  if (caret_ == text_.size()) return;
  text_.erase(caret_, 1);
  redrawFrom(caret_, 1);
}

void LineEditor::eraseAll() {
  const std::size_t length = text_.size();
  text_.clear();
  caret_ = 0;
  redrawFrom(0, length);
}

void LineEditor::left() {
  if (caret_ > 0) placeCursorAt(--caret_);
}

void LineEditor::right() {
  if (caret_ < text_.size()) placeCursorAt(++caret_);
}

void LineEditor::home() {
  caret_ = 0;
  placeCursorAt(caret_);
}

void LineEditor::end() {
  caret_ = text_.size();
  placeCursorAt(caret_);
}

void LineEditor::finish() {
  end();
  // The caret's cell is the start of the next row when the cell before it
  // ends a row; the cursor then belongs just past that cell instead.
  if (text_.empty() && !startedBehindRow_) return;
  const long behind = startOffset() + static_cast<long>(text_.size());
  if (behind % columns != 0 || behind <= 0) return;
  screen_.moveCursor(static_cast<int>(behind / columns), static_cast<int>(columns) + 1);
}

}  // namespace kb
