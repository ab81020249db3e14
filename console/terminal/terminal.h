// The seam between the console and whatever carries its bytes: the player's
// terminal, a BBS connection, or a scripted fake in the tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kb {

// How CP437 codes travel over the connection.
enum class Charset {
  utf8,   // each code as the UTF-8 of its glyph, input decoded from UTF-8
  cp437,  // raw CP437 bytes both ways (a BBS translates for its callers)
};

// What an erase (of the display, of a line, and the new line a scroll
// brings in) fills the cells with: the current colour's background, which
// every BBS terminal and xterm do ("bce"), or the terminal's own default
// background whatever the colour, as GNU screen does unless told otherwise.
enum class BackgroundErase {
  currentColour,
  terminalDefault,
};

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  // The window's size in pixels where the terminal tells its pseudo-terminal
  // (xterm does, borders included; ssh passes it on); 0 when unknown.
  int pixelWidth = 0;
  int pixelHeight = 0;
};

struct TerminalInput {
  enum class Event {
    bytes,     // bytes arrived
    timedOut,  // the wait passed with nothing to read
    resized,   // the terminal changed size; ask size() again
    closed,    // end of input, hang-up, a signal to stop or a broken connection
  };
  Event event = Event::timedOut;
  std::string bytes;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Waits at most `timeout` (forever when empty) for input.
  virtual TerminalInput read(std::optional<std::chrono::milliseconds> timeout) = 0;
  // Writes the bytes in order. A failure shows up as `closed` at the next read.
  virtual void write(std::string_view bytes) = 0;
  // The size of the terminal, when it is known (a pipe or socket has none).
  virtual std::optional<TerminalSize> size() const = 0;
  virtual Charset charset() const = 0;
  virtual BackgroundErase backgroundErase() const { return BackgroundErase::currentColour; }
};

}  // namespace kb
