// The settings of the web front: each checked once, at start, with a message
// that names it when its value is wrong.
#include "web/web_settings.h"

#include <unistd.h>

#include <charconv>
#include <system_error>

#include "settings/settings.h"

namespace kb::web {
namespace {

constexpr int highestGameLimit = 1000;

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

}  // namespace kb::web
