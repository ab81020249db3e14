// The console's printing, key reading, line editing, item input, file output
// and the end of the program.
#include "console/console.h"

#include "console/item_parser.h"
#include "console/log_file.h"

namespace kb {

Console::Console(Terminal& terminal, Clock& clock)
    : terminal_(terminal), clock_(clock), renderer_(terminal), decoder_(terminal.charset()) {}

Console::~Console() {
  if (!finished_) renderer_.finish(screen_);
}

void Console::clearScreen() { screen_.clear(); }
void Console::setColor(Colour colour) { screen_.setColour(colour); }
void Console::printText(std::string_view text) { screen_.printItem(text); }

void Console::printLine(std::string_view text) {
  screen_.printItem(text);
  screen_.newLine();
}

void Console::printNumber(float x) { screen_.printItem(formatNumber(x)); }

void Console::flush() { renderer_.render(screen_); }

std::optional<Key> Console::nextKey(Wait wait) {
  for (;;) {
    if (auto key = decoder_.next()) {
      // Ctrl-C ends the game at any prompt.
      if (*key == Key::character(codes::ctrlC)) endProgram();
      return key;
    }
    flush();
    const auto pending = decoder_.pendingWait();
    std::optional<std::chrono::milliseconds> timeout = pending;
    if (wait == Wait::no && !pending) timeout = std::chrono::milliseconds{0};
    TerminalInput input = terminal_.read(timeout);
    switch (input.event) {
      case TerminalInput::Event::bytes:
        decoder_.feed(input.bytes);
        break;
      case TerminalInput::Event::timedOut:
        if (pending) {
          decoder_.timeOut();
        } else if (wait == Wait::no) {
          return std::nullopt;
        }
        break;
      case TerminalInput::Event::resized:
        renderer_.resized();
        break;
      case TerminalInput::Event::closed:
        endProgram();
    }
  }
}

Key Console::pollKey() { return nextKey(Wait::no).value_or(Key{}); }
Key Console::waitKey() { return *nextKey(Wait::yes); }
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
      editor.end();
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
    if (input.event == TerminalInput::Event::resized) renderer_.resized();
    decoder_.feed(input.bytes);
    dropKeys();
  }
}

void Console::endProgram() {
  closeAllFiles();
  if (!finished_) {
    finished_ = true;
    renderer_.finish(screen_);
  }
  throw ProgramEnd{};
}

}  // namespace kb
