// Reading the settings: the one place that looks at KNUCKLEBOONDOCK_*, and
// the help text that describes them.
#include "settings/settings.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/input/item_parser.h"
#include "console/input/key_decoder.h"
#include "console/input/line_editor.h"
#include "settings/settings_file.h"

namespace kb {

namespace {

bool isUtf8Name(std::string_view name) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto equalFolded = [&](std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
  };
  return equalFolded(name, "utf-8") || equalFolded(name, "utf8");
}

// The codeset part of a locale name such as "en_GB.UTF-8@euro".
std::string_view codesetOfName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  name.remove_prefix(dot + 1);
  return name.substr(0, name.find('@'));
}

// The locale the settings name for character types, as setlocale finds it:
// the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
const char* ctypeLocaleName(const SettingLookup& lookup) {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = lookup(variable);
    if (name != nullptr && *name != '\0') return name;
  }
  return nullptr;
}

Charset charsetOfLocale(const SettingLookup& lookup) {
  // A codeset in the locale's name is the locale's codeset, installed or
  // not, and C and POSIX are ASCII: only a name without one (en_US, an
  // alias) needs the locale itself loaded, which costs start-up time.
  const char* name = ctypeLocaleName(lookup);
  if (name != nullptr) {
    const std::string_view value = name;
    if (value == "C" || value == "POSIX") return Charset::cp437;
    if (!codesetOfName(value).empty()) return isUtf8Name(codesetOfName(value)) ? Charset::utf8 : Charset::cp437;
  }
  if (const locale_t locale = newlocale(LC_CTYPE_MASK, name != nullptr ? name : "C", nullptr)) {
    const bool utf8 = isUtf8Name(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return utf8 ? Charset::utf8 : Charset::cp437;
  }
  // The locale is named but not installed here, as on many a minimal server
  // reached over ssh: the terminal still speaks what the name says.
  return name != nullptr && isUtf8Name(codesetOfName(name)) ? Charset::utf8 : Charset::cp437;
}

// The value of a choice: the choice itself, or nothing for a value that is
// not one of them.
std::optional<std::size_t> choiceOf(const SettingDescription& setting, std::string_view value) {
  for (std::size_t index = 0; index < setting.choices.size(); ++index)
    if (setting.choices[index] == value) return index;
  return std::nullopt;
}

// "it must be utf8 or cp437": a choice's values as a message lists them.
std::string choicesInWords(const SettingDescription& setting) {
  std::string words;
  for (std::size_t index = 0; index < setting.choices.size(); ++index) {
    if (index > 0) words += index + 1 == setting.choices.size() ? " or " : ", ";
    words += setting.choices[index];
  }
  return words;
}

SettingError badChoice(const SettingDescription& setting, std::string_view value, std::string_view otherwise) {
  return SettingError{std::string(setting.name) + " is " + quotedValue(value) + "; it must be " +
                      choicesInWords(setting) + ", " + std::string(otherwise)};
}

// KNUCKLEBOONDOCK_CHARSET when set; otherwise utf8 when the character set of
// the locale the environment names is UTF-8, else cp437.
Charset charsetFrom(const SettingLookup& lookup) {
  const SettingDescription& setting = settingNamed("KNUCKLEBOONDOCK_CHARSET");
  const std::optional<std::string_view> value = settingValue(lookup, setting.name);
  if (!value) return charsetOfLocale(lookup);
  constexpr Charset charsets[] = {Charset::utf8, Charset::cp437};
  if (const auto choice = choiceOf(setting, *value)) return charsets[*choice];
  throw badChoice(setting, *value, "or unset to follow the locale");
}

constexpr const char* magicPhraseName = "KNUCKLEBOONDOCK_MAGIC_PHRASE";

SettingError badMagicPhrase(std::string_view why) {
  // The value itself stays out of the message: it is the game's secret.
  return SettingError{std::string(magicPhraseName) + " " + std::string(why)};
}

// The phrase as the escape from death compares it. A phrase the prompt could
// never hand back would make the escape impossible, so it stops the program
// here rather than in front of a dying player.
std::string magicPhraseFrom(const SettingLookup& lookup) {
  // A SysOp who blanks the phrase gets the game's own rather than no game.
  const std::optional<std::string_view> setting = settingValue(lookup, magicPhraseName);
  if (!setting) return std::string(defaultMagicPhrase);
  std::string phrase;
  try {
    phrase = toCp437(*setting);
  } catch (const std::invalid_argument&) {
    throw badMagicPhrase("must be UTF-8 text whose every character is one of code page 437");
  }
  const auto isControlCode = [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
  };
  if (std::any_of(phrase.begin(), phrase.end(), isControlCode))
    throw badMagicPhrase("holds a control character, which no typed line can hold");
  if (phrase.size() > LineEditor::maxLength)
    throw badMagicPhrase("is longer than the " + std::to_string(LineEditor::maxLength) +
                         " characters a typed line can hold");
  // Typed as it is, the phrase must come back from the prompt unchanged: no
  // comma, no blank at either end, no double quote in front.
  if (parseTextItem(phrase) != phrase)
    throw badMagicPhrase(
        "has a comma, a blank at either end or a double quote in front, which the prompt never takes as typed");
  // Keys are read in either encoding, so a run of characters whose code page
  // 437 bytes spell a UTF-8 character (such as ╬⌐, the UTF-8 of Ω) reaches
  // the prompt as that character from a code page 437 caller.
  if (!readsBackAsTyped(phrase))
    throw badMagicPhrase(
        "has characters in a row whose code page 437 bytes are the UTF-8 of another character (such as ╬⌐, which "
        "is Ω), which a code page 437 caller could not type");
  return phrase;
}

std::optional<GraphicsForm> graphicsFrom(const SettingLookup& lookup) {
  const SettingDescription& setting = settingNamed("KNUCKLEBOONDOCK_GRAPHICS");
  const std::optional<std::string_view> value = settingValue(lookup, setting.name);
  if (!value) return std::nullopt;
  constexpr GraphicsForm forms[] = {GraphicsForm::sixel, GraphicsForm::text};
  if (const auto choice = choiceOf(setting, *value)) return forms[*choice];
  throw badChoice(setting, *value, "or unset to ask the terminal");
}

}  // namespace

