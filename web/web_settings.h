// The settings of the web front, read from the environment once at start.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace kb::web {

struct WebSettings {
  // Where the page and its WebSocket are served; loopback unless the SysOp
  // opens it to others.
  boost::asio::ip::address address = boost::asio::ip::make_address("127.0.0.1");
  // 0 lets the system pick a free port, which the program then prints.
  unsigned short port = 8080;
  // Games running at once; a browser past the limit gets a busy answer.
  int gameLimit = 8;
  // The games' working directory, where their NAME.DAT goes; absolute.
  std::filesystem::path directory;
  // Host names answered besides IP addresses and localhost, in lower case:
  // the public name behind a reverse proxy.
  std::vector<std::string> hosts;
  // Reverse proxies whose X-Forwarded-For names the caller.
  std::vector<boost::asio::ip::address> proxies;
  // Games at once from one caller's address.
  int gamesPerAddress = 3;
  // Pages that may wait for a game at once.
  int queueLimit = 100;
};

// Reads a variable of the environment: its value, or nullptr when unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// KNUCKLEBOONDOCK_WEB_ADDRESS, _PORT, _GAMES, _DIRECTORY, _HOSTS, _PROXIES,
// _GAMES_PER_ADDRESS and _QUEUE; an empty value is the same as none. A bad
// value throws kb::SettingError naming the setting.
WebSettings webSettings(const EnvironmentLookup& lookup);

// What --help prints: the command line and every setting with its default.
std::string_view webHelpText();

}  // namespace kb::web
