// The key decoder: a table of terminal bytes and the keys they give, and the
// cases that hang on waits.
#include "console/input/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kb {
namespace {

using namespace std::string_literals;

Key character(int code) { return Key::character(static_cast<std::uint8_t>(code)); }

const Key up = Key::extended(ScanCode::up);
const Key down = Key::extended(ScanCode::down);
const Key left = Key::extended(ScanCode::left);
const Key right = Key::extended(ScanCode::right);
const Key home = Key::extended(ScanCode::home);
const Key end = Key::extended(ScanCode::end);
const Key insert = Key::extended(ScanCode::insert);
const Key del = Key::extended(ScanCode::del);
const Key pageUp = Key::extended(ScanCode::pageUp);
const Key pageDown = Key::extended(ScanCode::pageDown);
const Key shiftTab = Key::extended(ScanCode::shiftTab);
const Key keypadFive = Key::extended(ScanCode::keypadFive);
const Key unknown = Key::extended(ScanCode::unknown);
Key f(int number) {
  if (number >= 11) return Key::extended(number == 11 ? ScanCode::f11 : ScanCode::f12);
  return Key::extended(static_cast<ScanCode>(static_cast<int>(ScanCode::f1) + number - 1));
}

// Printable ASCII as itself, other codes as #n, extended keys as <n>.
std::string describe(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& key : keys) {
    if (!out.empty()) out += ' ';
    if (key.isExtended()) {
      out += '<' + std::to_string(key.code()) + '>';
    } else if (key.code() > ' ' && key.code() < 127) {
      out += static_cast<char>(key.code());
    } else {
      out += '#' + std::to_string(key.code());
    }
  }
  return out;
}

std::vector<Key> drain(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<Key> expected;
};