std::optional<long> wholeNumberFrom(std::string_view value, SettingRange range) {
  long number = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // Decimal digits and nothing else: from_chars would take a minus sign.
  const bool whole =
      !value.empty() && error == std::errc{} && end == value.data() + value.size() && value.front() != '-';
  if (!whole || number < range.lowest || number > range.highest) return std::nullopt;
  return number;
}

std::optional<std::chrono::minutes> idleLimitFromText(const char* text) {
  const SettingDescription& setting = settingNamed("KNUCKLEBOONDOCK_IDLE_MINUTES");
  const std::optional<std::string_view> value = settingValue([text](const char*) { return text; }, setting.name);
  if (!value) return std::nullopt;
  // 0, however written, is no limit, as the unset setting is.
  const std::optional<long> minutes = wholeNumberFrom(*value, {0, setting.range->highest});
  if (minutes == 0) return std::nullopt;
  if (!minutes || *minutes < setting.range->lowest) {
    throw SettingError{std::string(setting.name) + " is " + quotedValue(*value) + "; it must be whole minutes from " +
                       std::to_string(setting.range->lowest) + " to " + std::to_string(setting.range->highest) +
                       ", or 0 or unset for no limit"};
  }
  return std::chrono::minutes{*minutes};
}

Settings readSettings(const SettingLookup& lookup) {
  Settings settings;
  settings.charset = charsetFrom(lookup);
  settings.graphics = graphicsFrom(lookup);
  settings.magicPhrase = magicPhraseFrom(lookup);
  settings.idleLimit = idleLimitFromText(lookup("KNUCKLEBOONDOCK_IDLE_MINUTES"));
  return settings;
}

Settings settingsFromEnvironment() {
  return readSettings(withSettingsFiles([](const char* name) { return std::getenv(name); }));
}

std::string_view helpText() {
  static const std::string help =
      "Usage: knuckleboondock [--help | --version]\n"
      "\n"
      "A single-player text game for an 80x25 colour terminal in code page 437,\n"
      "played in a terminal or run by a BBS as a door: the caller's connection on\n"
      "standard input and output (a terminal, a socket or a pipe). Every other\n"
      "argument is ignored, so a BBS may add a drop-file path to the command line.\n"
      "The game asks the player for a character name of its own.\n"
      "\n"
      "Settings (environment variables, read once at start):\n"
      "\n" +
      settingsHelp(SettingOwner::game) +
      "An empty value counts as unset. A bad value stops the program at start\n"
      "with a message naming the setting and exit status 2.\n"
      "\n"
      "Quitting from the main menu appends three lines to NAME.DAT in the working\n"
      "directory; nothing else is written.\n"
      "\n"
      "Exit status: 0 when the game ends (quitting, winning, dying, a hang-up, end\n"
      "of input, Ctrl-C, the idle limit, a file error shown on the screen) and for\n"
      "--help and --version; 2 for a bad setting; 1 for an internal error.\n"
      "\n"
      "More: man 6 knuckleboondock\n";
  return help;
}

Request requestFrom(int argc, char** argv) {
  Request request = Request::run;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help") return Request::help;
    if (argument == "--version") request = Request::version;
  }
  return request;
}

}  // namespace kb
