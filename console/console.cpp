// The console's printing, key reading, line editing, item input, file output,
// graphics mode and the end of the program.
#include "console/console.h"

#include <algorithm>

#include "console/input/item_parser.h"
#include "console/log/log_file.h"

namespace kb {

Console::Console(Terminal& terminal, Clock& clock)
    : terminal_(terminal),
      clock_(clock),
      renderer_(terminal),
      graphicsRenderer_(terminal),
      decoder_(terminal.charset()) {}

Console::~Console() {
  if (finished_) return;
  leaveGraphics();
  renderer_.finish(screen_);
}

void Console::clearScreen() {
  if (mode_ == Mode::graphics) {
    graphics_.clear();
  } else {
    screen_.clear();
  }
}
void Console::setColor(Colour colour) { screen_.setColour(colour); }
void Console::printText(std::string_view text) { screen_.printItem(text); }

void Console::printLine(std::string_view text) {
  screen_.printItem(text);
  screen_.newLine();
}

void Console::printNumber(float x) { screen_.printItem(formatNumber(x)); }

void Console::flush() {
  if (mode_ == Mode::graphics) {
    if (refitPending_) {
      // Another size may mean another font: the cell is asked again.
      refitPending_ = false;
      askCellPixels();
      fitSixels();
    }
    graphicsRenderer_.render(graphics_);
  } else {
    renderer_.render(screen_);
  }
}

void Console::resized() {
  renderer_.resized();
  graphicsRenderer_.resized();
  if (mode_ == Mode::graphics && graphicsForm_ == GraphicsForm::sixel) refitPending_ = true;
}

void Console::setGraphicsMode() {
  mode_ = Mode::graphics;
  graphics_.clear();
  graphics_.setVerticalScale(verticalScale(graphicsForm_));
  graphicsRenderer_.begin(graphicsForm_);
  if (graphicsForm_ == GraphicsForm::sixel) fitSixels();
}

void Console::setTextMode() {
  leaveGraphics();
  screen_.clear();
}

void Console::leaveGraphics() {
  if (mode_ != Mode::graphics) return;
  mode_ = Mode::text;
  graphicsRenderer_.end();
  // The text on the terminal went with the graphics: repaint from nothing.
  renderer_.resized();
}

void Console::drawCircle(float x, float y, float radius) {
  if (mode_ == Mode::graphics) graphics_.drawCircle(x, y, radius);
}

bool Console::circleShows(float x, float y, float radius) const { return graphics_.circleShows(x, y, radius); }

GraphicsForm Console::askGraphicsForm(std::optional<GraphicsForm> chosen) {
  if (chosen == GraphicsForm::text) return GraphicsForm::text;
  if (chosen == GraphicsForm::sixel) {
    if (!cellPixelsAsked_) askCellPixels();
    return GraphicsForm::sixel;
  }
  if (answeredForm_) return *answeredForm_;
  // The cell's size first: a terminal answers in order, so once the
  // attributes have come, any answer to the others has too.
  std::string requests(cellPixelsRequest);
  requests += textAreaPixelsRequest;
  requests += deviceAttributesRequest;
  const Answers answers = ask(requests, true);
  const GraphicsForm form = answers.attributes && answers.attributes->sixel ? GraphicsForm::sixel : GraphicsForm::text;
  cellPixels_ = cellPixelsFrom(answers.cell, answers.textArea, terminal_.size());
  cellPixelsAsked_ = true;
  answeredForm_ = form;
  return form;
}

void Console::askCellPixels() {
  std::string requests(cellPixelsRequest);
  requests += textAreaPixelsRequest;
  const Answers answers = ask(requests, false);
  cellPixels_ = cellPixelsFrom(answers.cell, answers.textArea, terminal_.size());
  cellPixelsAsked_ = true;
}

Console::Answers Console::ask(std::string_view requests, bool attributesAsked) {
  // Long enough for an answer over a slow connection; a terminal that does
  // not answer costs no more than this.
  constexpr std::chrono::milliseconds patience{500};
  flush();
  terminal_.write(requests);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::string arrived;
  Answers answers;
  // Takes an answer out of what arrived, so it never reaches the decoder.
  const auto take = [&arrived](auto found) {
    if (found) arrived.erase(found->start, found->length);
    return found;
  };
  for (bool waiting = true; waiting;) {
    const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now()),
                               std::chrono::milliseconds{0});
    TerminalInput input = terminal_.read(left);
    switch (input.event) {
      case TerminalInput::Event::bytes:
        arrived += input.bytes;
        if (!answers.cell) answers.cell = take(findWindowReport(arrived, 6));
        if (!answers.textArea) answers.textArea = take(findWindowReport(arrived, 4));
        if (attributesAsked && !answers.attributes) answers.attributes = take(findDeviceAttributes(arrived));
        if ((attributesAsked ? answers.attributes.has_value() : answers.cell.has_value()) || left.count() == 0)
          waiting = false;
        break;
      case TerminalInput::Event::timedOut:
        waiting = false;
        break;
      case TerminalInput::Event::resized:
        resized();
        break;
      case TerminalInput::Event::closed:
        endProgram();
    }
  }
  // What the player typed meanwhile is read as usual; an answer that comes
  // too late is a report, which the decoder drops.
  decoder_.feed(arrived);
  return answers;
}

