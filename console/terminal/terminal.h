// The seam between the console and whatever carries its bytes: the player's
// terminal, a BBS connection, or a scripted fake in the tests.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal/capabilities.h"

namespace kb {

// How CP437 codes travel over the connection.
enum class Charset {
  utf8,   // each code as the UTF-8 of its glyph, input decoded from UTF-8
  cp437,  // raw CP437 bytes both ways (a BBS translates for its callers)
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
  // What its terminfo entry says of it, as it was built with.
  virtual TerminalCapabilities capabilities() const { return {}; }
};

}  // namespace kb