const std::vector<Case> cases = {
    {"printable text", "Hi!", {character('H'), character('i'), character('!')}},
    {"each line end is one Enter",
     "a\rb\nc\r\nd\r\0e"s,
     {character('a'), keys::enter, character('b'), keys::enter, character('c'), keys::enter, character('d'),
      keys::enter, character('e')}},
    {"a CR swallows one LF only", "\r\r\n\n\r", {keys::enter, keys::enter, keys::enter, keys::enter}},
    {"lone NUL is dropped", "a\0b"s, {character('a'), character('b')}},
    {"backspace and delete", "\b\177", {keys::backspace, keys::backspace}},
    {"other control bytes pass", "\t\003\032", {character(9), character(3), character(26)}},
    {"lone Esc", "\033", {keys::escape}},
    {"Esc Esc", "\033\033", {keys::escape, keys::escape}},
    {"Esc before a key", "\033x\033\r", {keys::escape, character('x'), keys::escape, keys::enter}},

    {"cursor keys", "\033[A\033[B\033[C\033[D\033OA\033OB\033OC\033OD", {up, down, right, left, up, down, right, left}},
    {"home and end",
     "\033[H\033[F\033OH\033OF\033[1~\033[7~\033[4~\033[8~",
     {home, end, home, end, home, home, end, end}},
    {"editing keys", "\033[2~\033[3~\033[5~\033[6~", {insert, del, pageUp, pageDown}},
    {"F1-F4",
     "\033OP\033OQ\033OR\033OS\033[11~\033[12~\033[13~\033[14~",
     {f(1), f(2), f(3), f(4), f(1), f(2), f(3), f(4)}},
    {"ESC [ [ A-E are F1-F5", "\033[[A\033[[B\033[[C\033[[D\033[[E", {f(1), f(2), f(3), f(4), f(5)}},
    {"F5-F12",
     "\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~\033[23~\033[24~",
     {f(5), f(6), f(7), f(8), f(9), f(10), f(11), f(12)}},
    {"modifiers are ignored", "\033[1;5A\033[3;2~\033[1;2P\033[15;5~\033[1;3H", {up, del, f(1), f(5), home}},
    {"Shift+Tab", "\033[Z\033[1;2Z", {shiftTab, shiftTab}},
    {"keypad 5", "\033[E\033OE\033[G\033[1;5E", {keypadFive, keypadFive, keypadFive, keypadFive}},
    {"F13 and up have no PC key",
     "\033[25~\033[26~\033[28~\033[29~\033[31~\033[34~\033[25;2~",
     {unknown, unknown, unknown, unknown, unknown, unknown, unknown}},
    {"other complete key sequences are one unknown key each",
     "a\033[99~b\033Ox\033O5~\033[[F\033[97;5u\033[27;5;9~c",
     {character('a'), unknown, character('b'), unknown, unknown, unknown, unknown, unknown, character('c')}},
    {"reports and settings are dropped whole",
     "a\033[?1;2cb\033[<0;10;5M\033[>1A\033[2 qc\033[1$yz",
     {character('a'), character('b'), character('c'), character('z')}},
    {"window reports (cell and text area in pixels) are no keys",
     "a\033[6;13;6tb\033[4;325;480tc",
     {character('a'), character('b'), character('c')}},
    {"an endless parameter", "\033[99999999999999999999999999~x", {unknown, character('x')}},
    {"a broken sequence gives up its breaking byte",
     "\033[\003\033[1;\r\033[\033[A\033[5\177\033[[\b",
     {character(3), keys::enter, up, keys::backspace, keys::backspace}},
    {"a sequence cut short", "\033[1;5", {}},
    {"an SS3 cut short", "\033O", {}},

    {"Alt code of three digits", "\0332\0333\0334", {character(234)}},
    {"Alt code modulo 256", "\0339\0339\0339", {character(231)}},
    {"Alt codes of 0 give nothing", "\0332\0335\0336\0330\0330\0330", {}},
    // Control codes and 127, however they are reached, are no typed text:
    // 3 would end the game, 8, 13 and 27 would edit, enter or erase a line.
    {"Alt codes of control characters give nothing",
     "\0330\0330\0333\0332\0335\0339\0332\0338\0333\0331\0332\0337\0333\0338\0333"
     "\0330\0330\0338\0330\0331\0333\0330\0332\0337\0332\0336\0334\0330\0339",
     {}},
    {"Alt codes of 31 and 32 and of 126 and 128 around them",
     "\0330\0333\0331\0330\0333\0332\0331\0332\0336\0331\0332\0338\0332\0338\0338",
     {character(32), character(126), character(128), character(32)}},
    {"a fourth digit starts a new code", "\0332\0333\0334\0336\0335", {character(234), character('A')}},
    {"Alt code ended by a key", "\0336\0335x", {character('A'), character('x')}},
    {"Alt code ended by a sequence", "\0336\0335\033[A", {character('A'), up}},
    {"Alt code ended by Esc", "\0336\0335\033", {character('A'), keys::escape}},
    {"Alt code ended by Alt+letter", "\0336\0335\033x", {character('A'), keys::escape, character('x')}},

    // Either encoding, in either charset: a whole UTF-8 character that code
    // page 437 has is that character; any other bytes are the code page 437
    // characters they are.
    {"UTF-8 Omega and the ohm sign", "\xce\xa9\xe2\x84\xa6", {character(234), character(234)}},
    {"UTF-8 two and three bytes", "é─", {character(130), character(196)}},
    {"UTF-8 Ω Σ ƒ and the same as CP437 bytes",
     "ΩΣƒ\xea\xe4\x9f",
     {character(234), character(228), character(159), character(234), character(228), character(159)}},
    {"a lone CP437 byte that starts a UTF-8 character", "\xea", {character(234)}},
    {"CP437 bytes that make a UTF-8 character are read as it",
     "\xce\xa9\x80\xff",
     {character(234), character(128), character(255)}},
    {"UTF-8 characters without a CP437 code are their CP437 bytes",
     "a€b😀c",
     {character('a'), character(0xE2), character(0x82), character(0xAC), character('b'), character(0xF0),
      character(0x9F), character(0x98), character(0x80), character('c')}},
    {"glyphs of control codes", "a␀♥♪←⌂b", {character('a'), character('b')}},
    {"malformed UTF-8 is read as CP437 and keeps what follows",
     "\xff"
     "a\x80"
     "b\xce"
     "c\xc0\xaf"
     "d\xe0\x81\x9b\xf0\x80\x81\x9b"
     "e\xe2\x94\xe2\x94\x80\xf4\x90\x80\x80"
     "f",
     {character(0xFF), character('a'),  character(0x80), character('b'),  character(0xCE),
      character('c'),  character(0xC0), character(0xAF), character('d'),  character(0xE0),
      character(0x81), character(0x9B), character(0xF0), character(0x80), character(0x81),
      character(0x9B), character('e'),  character(0xE2), character(0x94), character(196),
      character(0xF4), character(0x90), character(0x80), character(0x80), character('f')}},
    {"a surrogate's bytes are CP437", "\xed\xa0\x80", {character(0xED), character(0xA0), character(0x80)}},
    {"a line end breaks a character", "\xe2\x94\r", {character(0xE2), character(0x94), keys::enter}},
    {"UTF-8 breaks a sequence", "\033[é", {character(130)}},
    {"UTF-8 after Esc", "\033é", {keys::escape, character(130)}},
    {"a high byte breaks a sequence", "\033[\xea", {character(234)}},
    {"a high byte after Esc", "\033\xea", {keys::escape, character(234)}},
    {"Esc breaks a character", "\xea\033[A", {character(234), up}},
    {"an Alt code ended by a high byte", "\0336\0335\xea", {character('A'), character(234)}},

    // The magic phrase as either kind of caller types it: the game's own and
    // one of a SysOp's.
    {"the default phrase in UTF-8",
     "Gδ¥ñ∩Ü Tª¢Ñ∞ë\r",
     {character('G'), character(235), character(157), character(164), character(239), character(154), character(' '),
      character('T'), character(166), character(155), character(165), character(236), character(137), keys::enter}},
    {"the default phrase in CP437",
     "G\xeb\x9d\xa4\xef\x9a T\xa6\x9b\xa5\xec\x89\r",
     {character('G'), character(235), character(157), character(164), character(239), character(154), character(' '),
      character('T'), character(166), character(155), character(165), character(236), character(137), keys::enter}},
    {"a custom phrase in UTF-8",
     "Ωpen sΣsame ƒ\r",
     {character(234), character('p'), character('e'), character('n'), character(' '), character('s'), character(228),
      character('s'), character('a'), character('m'), character('e'), character(' '), character(159), keys::enter}},
    {"a custom phrase in CP437",
     "\xeapen s\xe4same \x9f\r",
     {character(234), character('p'), character('e'), character('n'), character(' '), character('s'), character(228),
      character('s'), character('a'), character('m'), character('e'), character(' '), character(159), keys::enter}},
};

