// A scripted terminal that also records how long each read was allowed to
// wait, so a test can tell a timed wait from a blocking one.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "tests/harness/fake_terminal.h"

namespace kb::testing {

class RecordingTerminal final : public Terminal {
 public:
  explicit RecordingTerminal(Charset charset = Charset::utf8, std::optional<TerminalSize> size = TerminalSize{80, 25})
      : script(charset, size) {}

  TerminalInput read(std::optional<std::chrono::milliseconds> timeout) override {
    waits.push_back(timeout);
    return script.read(timeout);
  }
  void write(std::string_view bytes) override { script.write(bytes); }
  std::optional<TerminalSize> size() const override { return script.size(); }
  Charset charset() const override { return script.charset(); }
  TerminalCapabilities capabilities() const override { return script.capabilities(); }

  // The bytes typed and written, as FakeTerminal keeps them.
  FakeTerminal script;
  // Each read's limit, in order; empty for a read that waits for ever.
  std::vector<std::optional<std::chrono::milliseconds>> waits;
};

}  // namespace kb::testing
