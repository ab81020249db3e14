// Asking the terminal what it is: the requests go out, and the answers are
// waited for (one timed wait, never polling) and taken out of whatever the
// player typed meanwhile.
#pragma once

#include <string>

#include "console/terminal/capabilities.h"
#include "console/terminal/clock.h"
#include "console/terminal/terminal.h"

namespace kb {

// What is asked: the cell's size (with the text area's, for terminals that
// answer only that), or that and whether sixels can be shown.
enum class TerminalQuestion { cellSize, cellSizeAndSixels };

struct AskingOutcome {
  // The answers merged into what was known before.
  TerminalAnswers answers;
  // Keys the player typed while the answers were awaited, and answers that
  // came too late to be read as such, for the key decoder (which drops
  // reports).
  std::string typed;
  // Whether the terminal changed size meanwhile, or the connection ended.
  enum class Resize { none, happened };
  Resize resize = Resize::none;
  enum class Connection { open, closed };
  Connection connection = Connection::open;
};

// Sends the requests and waits at most half a second for the answer that
// comes last (a terminal answers in order): the attributes, or the cell's
// size when the attributes are not asked.
AskingOutcome askTerminal(Terminal& terminal, Clock& clock, TerminalQuestion question, TerminalAnswers known);

}  // namespace kb
