// Turns the bytes a terminal sends into the game's keys. It does no I/O: the
// console feeds it bytes and tells it when a wait has passed with nothing new.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/input/key.h"
#include "console/terminal/terminal.h"

namespace kb {

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of an escape sequence. A caller on
  // telnet or ssh may get the ESC of a cursor key in one packet and the rest
  // a round trip later; waiting less would turn the rest into typed text.
  // Half a second is what readline waits at a shell prompt.
  static constexpr std::chrono::milliseconds escapeWait{500};
  // How long an Alt-digit code waits for a further digit (the release of Alt
  // is not visible through a terminal; three digits end it at once).
  static constexpr std::chrono::milliseconds altCodeWait{1000};

  // Keys are read alike whatever the charset: a terminal's UTF-8 and a code
  // page 437 terminal's bytes each as the characters they are, since a BBS
  // passes callers' keys through as their terminals send them. The charset
  // is the terminal's for output.
  explicit KeyDecoder(Charset) {}

  void feed(std::string_view bytes);
  // The wait named by pendingWait has passed with no further byte.
  void timeOut();
  // How long to wait for more bytes before calling timeOut; empty when no
  // partial key is held.
  std::optional<std::chrono::milliseconds> pendingWait() const;

  // The next decoded key, if any.
  std::optional<Key> next();

 private:
  // Where the decoder stands between two bytes.
  enum class State : std::uint8_t {
    ground,            // between keys
    escape,            // an ESC with nothing behind it yet
    sequence,          // inside a CSI or SS3 sequence
    doubleBracketKey,  // after ESC [ [, which A to E make F1 to F5
    utf8Character,     // inside what may be a multi-byte UTF-8 character
  };

  void decode(std::uint8_t byte);
  void decodeGround(std::uint8_t byte);
  void decodeAfterEscape(std::uint8_t byte);
  void decodeInSequence(std::uint8_t byte);
  void decodeDoubleBracketKey(std::uint8_t byte);
  void decodeUtf8Continuation(std::uint8_t byte);
  void startUtf8Character(std::uint8_t lead);
  void finishSequence(std::uint8_t finalByte);
  void releaseHeldBytes();
  void addAltDigit(int digit);
  void closeAltCode();

  std::deque<Key> keys_;
  State state_ = State::ground;

  // The sequence being read: its introducer ('[' or 'O'), the value of its
  // first parameter, and whether it still looks like a key (no private
  // markers or intermediates).
  std::uint8_t introducer_ = 0;
  int firstParameter_ = -1;
  bool inFirstParameter_ = true;
  bool plainSequence_ = true;
  bool emptySequence_ = true;

  // The UTF-8 character being read: its bytes so far (which are code page
  // 437 characters if it breaks or its rest does not come within the Esc
  // wait), its bits, the continuation bytes still due, and the range the
  // next one must fall in.
  std::uint8_t held_[4] = {};
  int heldCount_ = 0;
  char32_t codePoint_ = 0;
  int continuationsDue_ = 0;
  std::uint8_t continuationLow_ = 0x80;
  std::uint8_t continuationHigh_ = 0xBF;

  // The Alt-digit code being built; -1 when none is open.
  int altCode_ = -1;
  int altDigits_ = 0;
  // A CR was the last byte, so a following LF or NUL belongs to it.
  bool afterCarriageReturn_ = false;
};

// Whether `cp437Codes`, sent as code page 437 bytes at one go (pasted, or
// typed faster than the Esc wait) and ended with Enter, reads back as those
// characters. A run of them whose bytes make a UTF-8 character code page 437
// has (╬⌐ is the UTF-8 of Ω) reads as that character instead.
bool readsBackAsTyped(std::string_view cp437Codes);

}  // namespace kb
