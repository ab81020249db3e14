// Console: the only way the game's screens reach the player. It keeps its own
// model of the 80x25 text screen, renders it to a Terminal, reads and decodes
// keys, reads lines and items, draws random numbers, appends to the player
// log, keeps the graphics screen of the demo and ends the program.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal/clock.h"
#include "console/screen/colour.h"
#include "console/graphics/graphics_renderer.h"
#include "console/graphics/graphics_screen.h"
#include "console/terminal/idle_limit.h"
#include "console/input/key.h"
#include "console/input/key_decoder.h"
#include "console/input/line_editor.h"
#include "console/screen/number_format.h"
#include "console/random.h"
#include "console/screen/renderer.h"
#include "console/screen/screen_model.h"
#include "console/terminal/terminal.h"

namespace kb {

// Thrown by endProgram (and when the connection ends) to unwind to the
// program's entry, which leaves the terminal as it should be and exits 0.
// Deliberately not a std::exception: nothing but the entry may catch it.
struct ProgramEnd {};

class LogFile;

class Console {
 public:
  Console(Terminal& terminal, Clock& clock);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Screen. In graphics mode clearScreen blanks the graphics screen.
  void clearScreen();
  void setColor(Colour colour);
  void printText(std::string_view text);
  void printLine(std::string_view text = {});
  void printNumber(float x);
  const ScreenModel& screen() const { return screen_; }

  // Keyboard. pollKey never waits; waitKeyFor waits at most `limit` and
  // returns the empty key when none came; every other read blocks on the
  // keyboard.
  Key pollKey();
  Key waitKeyFor(std::chrono::milliseconds limit);
  Key waitKey();
  void waitAnyKey();
  void waitEnter();
  std::string lineInput(std::string_view prompt);
  std::string lineInputMasked(std::string_view prompt);
  float inputNumber(std::string_view prompt);
  std::string inputText(std::string_view prompt);

  // Graphics mode: a 640x200 two-colour screen instead of the text screen.
  // setGraphicsMode shows it blank; setTextMode goes back to a cleared text
  // screen with the cursor at row 1, column 1. drawCircle draws only in
  // graphics mode, scaled to look round in the form the terminal shows.
  void setGraphicsMode();
  void setTextMode();
  void drawCircle(float x, float y, float radius);
  // Whether drawCircle of this circle would show anything at all.
  bool circleShows(float x, float y, float radius) const;
  // How the graphics screen reaches the terminal; sixels need a terminal
  // that shows them. Takes effect at the next setGraphicsMode.
  void setGraphicsForm(GraphicsForm form) { graphicsForm_ = form; }
  // Asks the terminal whether it shows sixels, unless `chosen` says which
  // form to use, and, where sixels may be used, the size of its character
  // cell in pixels (the first time only; the answers are kept), and waits a
  // little for the answers. Keys typed meanwhile stay in the keyboard buffer.
  GraphicsForm askGraphicsForm(std::optional<GraphicsForm> chosen = std::nullopt);
  // The cell's size in pixels as the terminal gave it; empty when it did not.
  std::optional<CellPixels> cellPixels() const { return cellPixels_; }
  const GraphicsScreen& graphics() const { return graphics_; }
  bool inGraphicsMode() const { return mode_ == Mode::graphics; }

  // Ends the game, as a dropped connection does, once no input has come for
  // `limit` (with a warning on the terminal's bottom row a minute before);
  // empty for no limit, as at start.
  void setIdleLimit(std::optional<std::chrono::minutes> limit);
  static constexpr std::string_view idleWarning = "Still there? The game ends in one minute unless a key is pressed.";

  // Random numbers.
  float rnd() { return random_.next(); }
  void randomizeFromClock() { random_.reseed(clock_.now()); }
  // The generator itself, for a test that needs known rolls.
  Random& random() { return random_; }

  // Append-only file output (the player log).
  void openForAppend(const std::string& fileName);
  void filePrintText(std::string_view text);
  void filePrintNumber(float x);
  void filePrintLine(std::string_view text = {});
  void closeAllFiles();

  // Closes the files, leaves the screen as it is and ends the program.
  [[noreturn]] void endProgram();

  // Sends the screen model to the terminal now. Reads do this themselves.
  void flush();

 private:
  enum class Mode { text, graphics };
  // Waits at most `limit` for a key, for ever when it is empty.
  std::optional<Key> nextKey(std::optional<std::chrono::milliseconds> limit);
  void leaveGraphics();
  void resized();
  // What the terminal answered to the requests sent, waiting at most
  // `patience` for the device attributes or, without that request, the
  // cell's size. Keys typed meanwhile go to the decoder.
  struct Answers {
    std::optional<DeviceAttributes> attributes;
    std::optional<WindowReport> cell;
    std::optional<WindowReport> textArea;
  };
  Answers ask(std::string_view requests, bool attributesAsked);
  void askCellPixels();
  // The sixel images' size and the circles' scale for the cell known now.
  void fitSixels();
  // The idle limit's part in a wait for input.
  std::optional<std::chrono::milliseconds> idleWait(std::optional<std::chrono::milliseconds> wait);
  void inputArrived();
  void checkIdle();
  std::string readLine(std::string_view prompt, LineEditor::Echo echo);
  void discardTypedAhead();
  [[noreturn]] void fileError(int error);

  Terminal& terminal_;
  Clock& clock_;
  ScreenModel screen_;
  Renderer renderer_;
  GraphicsScreen graphics_;
  GraphicsRenderer graphicsRenderer_;
  Mode mode_ = Mode::text;
  GraphicsForm graphicsForm_ = GraphicsForm::text;
  std::optional<GraphicsForm> answeredForm_;
  std::optional<CellPixels> cellPixels_;
  bool cellPixelsAsked_ = false;
  // The terminal was resized in sixel graphics: ask its cell again before
  // the next frame.
  bool refitPending_ = false;
  KeyDecoder decoder_;
  Random random_;
  IdleLimit idle_;
  std::unique_ptr<LogFile> file_;
  bool finished_ = false;
};

}  // namespace kb
