// The settings of the web front, read from the environment once at start.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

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
};

// Reads a variable of the environment: its value, or nullptr when unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// KNUCKLEBOONDOCK_WEB_ADDRESS, _PORT, _GAMES and _DIRECTORY; an empty value is
// the same as none. A bad value throws kb::SettingError naming the setting.
WebSettings webSettings(const EnvironmentLookup& lookup);

}  // namespace kb::web
