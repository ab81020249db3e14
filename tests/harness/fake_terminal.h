// A scripted terminal for tests: the bytes a player types, queued in chunks
// with pauses between them, and everything the console writes, recorded.
// A script that runs out is not a hang-up: a read past its end throws
// ScriptRanDry, so a screen that should have ended the program but waits
// for more keys instead is caught. hangUp() scripts the end of input.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "console/terminal/clock.h"
#include "console/terminal/terminal.h"
#include "tests/harness/printers.h"

namespace kb::testing {

// Thrown by a read after the last scripted event. Deliberately not a
// std::exception, so that nothing in the game can swallow it.
struct ScriptRanDry {};

// A clock that shows whatever time the test sets. Its elapsed time moves on
// only when the test or a FakeTerminal that keeps it says so.
class FixedClock final : public Clock {
 public:
  TimeOfDay time{};
  std::chrono::milliseconds sinceStart{0};
  TimeOfDay now() override { return time; }
  std::chrono::milliseconds elapsed() override { return sinceStart; }
};

// What a terminal of the given erase is known to be, and nothing more.
inline TerminalCapabilities capabilitiesWith(BackgroundErase erase) {
  TerminalCapabilities capabilities;
  capabilities.erase = erase;
  return capabilities;
}

class FakeTerminal final : public Terminal {
 public:
  explicit FakeTerminal(Charset charset = Charset::utf8, std::optional<TerminalSize> size = TerminalSize{80, 25},
                        TerminalCapabilities capabilities = {})
      : charset_(charset), capabilities_(capabilities), size_(size) {}

  // One chunk of bytes arriving at once.
  void type(std::string bytes) { script_.emplace_back(std::move(bytes)); }
  // Time passing with nothing typed: a waiting read times out here, and
  // the clock it keeps (if any) moves on by the time the read waited.
  void pause() { script_.emplace_back(Pause{}); }
  void keepTime(FixedClock& clock) { clock_ = &clock; }
  void resize(TerminalSize size) { script_.emplace_back(size); }
  // The connection ends: end of input, as a dropped caller gives.
  void hangUp() { script_.emplace_back(HangUp{}); }
  bool scriptDone() const { return script_.empty(); }

  // Called on every read; lets a test look at the program from inside a wait.
  std::function<void()> onRead;

  TerminalInput read(std::optional<std::chrono::milliseconds> timeout) override {
    if (onRead) onRead();
    if (script_.empty()) throw ScriptRanDry{};
    auto next = std::move(script_.front());
    script_.pop_front();
    if (auto* bytes = std::get_if<std::string>(&next)) return {TerminalInput::Event::bytes, std::move(*bytes)};
    if (auto* size = std::get_if<TerminalSize>(&next)) {
      size_ = *size;
      return {TerminalInput::Event::resized, {}};
    }
    if (std::holds_alternative<HangUp>(next)) return {TerminalInput::Event::closed, {}};
    if (clock_ && timeout) clock_->sinceStart += *timeout;
    return {TerminalInput::Event::timedOut, {}};
  }
  void write(std::string_view bytes) override { written_.append(bytes); }
  std::optional<TerminalSize> size() const override { return size_; }
  Charset charset() const override { return charset_; }
  TerminalCapabilities capabilities() const override { return capabilities_; }
  // A terminal whose erase does not paint the current background.
  void eraseInDefaultColour() { capabilities_.erase = BackgroundErase::terminalDefault; }

  const std::string& written() const { return written_; }
  void clearWritten() { written_.clear(); }

 private:
  struct Pause {};
  struct HangUp {};
  Charset charset_;
  TerminalCapabilities capabilities_;
  std::optional<TerminalSize> size_;
  FixedClock* clock_ = nullptr;
  std::deque<std::variant<std::string, Pause, HangUp, TerminalSize>> script_;
  std::string written_;
};

}  // namespace kb::testing
