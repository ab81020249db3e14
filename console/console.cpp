// The console's printing, key reading, line editing, item input, graphics
// mode, error report and the end of the program.
#include "console/console.h"

#include <algorithm>

#include "console/graphics/graphics_renderer.h"
#include "console/graphics/graphics_screen.h"
#include "console/input/key_decoder.h"
#include "console/input/line_editor.h"
#include "console/screen/number_format.h"
#include "console/screen/renderer.h"
#include "console/screen/screen_model.h"
#include "console/terminal/asking.h"
#include "console/terminal/clock.h"
#include "console/terminal/idle_limit.h"
#include "console/terminal/terminal.h"

#include "console/graphics_mode.h"
#include "console/input/item_parser.h"

namespace kb {

struct Console::Parts {
  enum class Mode { text, graphics };
  // Whether the terminal holds the game's 80x24 cells. While it does not,
  // only the too-small message shows, and nothing may act on the screen
  // behind it.
  enum class Room { enough, tooSmall };
  // The too-small message in place of the graphics screen.
  enum class GraphicsMessage { hidden, shown };

  explicit Parts(Terminal& terminal)
      : capabilities(terminal.capabilities()),
        renderer(terminal),
        graphicsRenderer(terminal),
        decoder(terminal.charset()),
        room(roomOf(terminal)) {}

  static Room roomOf(const Terminal& terminal) {
    const auto size = terminal.size();
    // Without a size (a pipe, a socket) the terminal is taken to be large
    // enough, as the renderer takes it.
    return size && (size->columns < ScreenModel::columns || size->rows < ScreenModel::textRows) ? Room::tooSmall
                                                                                                : Room::enough;
  }

