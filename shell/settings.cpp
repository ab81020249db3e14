// Reading the settings: the one place that looks at KNUCKLEBOONDOCK_*.
#include "shell/settings.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/item_parser.h"
#include "console/line_editor.h"

namespace kb {

namespace {

constexpr const char* magicPhraseName = "KNUCKLEBOONDOCK_MAGIC_PHRASE";

SettingError badMagicPhrase(std::string_view why) {
  // The value itself stays out of the message: it is the game's secret.
  return SettingError{std::string(magicPhraseName) + " " + std::string(why)};
}

// The phrase as the escape from death compares it. A phrase the prompt could
// never hand back would make the escape impossible, so it stops the program
// here rather than in front of a dying player.
std::string magicPhraseFromEnvironment() {
  const char* setting = std::getenv(magicPhraseName);
  if (setting == nullptr) return std::string(defaultMagicPhrase);
  std::string phrase;
  try {
    phrase = toCp437(setting);
  } catch (const std::invalid_argument&) {
    throw badMagicPhrase("must be UTF-8 text whose every character is one of code page 437");
  }
  if (phrase.empty()) throw badMagicPhrase("is empty; unset it for the default phrase");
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
  return phrase;
}

std::optional<GraphicsForm> graphicsFromEnvironment() {
  const char* setting = std::getenv("KNUCKLEBOONDOCK_GRAPHICS");
  // Empty counts as unset, as it does for the charset.
  if (setting == nullptr || *setting == '\0') return std::nullopt;
  const std::string_view value = setting;
  if (value == "sixel") return GraphicsForm::sixel;
  if (value == "text") return GraphicsForm::text;
  throw SettingError{"KNUCKLEBOONDOCK_GRAPHICS is \"" + std::string(value) +
                     "\"; it must be sixel or text, or unset to ask the terminal"};
}

}  // namespace

Settings settingsFromEnvironment() {
  Settings settings;
  settings.charset = charsetFromEnvironment();
  settings.graphics = graphicsFromEnvironment();
  settings.magicPhrase = magicPhraseFromEnvironment();
  return settings;
}

}  // namespace kb
