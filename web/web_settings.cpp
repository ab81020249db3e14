// The settings of the web front: each checked once, at start, with a message
// that names it when its value is wrong.
#include "web/web_settings.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "settings/settings.h"

namespace kb::web {
namespace {

[[noreturn]] void reject(std::string_view name, std::string_view value, const std::string& wanted) {
  throw SettingError{std::string(name) + " is " + quotedValue(value) + "; it must be " + wanted};
}

// A whole number within the setting's range, its default when unset.
int wholeNumber(const SettingLookup& lookup, std::string_view name) {
  const SettingDescription& setting = settingNamed(name);
  const std::string_view value = settingValue(lookup, name).value_or(setting.defaultValue);
  const std::optional<long> number = wholeNumberFrom(value, *setting.range);
  if (!number) {
    reject(name, value,
           "a whole number from " + std::to_string(setting.range->lowest) + " to " +
               std::to_string(setting.range->highest));
  }
  return static_cast<int>(*number);
}

// The comma-separated items of a list, without blanks around them; none may
// be empty.
std::vector<std::string> listItems(std::string_view name, std::string_view value, const std::string& wanted) {
  std::vector<std::string> items;
  std::string_view::size_type start = 0;
  while (true) {
    const auto comma = value.find(',', start);
    const std::string_view item =
        value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const auto first = item.find_first_not_of(' ');
    if (first == std::string_view::npos) reject(name, value, wanted);
    items.emplace_back(item.substr(first, item.find_last_not_of(' ') - first + 1));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

// A DNS name as a Host header carries it: labels of letters, digits and
// hyphens, not starting or ending with a hyphen, joined by dots.
bool isHostName(const std::string& name) {
  if (name.empty() || name.size() > 253) return false;
  std::string::size_type start = 0;
  while (true) {
    const auto dot = name.find('.', start);
    const std::string label = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

BridgeOptions webOptions(const SettingLookup& lookup) {
  BridgeOptions options;

  constexpr std::string_view addressName = "KNUCKLEBOONDOCK_WEB_ADDRESS";
  const std::string_view address = settingValue(lookup, addressName).value_or(settingNamed(addressName).defaultValue);
  boost::system::error_code error;
  const boost::asio::ip::address listenOn = boost::asio::ip::make_address(address, error);
  if (error) reject(addressName, address, "an IPv4 or IPv6 address such as 127.0.0.1 or ::");
  options.endpoint = {listenOn, static_cast<unsigned short>(wholeNumber(lookup, "KNUCKLEBOONDOCK_WEB_PORT"))};
  options.gameLimit = wholeNumber(lookup, "KNUCKLEBOONDOCK_WEB_GAMES");

  constexpr std::string_view hostsName = "KNUCKLEBOONDOCK_WEB_HOSTS";
  if (const std::optional<std::string_view> hosts = settingValue(lookup, hostsName)) {
    const std::string wanted = "host names separated by commas, such as games.example.org,www.example.org";
    for (std::string host : listItems(hostsName, *hosts, wanted)) {
      // Addresses are answered anyway; a name is looked up as a Host sends it.
      if (!isHostName(host) || std::all_of(host.begin(), host.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
          })) {
        reject(hostsName, *hosts, wanted);
      }
      std::transform(host.begin(), host.end(), host.begin(),
                     [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
      options.hosts.push_back(host);
    }
  }

  constexpr std::string_view proxiesName = "KNUCKLEBOONDOCK_WEB_PROXIES";
  if (const std::optional<std::string_view> proxies = settingValue(lookup, proxiesName)) {
    const std::string wanted = "IP addresses separated by commas, such as 127.0.0.1,::1";
    for (const std::string& proxy : listItems(proxiesName, *proxies, wanted)) {
      const auto proxyAddress = boost::asio::ip::make_address(proxy, error);
      if (error) reject(proxiesName, *proxies, wanted);
      options.proxies.push_back(proxyAddress);
    }
  }

  options.gamesPerAddress = wholeNumber(lookup, "KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS");
  options.queueLimit = wholeNumber(lookup, "KNUCKLEBOONDOCK_WEB_QUEUE");
  options.waitingPerAddress = wholeNumber(lookup, "KNUCKLEBOONDOCK_WEB_WAITING_PER_ADDRESS");

  constexpr std::string_view directoryName = "KNUCKLEBOONDOCK_WEB_DIRECTORY";
  const std::optional<std::string_view> directory = settingValue(lookup, directoryName);
  std::error_code failure;
  std::filesystem::path& games = options.launch.directory;
  games = std::filesystem::canonical(directory ? std::filesystem::path(*directory) : ".", failure);
  // The games append to NAME.DAT there, so it must be a directory we may write in.
  if (failure || !std::filesystem::is_directory(games, failure) || ::access(games.c_str(), W_OK | X_OK) != 0) {
    if (!directory) {
      throw SettingError{
          "KNUCKLEBOONDOCK_WEB_DIRECTORY is not set and this program may not write in the working directory; "
          "set it to a directory for the games' NAME.DAT"};
    }
    reject(directoryName, *directory, "an existing directory that this program may write in");
  }
  return options;
}

std::string_view webHelpText() {
  static const std::string help =
      "Usage: knuckleboondock-web [--help | --version]\n"
      "\n"
      "Serves Knuckleboondock in a web browser: one page, and for each browser\n"
      "that opens it a game of its own (the knuckleboondock program beside this\n"
      "one, run as a door on two pipes). Pages past the game limit wait in a\n"
      "queue and start as soon as a game is free. TERM, INT or HUP stop it: every\n"
      "browser is told, every game is hung up, and it exits with status 0.\n"
      "\n"
      "Settings (environment variables, read once at start):\n"
      "\n" +
      settingsHelp(SettingOwner::webFront) +
      "The games get the game's own settings (see knuckleboondock --help), with\n"
      "KNUCKLEBOONDOCK_CHARSET=utf8 and, when it is unset or empty,\n"
      "KNUCKLEBOONDOCK_IDLE_MINUTES=15; 0 still means no limit. An empty value\n"
      "counts as unset. A bad value, or an address and port it cannot listen on,\n"
      "stops the program at start with a message naming the setting and exit\n"
      "status 2.\n";
  return help;
}

}  // namespace kb::web
