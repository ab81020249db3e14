// The table of every setting, and what is made from it: the lookup that
// treats an empty value as none, the quoting of a bad value and --help.
#include "settings/setting_table.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "settings/settings.h"

namespace kb {
namespace {

constexpr std::array<std::string_view, 2> charsets{"utf8", "cp437"};
constexpr std::array<std::string_view, 2> graphicsForms{"sixel", "text"};

constexpr SettingDescription table[] = {
    {
        .name = "KNUCKLEBOONDOCK_CHARSET",
        .owner = SettingOwner::game,
        .kind = SettingKind::choice,
        .choices = charsets,
        .defaultText = "utf8 when the locale's character set is UTF-8, else cp437",
        .help = "      utf8: code page 437 glyphs sent as UTF-8, typing read as UTF-8.\n"
                "      cp437: raw code page 437 bytes both ways, for a BBS that translates\n"
                "      for its callers or a terminal that speaks code page 437.\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_MAGIC_PHRASE",
        .owner = SettingOwner::game,
        .kind = SettingKind::phrase,
        .form = "TEXT",
        .defaultText = "the game's own phrase (see the manual)",
        .help = "      The phrase that escapes death, in UTF-8, compared exactly: 1 to 255\n"
                "      characters of code page 437, no control character, no comma, no\n"
                "      blank at either end, no double quote in front. Never shown.\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_GRAPHICS",
        .owner = SettingOwner::game,
        .kind = SettingKind::choice,
        .choices = graphicsForms,
        .defaultText = "ask the terminal, and use sixels where it lists them",
        .help = "      How the graphics demo is shown: sixel graphics, or a picture drawn\n"
                "      in characters (braille in utf8, block characters in cp437).\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_IDLE_MINUTES",
        .owner = SettingOwner::game,
        .kind = SettingKind::wholeNumber,
        .range = SettingRange{shortestIdleLimit.count(), longestIdleLimit.count()},
        .defaultValue = "0",
        .defaultText = "no limit (unset, empty or 0)",
        .help = "      Ends the game when no key comes for that many minutes, with a\n"
                "      warning one minute before; the end is that of a dropped caller.\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_SETTINGS_FILE",
        .owner = SettingOwner::both,
        .kind = SettingKind::files,
        .form = "FILE:FILE...",
        .defaultText = "none",
        .help = "      Files of settings, one NAME=value a line with the quotes, escapes,\n"
                "      comments and continued lines of a systemd EnvironmentFile; only\n"
                "      KNUCKLEBOONDOCK_* names are taken from them, nothing is expanded.\n"
                "      A setting in the environment wins over the files, an earlier file\n"
                "      over a later one; a file that does not exist is passed over.\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_WEB_ADDRESS",
        .owner = SettingOwner::webFront,
        .kind = SettingKind::address,
        .form = "ADDRESS",
        .defaultValue = "127.0.0.1",
        .help = "      The IPv4 or IPv6 address it listens on; 0.0.0.0 or :: for every\n"
                "      address.\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_WEB_PORT",
        .owner = SettingOwner::webFront,
        .kind = SettingKind::wholeNumber,
        .range = SettingRange{0, 65535},
        .defaultValue = "8080",
        .help = "      Its TCP port; 0 takes any free port (the printed address says which).\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_WEB_GAMES",
        .owner = SettingOwner::webFront,
        .kind = SettingKind::wholeNumber,
        .range = SettingRange{1, 1000},
        .defaultValue = "8",
        .help = "      Games at once.\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_WEB_QUEUE",
        .owner = SettingOwner::webFront,
        .kind = SettingKind::wholeNumber,
        .range = SettingRange{0, 1000},
        .defaultValue = "100",
        .help = "      Pages that may wait for a game at once; one past it is asked to come\n"
                "      back later.\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS",
        .owner = SettingOwner::webFront,
        .kind = SettingKind::wholeNumber,
        .range = SettingRange{1, 1000},
        .defaultValue = "3",
        .help = "      Games, and pages waiting for one, at once from one caller's address\n"
                "      (an IPv6 caller's /64 network).\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_WEB_WAITING_PER_ADDRESS",
        .owner = SettingOwner::webFront,
        .kind = SettingKind::wholeNumber,
        .range = SettingRange{1, 1000},
        .defaultValue = "1",
        .help = "      Pages waiting for a game at once from one caller's address, so that\n"
                "      a few addresses cannot fill the queue.\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_WEB_HOSTS",
        .owner = SettingOwner::webFront,
        .kind = SettingKind::hostList,
        .form = "NAME,NAME...",
        .defaultText = "none",
        .help = "      Host names it answers to besides IP addresses and localhost, with\n"
                "      any port: the public name behind a reverse proxy. A request for any\n"
                "      other name gets 403.\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_WEB_PROXIES",
        .owner = SettingOwner::webFront,
        .kind = SettingKind::addressList,
        .form = "ADDRESS,ADDRESS...",
        .defaultText = "none",
        .help = "      Reverse proxies whose X-Forwarded-For header is believed for the\n"
                "      caller's address.\n",
    },
    {
        .name = "KNUCKLEBOONDOCK_WEB_DIRECTORY",
        .owner = SettingOwner::webFront,
        .kind = SettingKind::directory,
        .form = "DIRECTORY",
        .defaultText = "the working directory",
        .help = "      The existing, writable directory every game runs in and appends its\n"
                "      NAME.DAT to.\n",
    },
};

// What --help shows after "NAME=".
std::string formOf(const SettingDescription& setting) {
  if (setting.range) return std::to_string(setting.range->lowest) + ".." + std::to_string(setting.range->highest);
  if (!setting.choices.empty()) {
    std::string form;
    for (const std::string_view choice : setting.choices) {
      if (!form.empty()) form += '|';
      form += choice;
    }
    return form;
  }
  return std::string(setting.form);
}

// The number of bytes of `text` that make up at most `characters` UTF-8
// characters, so that a cut never splits one.
std::size_t prefixOfCharacters(std::string_view text, std::size_t characters) {
  std::size_t end = 0;
  for (std::size_t count = 0; end < text.size() && count < characters; ++count) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return end;
}

}  // namespace

std::span<const SettingDescription> settingTable() { return table; }

const SettingDescription& settingNamed(std::string_view name) {
  const auto found = std::find_if(std::begin(table), std::end(table),
                                  [name](const SettingDescription& setting) { return setting.name == name; });
  if (found == std::end(table)) throw std::out_of_range("no setting is named " + std::string(name));
  return *found;
}

bool isSettingOf(SettingOwner owner, std::string_view name) {
  return std::any_of(std::begin(table), std::end(table), [&](const SettingDescription& setting) {
    return setting.name == name && (setting.owner == owner || setting.owner == SettingOwner::both);
  });
}

std::optional<std::string_view> settingValue(const SettingLookup& lookup, std::string_view name) {
  const char* value = lookup(std::string(name).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string_view(value);
}

std::string quotedValue(std::string_view value) {
  // A few dozen characters tell the SysOp which value it was.
  constexpr std::size_t shown = 40;
  const std::size_t cut = prefixOfCharacters(value, shown);
  std::string quoted = "\"";
  quoted += value.substr(0, cut);
  quoted += '"';
  if (cut < value.size()) quoted += " and " + std::to_string(value.size() - cut) + " bytes more";
  return quoted;
}

std::string settingsHelp(SettingOwner owner) {
  std::string help;
  for (const SettingDescription& setting : table) {
    if (setting.owner != owner && setting.owner != SettingOwner::both) continue;
    help += "  " + std::string(setting.name) + "=" + formOf(setting) + "\n";
    help += setting.help;
    const std::string_view defaultText = setting.defaultText.empty() ? setting.defaultValue : setting.defaultText;
    help += "      Default: " + std::string(defaultText) + ".\n\n";
  }
  return help;
}

}  // namespace kb
