// The key decoder: a byte-at-a-time state machine from terminal input (UTF-8
// and raw CP437 alike, with ECMA-48 escape sequences) to the game's keys.
#include "console/input/key_decoder.h"

#include <utility>

#include "console/screen/cp437.h"
#include "console/terminal/capabilities.h"

namespace kb {
namespace {

constexpr std::uint8_t nul = 0;
constexpr std::uint8_t controlSequenceIntroducer = '[';
constexpr std::uint8_t singleShiftThree = 'O';
// Sequence parameters are never this large for a key; saturating keeps
// an endless run of digits from overflowing.
constexpr int parameterLimit = 10000;

bool isParameterByte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool isIntermediateByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool isFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool isDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Whether a character that arrived as a character (a UTF-8 glyph, an Alt
// code) is typed text. The glyphs of the control codes (♥ for 3, ♪ for 13,
// ...) would act as Ctrl-C, Enter or Esc if they became their codes, and code
// 0 would read as the start of an extended key; the keys that send those
// codes are the way to press them.
bool isTypedText(int code) { return code >= 32 && code != codes::del; }

// The key of a sequence ending in a letter. The parameters only carry
// modifiers (CSI 1;5A, or SS3 5A from older terminals), which the game
// does not see.
ScanCode letterKey(std::uint8_t finalByte) {
  switch (finalByte) {
    case 'A': return ScanCode::up;
    case 'B': return ScanCode::down;
    case 'C': return ScanCode::right;
    case 'D': return ScanCode::left;
    case 'H': return ScanCode::home;
    case 'F': return ScanCode::end;
    case 'P': return ScanCode::f1;
    case 'Q': return ScanCode::f2;
    case 'R': return ScanCode::f3;
    case 'S': return ScanCode::f4;
    case 'Z': return ScanCode::shiftTab;
    // The keypad's 5 with Num Lock off comes as E or as G.
    case 'E':
    case 'G': return ScanCode::keypadFive;
    default: return ScanCode::unknown;
  }
}

// The key of CSI n ~ (with or without modifiers after the n). F13 and up
// (25 and up) have no scan code of their own.
ScanCode tildeKey(int number) {
  switch (number) {
    case 1:
    case 7: return ScanCode::home;
    case 2: return ScanCode::insert;
    case 3: return ScanCode::del;
    case 4:
    case 8: return ScanCode::end;
    case 5: return ScanCode::pageUp;
    case 6: return ScanCode::pageDown;
    case 11: return ScanCode::f1;
    case 12: return ScanCode::f2;
    case 13: return ScanCode::f3;
    case 14: return ScanCode::f4;
    case 15: return ScanCode::f5;
    case 17: return ScanCode::f6;
    case 18: return ScanCode::f7;
    case 19: return ScanCode::f8;
    case 20: return ScanCode::f9;
    case 21: return ScanCode::f10;
    case 23: return ScanCode::f11;
    case 24: return ScanCode::f12;
    default: return ScanCode::unknown;
  }
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (char byte : bytes) decode(static_cast<std::uint8_t>(byte));
}

void KeyDecoder::timeOut() {
  switch (state_) {
    case State::escape:
      // Nothing followed the ESC: it was the Esc key, which also ends an
      // Alt code that was waiting for a further digit.
      state_ = State::ground;
      closeAltCode();
      keys_.push_back(keys::escape);
      return;
    case State::sequence:
    case State::doubleBracketKey:
      // A sequence cut short is dropped rather than let out as characters:
      // its tail may still arrive late, and none of it was typed as text.
      state_ = State::ground;
      return;
    case State::utf8Character:
      // The rest never came: the bytes were typed in code page 437.
      state_ = State::ground;
      releaseHeldBytes();
      return;
    case State::ground: closeAltCode(); return;
  }
}

std::optional<std::chrono::milliseconds> KeyDecoder::pendingWait() const {
  switch (state_) {
    case State::escape:
    case State::sequence:
    case State::doubleBracketKey:
    case State::utf8Character: return escapeWait;
    case State::ground: break;
  }
  if (altCode_ >= 0) return altCodeWait;
  return std::nullopt;
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::decode(std::uint8_t byte) {
  switch (state_) {
    case State::ground: decodeGround(byte); return;
    case State::escape: decodeAfterEscape(byte); return;
    case State::sequence: decodeInSequence(byte); return;
    case State::doubleBracketKey: decodeDoubleBracketKey(byte); return;
    case State::utf8Character: decodeUtf8Continuation(byte); return;
  }
}

void KeyDecoder::decodeGround(std::uint8_t byte) {
  // Terminals and telnet end a line with CR, LF, CR LF or CR NUL; each is
  // one Enter, even when the pair is split between reads.
  if (std::exchange(afterCarriageReturn_, false) && (byte == codes::lineFeed || byte == nul)) return;
  if (byte == codes::escape) {
    // An open Alt code stays open: the ESC may bring its next digit.
    state_ = State::escape;
    return;
  }
  closeAltCode();
  switch (byte) {
    case codes::enter:
      afterCarriageReturn_ = true;
      keys_.push_back(keys::enter);
      return;
    case codes::lineFeed: keys_.push_back(keys::enter); return;
    case nul: return;
    case codes::backspace:
    case codes::del: keys_.push_back(keys::backspace); return;
    default: break;
  }
  if (byte >= 0xC2 && byte <= 0xF4) {
    startUtf8Character(byte);
    return;
  }
  // ASCII, and the bytes that never start a UTF-8 character: continuation
  // bytes on their own, C0, C1 and F5 to FF, which only a code page 437
  // terminal sends.
  keys_.push_back(Key::character(byte));
}

void KeyDecoder::decodeAfterEscape(std::uint8_t byte) {
  state_ = State::ground;
  if (isDigit(byte)) {
    addAltDigit(byte - '0');
    return;
  }
  closeAltCode();
  if (byte == controlSequenceIntroducer || byte == singleShiftThree) {
    state_ = State::sequence;
    introducer_ = byte;
    firstParameter_ = -1;
    inFirstParameter_ = true;
    plainSequence_ = true;
    emptySequence_ = true;
    return;
  }
  // Alt with any other key, or Esc typed just before it.
  keys_.push_back(keys::escape);
  decodeGround(byte);
}

void KeyDecoder::decodeInSequence(std::uint8_t byte) {
  if (isParameterByte(byte) || isIntermediateByte(byte)) {
    emptySequence_ = false;
    if (isDigit(byte)) {
      if (inFirstParameter_) {
        const int value = firstParameter_ < 0 ? 0 : firstParameter_;
        firstParameter_ = value >= parameterLimit ? parameterLimit : value * 10 + (byte - '0');
      }
    } else if (byte == ';' || byte == ':') {
      inFirstParameter_ = false;
    } else {
      // Private markers (<, =, >, ?) and intermediates belong to reports and
      // settings, never to a key.
      plainSequence_ = false;
    }
    return;
  }
  if (isFinalByte(byte)) {
    state_ = State::ground;
    if (introducer_ == controlSequenceIntroducer && byte == '[' && emptySequence_) {
      state_ = State::doubleBracketKey;
      return;
    }
    finishSequence(byte);
    return;
  }
  // Anything else cannot be part of a sequence: what came before is dropped
  // and the byte is read afresh.
  state_ = State::ground;
  decodeGround(byte);
}

void KeyDecoder::finishSequence(std::uint8_t finalByte) {
  // A terminal's reports and answers are not key presses. Any other complete
  // sequence is a key, known or not, so that a wait for any key ends on
  // every key.
  const SequenceShape shape = plainSequence_ ? SequenceShape::plain : SequenceShape::markedOrIntermediate;
  // The window reports are control sequences (ESC [); after ESC O the same
  // final byte is a key like any other.
  const char reportFinal = introducer_ == controlSequenceIntroducer ? static_cast<char>(finalByte) : '\0';
  if (isTerminalReport(shape, reportFinal)) return;
  ScanCode scan = ScanCode::unknown;
  if (finalByte == '~') {
    if (introducer_ == controlSequenceIntroducer) scan = tildeKey(firstParameter_);
  } else {
    scan = letterKey(finalByte);
  }
  keys_.push_back(Key::extended(scan));
}

void KeyDecoder::decodeDoubleBracketKey(std::uint8_t byte) {
  state_ = State::ground;
  if (byte >= 'A' && byte <= 'E') {
    keys_.push_back(Key::extended(static_cast<ScanCode>(static_cast<int>(ScanCode::f1) + (byte - 'A'))));
    return;
  }
  if (isFinalByte(byte)) {
    keys_.push_back(Key::extended(ScanCode::unknown));
    return;
  }
  if (isIntermediateByte(byte)) return;
  decodeGround(byte);
}

void KeyDecoder::startUtf8Character(std::uint8_t lead) {
  // The ranges of well-formed UTF-8: overlong forms, surrogates and code
  // points past U+10FFFF are refused at their first wrong byte.
  held_[0] = lead;
  heldCount_ = 1;
  continuationLow_ = 0x80;
  continuationHigh_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuationsDue_ = 1;
    codePoint_ = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuationsDue_ = 2;
    codePoint_ = lead & 0x0Fu;
    if (lead == 0xE0) continuationLow_ = 0xA0;
    if (lead == 0xED) continuationHigh_ = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuationsDue_ = 3;
    codePoint_ = lead & 0x07u;
    if (lead == 0xF0) continuationLow_ = 0x90;
    if (lead == 0xF4) continuationHigh_ = 0x8F;
  }
  state_ = State::utf8Character;
}

void KeyDecoder::decodeUtf8Continuation(std::uint8_t byte) {
  if (byte < continuationLow_ || byte > continuationHigh_) {
    // No UTF-8 character: the bytes so far were code page 437 characters,
    // and this one may well start the next key.
    state_ = State::ground;
    releaseHeldBytes();
    decodeGround(byte);
    return;
  }
  held_[heldCount_++] = byte;
  codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
  continuationLow_ = 0x80;
  continuationHigh_ = 0xBF;
  if (--continuationsDue_ > 0) return;
  state_ = State::ground;
  // A whole character that code page 437 has is that character, in either
  // charset: a BBS passes its callers' keys through as their terminals send
  // them. One it lacks (€, an emoji) cannot have been meant, so its bytes
  // are read as the code page 437 characters they are, as a caller of that
  // code page typing them is read.
  const auto code = unicodeToCp437(codePoint_);
  if (!code) {
    releaseHeldBytes();
    return;
  }
  heldCount_ = 0;
  if (isTypedText(*code)) keys_.push_back(Key::character(*code));
}

void KeyDecoder::releaseHeldBytes() {
  // Every held byte is 0x80 or above, so none is a control code.
  for (int index = 0; index < heldCount_; ++index) keys_.push_back(Key::character(held_[index]));
  heldCount_ = 0;
}

bool readsBackAsTyped(std::string_view cp437Codes) {
  KeyDecoder decoder(Charset::cp437);
  decoder.feed(cp437Codes);
  decoder.feed("\r");
  std::string typed;
  while (const auto key = decoder.next()) {
    if (*key == keys::enter) break;
    typed += key->text();
  }
  return typed == cp437Codes;
}

void KeyDecoder::addAltDigit(int digit) {
  if (altCode_ < 0) {
    altCode_ = 0;
    altDigits_ = 0;
  }
  altCode_ = altCode_ * 10 + digit;
  if (++altDigits_ == 3) closeAltCode();
}

void KeyDecoder::closeAltCode() {
  if (altCode_ < 0) return;
  // A code names a character by its number, as the glyph does on the UTF-8
  // path, and is held to the same rule whatever it was before the modulo:
  // Alt+3 and Alt+259 are ♥, not Ctrl-C, and Alt+13 is ♪, not Enter.
  const int code = altCode_ % 256;
  altCode_ = -1;
  altDigits_ = 0;
  if (isTypedText(code)) keys_.push_back(Key::character(static_cast<std::uint8_t>(code)));
}

}  // namespace kb