void Console::fitSixels() {
  const SixelSize size = sixelSize(cellPixels_, terminal_.size());
  graphicsRenderer_.setSixelSize(size);
  // Today's picture, pixel for pixel, where the cell is unknown.
  graphics_.setVerticalScale(cellPixels_ ? sixelVerticalScale(size) : verticalScale(GraphicsForm::sixel));
}

std::optional<Key> Console::nextKey(std::optional<std::chrono::milliseconds> limit) {
  for (;;) {
    if (auto key = decoder_.next()) {
      // Ctrl-C ends the game at any prompt.
      if (*key == Key::character(codes::ctrlC)) endProgram();
      return key;
    }
    flush();
    const auto pending = decoder_.pendingWait();
    const std::optional<std::chrono::milliseconds> timeout = pending ? pending : limit;
    TerminalInput input = terminal_.read(idleWait(timeout));
    switch (input.event) {
      case TerminalInput::Event::bytes:
        inputArrived();
        decoder_.feed(input.bytes);
        break;
      case TerminalInput::Event::timedOut:
        checkIdle();
        if (pending) {
          decoder_.timeOut();
        } else if (limit) {
          return std::nullopt;
        }
        break;
      case TerminalInput::Event::resized:
        resized();
        break;
      case TerminalInput::Event::closed:
        endProgram();
    }
  }
}

void Console::setIdleLimit(std::optional<std::chrono::minutes> limit) {
  idle_ = limit ? IdleLimit(*limit, clock_.elapsed()) : IdleLimit();
}

std::optional<std::chrono::milliseconds> Console::idleWait(std::optional<std::chrono::milliseconds> wait) {
  return idle_.shorten(wait, clock_.elapsed());
}

void Console::inputArrived() {
  // The warning sits outside the screen model: paint the terminal afresh
  // to take it away.
  if (idle_.warned()) resized();
  idle_.inputAt(clock_.elapsed());
}

void Console::checkIdle() {
  switch (idle_.due(clock_.elapsed())) {
    case IdleLimit::Due::nothing:
      break;
    case IdleLimit::Due::warning:
      // On the terminal's bottom row, outside the game's picture and with the
      // cursor and colour saved and restored around it, so that a line being
      // typed goes on where it was. Row 25 is free where the terminal has
      // it; a 24-row terminal puts the line on row 24 until the next key.
    {
      // The rest of the row is erased where the erase paints it black, and
      // printed over with blanks where it would not.
      const std::string rest = terminal_.backgroundErase() == BackgroundErase::currentColour
                                   ? std::string("\x1b[K")
                                   : std::string(ScreenModel::columns - idleWarning.size(), ' ');
      terminal_.write(std::string("\x1b" "7\x1b[25;1H\x1b[0;1;33;40m") + std::string(idleWarning) + rest + "\x1b" "8");
      break;
    }
    case IdleLimit::Due::end:
      endProgram();
  }
}

