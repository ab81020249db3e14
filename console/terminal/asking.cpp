// The asking loop.
#include "console/terminal/asking.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace kb {

AskingOutcome askTerminal(Terminal& terminal, Clock& clock, TerminalQuestion question, TerminalAnswers known) {
  // Long enough for an answer over a slow connection; a terminal that does
  // not answer costs no more than this.
  constexpr std::chrono::milliseconds patience{500};
  const bool sixelsAsked = question == TerminalQuestion::cellSizeAndSixels;
  // The cell's size first: once the attributes have come, any answer to the
  // others has too.
  std::string requests(cellPixelsRequest);
  requests += textAreaPixelsRequest;
  if (sixelsAsked) requests += deviceAttributesRequest;
  terminal.write(requests);
  const auto deadline = clock.elapsed() + patience;
  AskingOutcome outcome;
  std::string& arrived = outcome.typed;
  std::optional<WindowReport> cell;
  std::optional<WindowReport> textArea;
  std::optional<DeviceAttributes> attributes;
  // Takes an answer out of what arrived, so it never reaches the decoder.
  const auto take = [&arrived](auto found) {
    if (found) arrived.erase(found->start, found->length);
    return found;
  };
  for (bool waiting = true; waiting;) {
    const auto left = std::max(deadline - clock.elapsed(), std::chrono::milliseconds{0});
    TerminalInput input = terminal.read(left);
    switch (input.event) {
      case TerminalInput::Event::bytes:
        arrived += input.bytes;
        if (!cell) cell = take(findWindowReport(arrived, WindowReportKind::cell));
        if (!textArea) textArea = take(findWindowReport(arrived, WindowReportKind::textArea));
        if (sixelsAsked && !attributes) attributes = take(findDeviceAttributes(arrived));
        if ((sixelsAsked ? attributes.has_value() : cell.has_value()) || left.count() == 0) waiting = false;
        break;
      case TerminalInput::Event::timedOut: waiting = false; break;
      case TerminalInput::Event::resized: outcome.resize = AskingOutcome::Resize::happened; break;
      case TerminalInput::Event::closed:
        outcome.connection = AskingOutcome::Connection::closed;
        waiting = false;
        break;
    }
  }
  outcome.answers = known;
  if (sixelsAsked) outcome.answers.sixels = attributes ? attributes->sixels : Sixels::absent;
  // The size after any resize, as the cells were counted over it.
  outcome.answers.cellPixels = cellPixelsFrom(cell, textArea, terminal.size());
  outcome.answers.cellAsked = TerminalAnswers::CellAsked::yes;
  return outcome;
}

}  // namespace kb
