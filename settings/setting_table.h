// Every KNUCKLEBOONDOCK_* setting described once: its name, how its value is
// read, its range, its default and its help. The readers of both programs,
// --help and the checks of the README, the manuals and the SysOp guide all
// work from this table.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kb {

// Which program reads a setting. The web front hands its games the game's
// settings and keeps its own.
enum class SettingOwner { game, webFront, both };

// How a value is read; the reader of each kind lives with its program.
enum class SettingKind {
  choice,       // one of `choices`
  wholeNumber,  // decimal digits only, within `range`
  phrase,       // the magic phrase's own rules
  address,      // one IP address
  addressList,  // IP addresses separated by commas
  hostList,     // host names separated by commas
  directory,    // an existing directory
  files,        // paths of settings files separated by colons
};

struct SettingRange {
  long lowest;
  long highest;
};

struct SettingDescription {
  std::string_view name;
  SettingOwner owner;
  SettingKind kind;
  // What --help shows after "NAME=": the choices, the range or a word for
  // the value ("TEXT", "ADDRESS").
  std::string_view form = {};
  // The values a choice accepts.
  std::span<const std::string_view> choices = {};
  // The range of a whole number.
  std::optional<SettingRange> range = std::nullopt;
  // The default as a value of the setting would write it; empty where the
  // default is no value (the locale, the terminal, none).
  std::string_view defaultValue = {};
  // --help's words for the default where a value alone does not say it.
  std::string_view defaultText = {};
  // --help's paragraph under "NAME=form", each line indented by six blanks.
  std::string_view help = {};
};

// Every setting, in the order --help lists them.
std::span<const SettingDescription> settingTable();

// The setting of that name; throws std::out_of_range for a name that is not one.
const SettingDescription& settingNamed(std::string_view name);

// Whether `name` is one of the settings `owner` reads.
bool isSettingOf(SettingOwner owner, std::string_view name);

// Where the settings come from: the value of a variable by its name, null
// when it is unset.
using SettingLookup = std::function<const char*(const char*)>;

// A setting's value, or nothing when it is unset or empty: an empty value
// counts as unset everywhere, so that a script can pass a setting through
// without knowing whether it has one.
std::optional<std::string_view> settingValue(const SettingLookup& lookup, std::string_view name);

// A value as a setting's message quotes it: whole when short, its first few
// dozen characters otherwise, so that a runaway value cannot make a message
// of a hundred kilobytes.
std::string quotedValue(std::string_view value);

// --help's list of the settings `owner` reads, as the programs print it.
std::string settingsHelp(SettingOwner owner);

}  // namespace kb