  // What the terminal's terminfo entry says and what it answered so far.
  TerminalCapabilities capabilities;
  ScreenModel screen;
  Renderer renderer;
  GraphicsScreen graphics;
  GraphicsRenderer graphicsRenderer;
  Mode mode = Parts::Mode::text;
  GraphicsForm graphicsForm = GraphicsForm::text;
  // The terminal was resized in sixel graphics: ask its cell again before
  // the next frame.
  bool refitPending = false;
  KeyDecoder decoder;
  IdleLimit idle;
  Room room;
  GraphicsMessage graphicsMessage = GraphicsMessage::hidden;
};

Console::Console(Terminal& terminal, Clock& clock)
    : terminal_(terminal), clock_(clock), parts_(std::make_unique<Parts>(terminal)) {}

const ScreenModel& Console::screen() const { return parts_->screen; }

Console::~Console() {
  if (finished_) return;
  leaveGraphics();
  parts_->renderer.finish(parts_->screen);
}

void Console::clearScreen() {
  if (parts_->mode == Parts::Mode::graphics) {
    parts_->graphics.clear();
  } else {
    parts_->screen.clear();
  }
}
void Console::setColor(Colour colour) { parts_->screen.setColour(colour); }
void Console::printText(std::string_view text) { parts_->screen.printItem(text); }

void Console::printLine(std::string_view text) {
  parts_->screen.printItem(text);
  parts_->screen.newLine();
}

void Console::printNumber(float x) { parts_->screen.printItem(formatNumber(x)); }

void Console::flush() {
  if (parts_->mode == Parts::Mode::graphics) {
    if (parts_->room == Parts::Room::tooSmall) {
      // The picture waits, unfitted, until the terminal is large enough;
      // then it is drawn again whole.
      if (parts_->graphicsMessage == Parts::GraphicsMessage::hidden) {
        if (const auto size = terminal_.size()) {
          // The graphics screen hid the cursor; the message shows it.
          terminal_.write(tooSmallMessage(*size, parts_->capabilities.erase) + "\x1b[?25h");
        }
        parts_->graphicsMessage = Parts::GraphicsMessage::shown;
      }
      return;
    }
    if (parts_->refitPending) {
      // Another size may mean another font: the cell is asked again.
      parts_->refitPending = false;
      askTerminal(TerminalQuestion::cellSize);
      fitSixels();
    }
    parts_->graphicsRenderer.render(parts_->graphics);
  } else {
    parts_->renderer.render(parts_->screen);
  }
}

void Console::resized() {
  parts_->renderer.resized();
  parts_->graphicsRenderer.resized();
  parts_->graphicsMessage = Parts::GraphicsMessage::hidden;
  if (parts_->mode == Parts::Mode::graphics && parts_->graphicsForm == GraphicsForm::sixel) parts_->refitPending = true;
  const Parts::Room before = parts_->room;
  parts_->room = Parts::roomOf(terminal_);
  if (before == Parts::Room::tooSmall && parts_->room == Parts::Room::enough) dropKeysTypedUnseen();
}

void Console::dropKeysTypedUnseen() {
  // A key still half-way through its bytes was typed at the message too.
  while (parts_->decoder.pendingWait()) parts_->decoder.timeOut();
  while (const auto key = parts_->decoder.next()) {
    if (*key == Key::character(codes::ctrlC)) endProgram();
  }
}

void Console::setGraphicsMode() {
  parts_->mode = Parts::Mode::graphics;
  parts_->graphics.clear();
  parts_->graphics.setVerticalScale(verticalScale(parts_->graphicsForm));
  parts_->graphicsRenderer.begin(parts_->graphicsForm);
  if (parts_->graphicsForm == GraphicsForm::sixel) fitSixels();
}

void Console::setTextMode() {
  leaveGraphics();
  parts_->screen.clear();
}

void Console::leaveGraphics() {
  if (parts_->mode != Parts::Mode::graphics) return;
  parts_->mode = Parts::Mode::text;
  parts_->graphicsRenderer.end();
  // The text on the terminal went with the graphics: repaint from nothing.
  parts_->renderer.resized();
}

void GraphicsMode::setGraphicsMode() { console_.setGraphicsMode(); }
void GraphicsMode::setTextMode() { console_.setTextMode(); }

void GraphicsMode::drawCircle(float x, float y, float radius) {
  if (console_.parts_->mode == Console::Parts::Mode::graphics) console_.parts_->graphics.drawCircle(x, y, radius);
}

bool GraphicsMode::circleShows(float x, float y, float radius) const {
  return console_.parts_->graphics.circleShows(x, y, radius);
}

void GraphicsMode::setGraphicsForm(GraphicsForm form) { console_.parts_->graphicsForm = form; }
GraphicsForm GraphicsMode::askGraphicsForm(std::optional<GraphicsForm> chosen) {
  return console_.askGraphicsForm(chosen);
}
std::optional<CellPixels> GraphicsMode::cellPixels() const { return console_.parts_->capabilities.answered.cellPixels; }
const GraphicsScreen& GraphicsMode::screen() const { return console_.parts_->graphics; }
bool GraphicsMode::inGraphicsMode() const { return console_.parts_->mode == Console::Parts::Mode::graphics; }

GraphicsForm Console::askGraphicsForm(std::optional<GraphicsForm> chosen) {
  const TerminalAnswers& answered = parts_->capabilities.answered;
  if (chosen == GraphicsForm::text) return GraphicsForm::text;
  if (chosen == GraphicsForm::sixel) {
    if (answered.cellAsked == TerminalAnswers::CellAsked::no) askTerminal(TerminalQuestion::cellSize);
    return GraphicsForm::sixel;
  }
  if (!answered.sixels) askTerminal(TerminalQuestion::cellSizeAndSixels);
  return answered.sixels == Sixels::present ? GraphicsForm::sixel : GraphicsForm::text;
}

void Console::askTerminal(TerminalQuestion question) {
  flush();
  AskingOutcome outcome = kb::askTerminal(terminal_, clock_, question, parts_->capabilities.answered);
  parts_->capabilities.answered = outcome.answers;
  if (outcome.resize == AskingOutcome::Resize::happened) resized();
  if (outcome.connection == AskingOutcome::Connection::closed) endProgram();
  // What the player typed meanwhile is read as usual; an answer that comes
  // too late is a report, which the decoder drops.
  parts_->decoder.feed(outcome.typed);
}

void Console::fitSixels() {
  const SixelSize size = sixelSize(parts_->capabilities.answered.cellPixels, terminal_.size());
  parts_->graphicsRenderer.setSixelSize(size);
  // Where the cell's size is unknown, the 640x200 screen pixel for pixel.
  parts_->graphics.setVerticalScale(parts_->capabilities.answered.cellPixels ? sixelVerticalScale(size)
                                                                             : verticalScale(GraphicsForm::sixel));
}

std::optional<Key> Console::nextKey(std::optional<std::chrono::milliseconds> limit) {
  for (;;) {
    if (auto key = parts_->decoder.next()) {
      // Ctrl-C ends the game at any prompt.
      if (*key == Key::character(codes::ctrlC)) endProgram();
      // A key typed at the too-small message was typed at no screen the
      // player could see: it is dropped rather than held, since a held key
      // would act on the screen the moment it came back, before the player
      // had seen it. It still counts as a sign of life for the idle limit.
      if (parts_->room == Parts::Room::tooSmall) continue;
      return key;
    }
    flush();
    const auto pending = parts_->decoder.pendingWait();
    // While the message shows, the screens' time stands still too: a timed
    // wait (the demo's next pass, a poll) goes on until the terminal is large
    // enough again, and starts afresh then.
    const auto wait = parts_->room == Parts::Room::tooSmall ? std::nullopt : limit;
    const std::optional<std::chrono::milliseconds> timeout = pending ? pending : wait;
    TerminalInput input = terminal_.read(idleWait(timeout));
    switch (input.event) {
      case TerminalInput::Event::bytes:
        inputArrived();
        parts_->decoder.feed(input.bytes);
        break;
      case TerminalInput::Event::timedOut:
        checkIdle();
        if (pending) {
          parts_->decoder.timeOut();
        } else if (wait) {
          return std::nullopt;
        }
        break;
      case TerminalInput::Event::resized: resized(); break;
      case TerminalInput::Event::closed: endProgram();
    }
  }
}

void Console::setIdleLimit(std::optional<std::chrono::minutes> limit) {
  parts_->idle = limit ? IdleLimit(*limit, clock_.elapsed()) : IdleLimit();
}

std::optional<std::chrono::milliseconds> Console::idleWait(std::optional<std::chrono::milliseconds> wait) {
  return parts_->idle.shorten(wait, clock_.elapsed());
}

void Console::inputArrived() {
  if (parts_->idle.warned()) takeWarningAway();
  parts_->idle.inputAt(clock_.elapsed());
}

void Console::takeWarningAway() {
  // The warning sits outside the screen model. The text renderer takes it
  // off its row, or has its next frame draw that row again; the graphics
  // screen, which may lie under it, is drawn again whole.
  parts_->renderer.removeNotice();
  if (parts_->mode == Parts::Mode::graphics) {
    parts_->graphicsRenderer.resized();
    parts_->graphicsMessage = Parts::GraphicsMessage::hidden;
  }
}

void Console::checkIdle() {
  switch (parts_->idle.due(clock_.elapsed())) {
    case IdleLimit::Due::nothing: break;
    case IdleLimit::Due::warning: parts_->renderer.showNotice(parts_->screen, idleWarning); break;
    case IdleLimit::Due::end:
      // The terminal is given back without the warning.
      takeWarningAway();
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

std::string Console::readLine(std::string_view prompt, Echo echo) {
  printText(prompt);
  LineEditor editor(parts_->screen, echo == Echo::masked ? LineEditor::Echo::masked : LineEditor::Echo::plain);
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
      parts_->screen.newLine();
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

std::string Console::lineInput(std::string_view prompt) { return readLine(prompt, Echo::plain); }
std::string Console::lineInputMasked(std::string_view prompt) { return readLine(prompt, Echo::masked); }

float Console::inputNumber(std::string_view prompt) {
  for (;;) {
    const NumberItem item = parseNumberItem(readLine(prompt, Echo::plain));
    if (item.status == NumberItem::Status::valid) return item.value;
    if (item.status == NumberItem::Status::overflow) printLine("Overflow");
    printLine("Redo from start");
  }
}

std::string Console::inputText(std::string_view prompt) {
  for (;;) {
    if (auto item = parseTextItem(readLine(prompt, Echo::plain))) return *item;
    printLine("Redo from start");
  }
}

void Console::reportError(std::string_view message) {
  if (parts_->screen.cursorColumn() != 1) parts_->screen.newLine();
  printLine(message);
  printLine("Hit any key to return to system");
  discardTypedAhead();
  waitAnyKey();
  endProgram();
}

void Console::discardTypedAhead() {
  // The bytes still go through the decoder, so that an escape sequence cut
  // in two by the end of what has arrived does not come back as characters.
  const auto dropKeys = [this] {
    while (parts_->decoder.next()) {
    }
  };
  dropKeys();
  for (;;) {
    TerminalInput input = terminal_.read(std::chrono::milliseconds{0});
    if (input.event == TerminalInput::Event::closed) endProgram();
    if (input.event == TerminalInput::Event::timedOut) break;
    if (input.event == TerminalInput::Event::resized) resized();
    parts_->decoder.feed(input.bytes);
    dropKeys();
  }
}

void Console::endProgram() {
  if (!finished_) {
    finished_ = true;
    leaveGraphics();
    parts_->renderer.finish(parts_->screen);
  }
  throw ProgramEnd{};
}

}  // namespace kb
