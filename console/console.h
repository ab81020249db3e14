// Console: the only way the game's screens reach the player. It keeps its own
// model of the 80x25 text screen, renders it to a Terminal, reads and decodes
// keys, reads lines and items, draws random numbers, appends to the player
// log and ends the program.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/clock.h"
#include "console/colour.h"
#include "console/key.h"
#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/number_format.h"
#include "console/random.h"
#include "console/renderer.h"
#include "console/screen_model.h"
#include "console/terminal.h"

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

  // Screen.
  void clearScreen();
  void setColor(Colour colour);
  void printText(std::string_view text);
  void printLine(std::string_view text = {});
  void printNumber(float x);
  const ScreenModel& screen() const { return screen_; }

  // Keyboard. pollKey never waits; every other read blocks on the keyboard.
  Key pollKey();
  Key waitKey();
  void waitAnyKey();
  void waitEnter();
  std::string lineInput(std::string_view prompt);
  std::string lineInputMasked(std::string_view prompt);
  float inputNumber(std::string_view prompt);
  std::string inputText(std::string_view prompt);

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
  enum class Wait { no, yes };
  std::optional<Key> nextKey(Wait wait);
  std::string readLine(std::string_view prompt, LineEditor::Echo echo);
  void discardTypedAhead();
  [[noreturn]] void fileError(int error);

  Terminal& terminal_;
  Clock& clock_;
  ScreenModel screen_;
  Renderer renderer_;
  KeyDecoder decoder_;
  Random random_;
  std::unique_ptr<LogFile> file_;
  bool finished_ = false;
};

}  // namespace kb
