// Turns the bytes a terminal sends into the game's keys. It does no I/O: the
// console feeds it bytes and tells it when a wait has passed with nothing new.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/key.h"
#include "console/terminal.h"

namespace kb {

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of an escape sequence.
  static constexpr std::chrono::milliseconds escapeWait{50};
  // How long an Alt-digit code waits for a further digit (the release of Alt
  // is not visible through a terminal; three digits end it at once).
  static constexpr std::chrono::milliseconds altCodeWait{1000};

  explicit KeyDecoder(Charset charset) : charset_(charset) {}

  void feed(std::string_view bytes);
  // The wait named by pendingWait has passed with no further byte.
  void timeOut();
  // How long to wait for more bytes before calling timeOut; empty when no
  // partial key is held.
  std::optional<std::chrono::milliseconds> pendingWait() const;

  // The next decoded key, if any.
  std::optional<Key> next();
  // Drops every decoded and partial key.
  void clear();

 private:
  Charset charset_;
  std::deque<Key> keys_;
  // Partial input held between calls; the implementation owns its meaning.
  std::string pending_;
  int altCode_ = -1;
  int altDigits_ = 0;
  bool afterCarriageReturn_ = false;
};

}  // namespace kb
