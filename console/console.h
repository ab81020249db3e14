// Console: the only way the game's screens reach the player. It keeps its own
// model of the 80x25 text screen, renders it to a Terminal, reads and decodes
// keys, reads lines and items and ends the program. The graphics mode of the
// demo (graphics_mode.h) and the player log (player_log.h) go through it
// with faces of their own, as the dice (core/dice.h) go beside it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/input/key.h"
#include "console/screen/colour.h"

namespace kb {

// Thrown by endProgram (and when the connection ends) to unwind to the
// program's entry, which leaves the terminal as it should be and exits 0.
// Deliberately not a std::exception: nothing but the entry may catch it.
struct ProgramEnd {};

class Clock;
class ScreenModel;
class Terminal;
enum class GraphicsForm;
enum class TerminalQuestion;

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
  const ScreenModel& screen() const;

  // Keyboard. pollKey never waits; waitKeyFor waits at most `limit` and
  // returns the empty key when none came; every other read blocks on the
  // keyboard. While the terminal is too small for the game every read waits
  // until it is large enough again, and the keys typed meanwhile are dropped
  // (Ctrl-C still ends the game).
  Key pollKey();
  Key waitKeyFor(std::chrono::milliseconds limit);
  Key waitKey();
  void waitAnyKey();
  void waitEnter();
  std::string lineInput(std::string_view prompt);
  std::string lineInputMasked(std::string_view prompt);
  float inputNumber(std::string_view prompt);
  std::string inputText(std::string_view prompt);

  // Ends the game, as a dropped connection does, once no input has come for
  // `limit` (with a warning on the terminal's bottom row a minute before);
  // empty for no limit, as at start.
  void setIdleLimit(std::optional<std::chrono::minutes> limit);
  static constexpr std::string_view idleWarning = "Still there? The game ends in one minute unless a key is pressed.";

  // Leaves the screen as it is and ends the program.
  [[noreturn]] void endProgram();
  // The console's error report: the message on a line of its own, then a
  // key after the keys typed ahead are dropped, then the end of the program.
  [[noreturn]] void reportError(std::string_view message);

  // Sends the screen model to the terminal now. Reads do this themselves.
  void flush();

 private:
  friend class GraphicsMode;
  // What the console keeps (the screen model, the renderers, the decoder,
  // the idle limit, the mode), out of this header so that its users see only
  // the operations.
  struct Parts;
  enum class Echo { plain, masked };

  // Waits at most `limit` for a key, for ever when it is empty.
  std::optional<Key> nextKey(std::optional<std::chrono::milliseconds> limit);
  void leaveGraphics();
  void resized();
  // The idle limit's part in a wait for input.
  std::optional<std::chrono::milliseconds> idleWait(std::optional<std::chrono::milliseconds> wait);
  void inputArrived();
  void takeWarningAway();
  // Drops what was typed while the terminal was too small, once it is large
  // enough again.
  void dropKeysTypedUnseen();
  void checkIdle();
  std::string readLine(std::string_view prompt, Echo echo);
  void discardTypedAhead();
  // The graphics mode, reached through GraphicsMode.
  void setGraphicsMode();
  void setTextMode();
  GraphicsForm askGraphicsForm(std::optional<GraphicsForm> chosen);
  // Asks the terminal (see console/terminal/asking.h), after sending what
  // is still to be drawn; keys typed meanwhile go to the decoder.
  void askTerminal(TerminalQuestion question);
  // The sixel images' size and the circles' scale for the cell known now.
  void fitSixels();

  Terminal& terminal_;
  Clock& clock_;
  std::unique_ptr<Parts> parts_;
  bool finished_ = false;
};

}  // namespace kb