Key Console::pollKey() { return nextKey(std::chrono::milliseconds{0}).value_or(Key{}); }
Key Console::waitKeyFor(std::chrono::milliseconds limit) { return nextKey(limit).value_or(Key{}); }
Key Console::waitKey() { return *nextKey(std::nullopt); }
void Console::waitAnyKey() { waitKey(); }

void Console::waitEnter() {
  while (waitKey() != keys::enter) {
  }
}

std::string Console::readLine(std::string_view prompt, LineEditor::Echo echo) {
  printText(prompt);
  LineEditor editor(screen_, echo);
  for (;;) {
    const Key key = waitKey();
    if (key.isExtended()) {
      switch (static_cast<ScanCode>(key.code())) {
        case ScanCode::left: editor.left(); break;
        case ScanCode::right: editor.right(); break;
        case ScanCode::home: editor.home(); break;
        case ScanCode::end: editor.end(); break;
        case ScanCode::del: editor.eraseAt(); break;
        default: break;  // other keys have no meaning in a line
      }
      continue;
    }
    const std::uint8_t code = key.code();
    if (code == codes::enter) {
      editor.finish();
      screen_.newLine();
      return editor.text();
    }
    if (code == codes::backspace) {
      editor.eraseBefore();
    } else if (code == codes::escape) {
      editor.eraseAll();
    } else if (code >= 32 && code != codes::del) {
      // Control codes never enter a line, so nothing typed can reach the
      // terminal or a file as an escape sequence.
      editor.insert(code);
    }
  }
}

std::string Console::lineInput(std::string_view prompt) { return readLine(prompt, LineEditor::Echo::plain); }
std::string Console::lineInputMasked(std::string_view prompt) { return readLine(prompt, LineEditor::Echo::masked); }

float Console::inputNumber(std::string_view prompt) {
  for (;;) {
    const NumberItem item = parseNumberItem(readLine(prompt, LineEditor::Echo::plain));
    if (item.status == NumberItem::Status::valid) return item.value;
    if (item.status == NumberItem::Status::overflow) printLine("Overflow");
    printLine("Redo from start");
  }
}

std::string Console::inputText(std::string_view prompt) {
  for (;;) {
    if (auto item = parseTextItem(readLine(prompt, LineEditor::Echo::plain))) return *item;
    printLine("Redo from start");
  }
}

void Console::openForAppend(const std::string& fileName) {
  closeAllFiles();
  try {
    file_ = std::make_unique<LogFile>(fileName);
  } catch (const FileError& failure) {
    fileError(failure.error);
  }
}

void Console::filePrintText(std::string_view text) {
  if (file_) file_->write(text);
}

void Console::filePrintNumber(float x) { filePrintText(formatNumber(x)); }

void Console::filePrintLine(std::string_view text) {
  filePrintText(text);
  filePrintText("\r\n");
}

void Console::closeAllFiles() {
  if (!file_) return;
  auto file = std::move(file_);
  try {
    file->close();
  } catch (const FileError& failure) {
    fileError(failure.error);
  }
}

void Console::fileError(int error) {
  if (screen_.cursorColumn() != 1) screen_.newLine();
  printLine(fileErrorMessage(error));
  printLine("Hit any key to return to system");
  discardTypedAhead();
  waitAnyKey();
  endProgram();
}

void Console::discardTypedAhead() {
  // The bytes still go through the decoder, so that an escape sequence cut
  // in two by the end of what has arrived does not come back as characters.
  const auto dropKeys = [this] {
    while (decoder_.next()) {
    }
  };
  dropKeys();
  for (;;) {
    TerminalInput input = terminal_.read(std::chrono::milliseconds{0});
    if (input.event == TerminalInput::Event::closed) endProgram();
    if (input.event == TerminalInput::Event::timedOut) break;
    if (input.event == TerminalInput::Event::resized) resized();
    decoder_.feed(input.bytes);
    dropKeys();
  }
}

void Console::endProgram() {
  closeAllFiles();
  if (!finished_) {
    finished_ = true;
    leaveGraphics();
    renderer_.finish(screen_);
  }
  throw ProgramEnd{};
}

}  // namespace kb