enum class Feeding { whole, byteByByte };

std::vector<Key> decodeAll(Charset charset, const std::string& input, Feeding feeding) {
  KeyDecoder decoder(charset);
  if (feeding == Feeding::whole) {
    decoder.feed(input);
  } else {
    for (char byte : input) decoder.feed(std::string(1, byte));
  }
  for (int wait = 0; wait < 3 && decoder.pendingWait(); ++wait) decoder.timeOut();
  EXPECT_EQ(decoder.pendingWait(), std::nullopt);
  return drain(decoder);
}

TEST(KeyDecoder, DecodesTheTable) {
  for (const Case& test : cases) {
    for (Charset charset : {Charset::utf8, Charset::cp437}) {
      const char* charsetName = charset == Charset::utf8 ? "utf8" : "cp437";
      // Reads of one byte each must give what one read gives.
      for (Feeding feeding : {Feeding::whole, Feeding::byteByByte}) {
        EXPECT_EQ(describe(decodeAll(charset, test.input, feeding)), describe(test.expected))
            << test.name << " (" << charsetName << (feeding == Feeding::whole ? ", one read)" : ", byte by byte)");
      }
    }
  }
}

TEST(KeyDecoderTiming, LoneEscWaitsThenSettles) {
  KeyDecoder decoder(Charset::utf8);
  EXPECT_EQ(decoder.pendingWait(), std::nullopt);
  decoder.feed("\033");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::escapeWait);
  decoder.timeOut();
  EXPECT_EQ(decoder.pendingWait(), std::nullopt);
  EXPECT_EQ(describe(drain(decoder)), describe({keys::escape}));
}

