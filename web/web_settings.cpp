// The settings of the web front: each checked once, at start, with a message
// that names it when its value is wrong.
#include "web/web_settings.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include "settings/settings.h"

namespace kb::web {
namespace {

constexpr int highestGameLimit = 1000;
constexpr int highestQueueLimit = 10000;

std::string valueOf(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  return value ? value : "";
}

[[noreturn]] void reject(const char* name, const std::string& value, const std::string& wanted) {
  throw SettingError{std::string(name) + " is \"" + value + "\"; it must be " + wanted};
}

// A whole number from `lowest` to `highest`, in decimal digits and nothing else.
int wholeNumber(const char* name, const std::string& value, int lowest, int highest) {
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < lowest || number > highest) {
    reject(name, value, "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
  }
  return number;
}

// The comma-separated items of a list, without blanks around them; none may
// be empty.
std::vector<std::string> listItems(const char* name, const std::string& value, const std::string& wanted) {
  std::vector<std::string> items;
  std::string::size_type start = 0;
  while (true) {
    const auto comma = value.find(',', start);
    const std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const auto first = item.find_first_not_of(' ');
    if (first == std::string::npos) reject(name, value, wanted);
    items.push_back(item.substr(first, item.find_last_not_of(' ') - first + 1));
    if (comma == std::string::npos) return items;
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

WebSettings webSettings(const EnvironmentLookup& lookup) {
  WebSettings settings;

  if (const std::string address = valueOf(lookup, "KNUCKLEBOONDOCK_WEB_ADDRESS"); !address.empty()) {
    boost::system::error_code error;
    settings.address = boost::asio::ip::make_address(address, error);
    if (error) reject("KNUCKLEBOONDOCK_WEB_ADDRESS", address, "an IPv4 or IPv6 address such as 127.0.0.1 or ::");
  }

  if (const std::string port = valueOf(lookup, "KNUCKLEBOONDOCK_WEB_PORT"); !port.empty()) {
    settings.port = static_cast<unsigned short>(wholeNumber("KNUCKLEBOONDOCK_WEB_PORT", port, 0, 65535));
  }

  if (const std::string games = valueOf(lookup, "KNUCKLEBOONDOCK_WEB_GAMES"); !games.empty()) {
    settings.gameLimit = wholeNumber("KNUCKLEBOONDOCK_WEB_GAMES", games, 1, highestGameLimit);
  }

  constexpr const char* hostsName = "KNUCKLEBOONDOCK_WEB_HOSTS";
  if (const std::string hosts = valueOf(lookup, hostsName); !hosts.empty()) {
    const std::string wanted = "host names separated by commas, such as games.example.org,www.example.org";
    for (std::string host : listItems(hostsName, hosts, wanted)) {
      // Addresses are answered anyway; a name is looked up as a Host sends it.
      if (!isHostName(host) || std::all_of(host.begin(), host.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; })) {
        reject(hostsName, hosts, wanted);
      }
      std::transform(host.begin(), host.end(), host.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
      settings.hosts.push_back(host);
    }
  }

  constexpr const char* proxiesName = "KNUCKLEBOONDOCK_WEB_PROXIES";
  if (const std::string proxies = valueOf(lookup, proxiesName); !proxies.empty()) {
    const std::string wanted = "IP addresses separated by commas, such as 127.0.0.1,::1";
    for (const std::string& proxy : listItems(proxiesName, proxies, wanted)) {
      boost::system::error_code error;
      auto address = boost::asio::ip::make_address(proxy, error);
      if (error) reject(proxiesName, proxies, wanted);
      settings.proxies.push_back(address);
    }
  }

  if (const std::string perAddress = valueOf(lookup, "KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS"); !perAddress.empty()) {
    settings.gamesPerAddress = wholeNumber("KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS", perAddress, 1, highestGameLimit);
  }

  if (const std::string queue = valueOf(lookup, "KNUCKLEBOONDOCK_WEB_QUEUE"); !queue.empty()) {
    settings.queueLimit = wholeNumber("KNUCKLEBOONDOCK_WEB_QUEUE", queue, 0, highestQueueLimit);
  }

  const std::string directory = valueOf(lookup, "KNUCKLEBOONDOCK_WEB_DIRECTORY");
  std::error_code error;
  settings.directory = std::filesystem::canonical(directory.empty() ? "." : directory, error);
  // The games append to NAME.DAT there, so it must be a directory we may write in.
  if (error || !std::filesystem::is_directory(settings.directory, error) ||
      ::access(settings.directory.c_str(), W_OK | X_OK) != 0) {
    if (directory.empty()) {
      throw SettingError{
          "KNUCKLEBOONDOCK_WEB_DIRECTORY is not set and this program may not write in the working directory; "
          "set it to a directory for the games' NAME.DAT"};
    }
    reject("KNUCKLEBOONDOCK_WEB_DIRECTORY", directory, "an existing directory that this program may write in");
  }
  return settings;
}

std::string_view webHelpText() {
  return "Usage: knuckleboondock-web [--help | --version]\n"
         "\n"
         "Serves Knuckleboondock in a web browser: one page, and for each browser\n"
         "that opens it a game of its own (the knuckleboondock program beside this\n"
         "one, run as a door on two pipes). Pages past the game limit wait in a\n"
         "queue and start as soon as a game is free. TERM, INT or HUP stop it: every\n"
         "browser is told, every game is hung up, and it exits with status 0.\n"
         "\n"
         "Settings (environment variables, read once at start):\n"
         "\n"
         "  KNUCKLEBOONDOCK_WEB_ADDRESS=ADDRESS\n"
         "      The IPv4 or IPv6 address it listens on; 0.0.0.0 or :: for every\n"
         "      address. Default: 127.0.0.1.\n"
         "\n"
         "  KNUCKLEBOONDOCK_WEB_PORT=0..65535\n"
         "      Its TCP port; 0 takes any free port (the printed address says which).\n"
         "      Default: 8080.\n"
         "\n"
         "  KNUCKLEBOONDOCK_WEB_GAMES=1..1000\n"
         "      Games at once. Default: 8.\n"
         "\n"
         "  KNUCKLEBOONDOCK_WEB_QUEUE=0..10000\n"
         "      Pages that may wait for a game at once; one past it is asked to come\n"
         "      back later. Default: 100.\n"
         "\n"
         "  KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS=1..1000\n"
         "      Games, and pages waiting for one, at once from one caller's address\n"
         "      (an IPv6 caller's /64 network). Default: 3.\n"
         "\n"
         "  KNUCKLEBOONDOCK_WEB_HOSTS=NAME,NAME...\n"
         "      Host names it answers to besides IP addresses and localhost, with\n"
         "      any port: the public name behind a reverse proxy. A request for any\n"
         "      other name gets 403. Default: none.\n"
         "\n"
         "  KNUCKLEBOONDOCK_WEB_PROXIES=ADDRESS,ADDRESS...\n"
         "      Reverse proxies whose X-Forwarded-For header is believed for the\n"
         "      caller's address. Default: none.\n"
         "\n"
         "  KNUCKLEBOONDOCK_WEB_DIRECTORY=DIRECTORY\n"
         "      The existing, writable directory every game runs in and appends its\n"
         "      NAME.DAT to. Default: the working directory.\n"
         "\n"
         "The games get the game's own settings (see knuckleboondock --help), with\n"
         "KNUCKLEBOONDOCK_CHARSET=utf8 and, when it is unset or empty,\n"
         "KNUCKLEBOONDOCK_IDLE_MINUTES=15; 0 still means no limit. An empty value\n"
         "counts as unset. A bad value, or an address and port it cannot listen on,\n"
         "stops the program at start with a message naming the setting and exit\n"
         "status 2.\n";
}

}  // namespace kb::web