TEST(KeyDecoderTiming, SequenceSplitAfterEscStillDecodes) {
  KeyDecoder decoder(Charset::utf8);
  decoder.feed("\033");
  decoder.feed("[A");
  decoder.feed("\033O");
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::escapeWait);
  decoder.feed("C");
  decoder.feed("\033[1;");
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::escapeWait);
  decoder.feed("5D");
  EXPECT_EQ(decoder.pendingWait(), std::nullopt);
  EXPECT_EQ(describe(drain(decoder)), describe({up, right, left}));
}

TEST(KeyDecoderTiming, SplitUtf8CharacterWaitsTheEscWaitForItsRest) {
  for (Charset charset : {Charset::utf8, Charset::cp437}) {
    KeyDecoder decoder(charset);
    decoder.feed("a\xe2\x84");
    EXPECT_EQ(describe(drain(decoder)), describe({character('a')}));
    EXPECT_EQ(decoder.pendingWait(), KeyDecoder::escapeWait);
    decoder.feed("\xa6");
    EXPECT_EQ(describe(drain(decoder)), describe({character(234)}));
    EXPECT_EQ(decoder.pendingWait(), std::nullopt);
    // Past the wait, what came was typed in code page 437.
    decoder.feed("\xe2\x84");
    decoder.timeOut();
    EXPECT_EQ(describe(drain(decoder)), describe({character(0xE2), character(0x84)}));
    EXPECT_EQ(decoder.pendingWait(), std::nullopt);
  }
}

TEST(ReadsBackAsTyped, PhrasesWhoseCp437BytesMakeAUtf8CharacterDoNot) {
  struct Phrase {
    const char* name;
    std::string codes;  // code page 437
    bool readsBack;
  };
  const Phrase phrases[] = {
      {"ASCII", "open sesame", true},
      {"the default", "G\xeb\x9d\xa4\xef\x9a T\xa6\x9b\xa5\xec\x89", true},
      {"a lone lead at the end", "abc\xea", true},
      {"a UTF-8 character code page 437 lacks", "\xe2\x82\xac", true},
      {"Ω in UTF-8 (╬⌐)", "x\xce\xa9y", false},
      {"─ in UTF-8 (ΓöÇ)", "\xe2\x94\x80", false},
      {"♥ in UTF-8 (ΓÖÑ), which is dropped", "\xe2\x99\xa5", false},
  };
  for (const Phrase& phrase : phrases) EXPECT_EQ(readsBackAsTyped(phrase.codes), phrase.readsBack) << phrase.name;
}

TEST(KeyDecoderTiming, LineEndSplitBetweenReadsIsOneEnter) {
  for (const std::string& second : {"\n"s, "\0"s}) {
    KeyDecoder decoder(Charset::cp437);
    decoder.feed("\r");
    EXPECT_EQ(decoder.pendingWait(), std::nullopt);
    EXPECT_EQ(describe(drain(decoder)), describe({keys::enter}));
    decoder.feed(second + "x");
    EXPECT_EQ(describe(drain(decoder)), describe({character('x')})) << static_cast<int>(second[0]);
  }
}

TEST(KeyDecoderTiming, TwoDigitAltCodeSettlesByTimeOutOrTheNextKey) {
  KeyDecoder decoder(Charset::utf8);
  decoder.feed("\0334\0332");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::altCodeWait);
  decoder.timeOut();
  EXPECT_EQ(decoder.pendingWait(), std::nullopt);
  EXPECT_EQ(describe(drain(decoder)), describe({character('*')}));

  decoder.feed("\0334\0332");
  decoder.feed("\033");
  // The ESC may be the next digit or a key of its own: the short wait rules.
  EXPECT_EQ(decoder.pendingWait(), KeyDecoder::escapeWait);
  decoder.feed("[B");
  EXPECT_EQ(describe(drain(decoder)), describe({character('*'), down}));

  decoder.feed("\0334");
  decoder.feed("\0332");
  decoder.feed("\033");
  decoder.timeOut();
  EXPECT_EQ(describe(drain(decoder)), describe({character('*'), keys::escape}));
}

}  // namespace
}  // namespace kb
