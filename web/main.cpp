// knuckleboondock-web: serves the page and runs one game per browser, each on
// the browser's WebSocket the way a BBS runs the game as its door.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "console/terminal/posix_terminal.h"
#include "settings/setting_table.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "web/bridge.h"
#include "web/web_settings.h"

extern char** environ;

namespace {

// The address as a browser is given it: a bracketed IPv6 address, and this
// machine's own name for "every address".
std::string pageAddress(const boost::asio::ip::tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  std::string host = address.is_unspecified() ? "localhost" : address.to_string();
  if (address.is_v6() && !address.is_unspecified()) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(endpoint.port()) + "/";
}

std::string describe(kb::web::GameEnd end) {
  if (end.kind == kb::web::GameEnd::Kind::exited) return "exit status " + std::to_string(end.code);
  return std::string("signal ") + ::strsignal(end.code);
}

// Every file a game holds and every browser's socket is a descriptor; the
// hard limit is what the SysOp allows, the soft one only a default.
void raiseFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The games' whole environment: the game's own settings from this program's
// environment (the settings files they name the games read themselves, so
// that the magic phrase sits in no environment) and what a terminal program
// needs, nothing else of the bridge's (none of its own settings, no secrets
// of the SysOp's shell, no library paths).
std::vector<std::string> gameEnvironment(const kb::SettingLookup& settings) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    const std::string_view name = text.substr(0, text.find('='));
    if (kb::isSettingOf(kb::SettingOwner::game, name) && name != "KNUCKLEBOONDOCK_CHARSET" &&
        name != "KNUCKLEBOONDOCK_IDLE_MINUTES") {
      environment.emplace_back(text);
    }
  }
  // The charset of the page's terminal, and an idle limit unless the SysOp
  // chose one, since a tab left open would otherwise hold its game for ever.
  environment.emplace_back("KNUCKLEBOONDOCK_CHARSET=utf8");
  environment.emplace_back("KNUCKLEBOONDOCK_IDLE_MINUTES=" +
                           std::string(kb::settingValue(settings, "KNUCKLEBOONDOCK_IDLE_MINUTES").value_or("15")));
  environment.emplace_back("PATH=/usr/local/bin:/usr/bin:/bin");
  environment.emplace_back("LANG=C.UTF-8");
  // What xterm.js is.
  environment.emplace_back("TERM=xterm-256color");
  return environment;
}

// The value of `name` in an environment of "NAME=value" entries; null when
// it has none.
const char* lookUp(const std::vector<std::string>& environment, const char* name) {
  const std::string prefix = std::string(name) + "=";
  for (const std::string& entry : environment)
    if (entry.starts_with(prefix)) return entry.c_str() + prefix.size();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Every player's keys pass through here, the magic phrase sits in the
  // environment, and the games start from here: before anything else, no
  // process of this user may trace it, read its memory or environment, or
  // have a core file of it, and one that traces it already stops it.
  kb::protectProcessMemory();
  if (const auto tracer = kb::tracerOfThisProcess()) {
    std::fprintf(stderr, "knuckleboondock-web: process %d is tracing this one; the web front does not run traced\n",
                 *tracer);
    return 1;
  }
  switch (kb::requestFrom(argc, argv)) {
    case kb::Request::help: {
      const std::string_view help = kb::web::webHelpText();
      std::fwrite(help.data(), 1, help.size(), stdout);
      return 0;
    }
    case kb::Request::version: std::puts("knuckleboondock-web " KB_VERSION); return 0;
    case kb::Request::run: break;
  }
  // The kernel keeps 15 characters of a program's name, which cut this one's
  // to the game's: a name of its own keeps `pgrep -x knuckleboondock` to the
  // games and gives the SysOp `pgrep -x kb-web` for this.
  ::prctl(PR_SET_NAME, "kb-web");

  kb::web::BridgeOptions options;
  kb::Settings gameSettings;
  std::vector<std::string> environment;
  // Every game gets this environment. The game's own settings are checked
  // here, once, as a game will read them from it, so that a bad one stops
  // the bridge instead of every game at its start.
  try {
    const kb::SettingLookup settings = kb::withSettingsFiles([](const char* name) { return std::getenv(name); });
    options = kb::web::webOptions(settings);
    environment = gameEnvironment(settings);
    gameSettings =
        kb::readSettings(kb::withSettingsFiles([&environment](const char* name) { return lookUp(environment, name); }));
  } catch (const kb::SettingError& bad) {
    std::fprintf(stderr, "knuckleboondock-web: %s\n", bad.message.c_str());
    return 2;
  }
  raiseFileLimit();

  const int gameLimit = options.gameLimit;
  const std::filesystem::path directory = options.launch.directory;
  const boost::asio::ip::tcp::endpoint listenOn = options.endpoint;
  try {
    // The game is beside this program, built or installed. The page is
    // beside it in the build tree, and installed where the install put it,
    // found from this program so that any prefix works.
    const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    options.idleLimit = gameSettings.idleLimit;
    options.launch.program = here / "knuckleboondock";
    options.launch.environment = environment;
    if (::access(options.launch.program.c_str(), X_OK) != 0) {
      throw std::runtime_error("the game " + options.launch.program.string() + " is missing");
    }
    const std::filesystem::path built = here / "web" / "page";
    options.page = kb::web::StaticFiles::load(std::filesystem::exists(built) ? built : here / KB_WEB_PAGE_FROM_PROGRAM);

    // A browser gone mid-write must be an error to handle, not the end of
    // the bridge; the games get SIGPIPE's default back when they start.
    ::signal(SIGPIPE, SIG_IGN);

    boost::asio::io_context io;
    kb::web::GameEvents events;
    events.started = [limit = gameLimit](pid_t pid, int running, const std::string& caller) {
      std::fprintf(stderr, "knuckleboondock-web: game %d started (%d of %d running) for %s\n", pid, running, limit,
                   caller.c_str());
    };
    events.ended = [limit = gameLimit](pid_t pid, kb::web::GameEnd end, int running, const std::string& caller) {
      std::fprintf(stderr, "knuckleboondock-web: game %d ended with %s (%d of %d running) for %s\n", pid,
                   describe(end).c_str(), running, limit, caller.c_str());
    };
    const auto endpointText = listenOn.address().to_string() + " port " + std::to_string(listenOn.port());
    std::optional<kb::web::Bridge> bridge;
    try {
      bridge.emplace(io, std::move(options), std::move(events));
    } catch (const boost::system::system_error& failure) {
      // Where to listen is the SysOp's choice, so a place it cannot have is a
      // bad setting: the one to change is named.
      const auto error = failure.code();
      const char* setting = error == boost::system::errc::address_not_available ? "KNUCKLEBOONDOCK_WEB_ADDRESS"
                                                                                : "KNUCKLEBOONDOCK_WEB_PORT";
      const std::string reason = error == boost::asio::error::address_in_use ? "is already in use"
                                 : error == boost::asio::error::access_denied
                                     ? "needs privileges this program does not have"
                                     : "cannot be listened on (" + error.message() + ")";
      std::fprintf(stderr, "knuckleboondock-web: %s: %s %s; choose another\n", setting, endpointText.c_str(),
                   reason.c_str());
      return 2;
    }

    boost::asio::signal_set stopSignals(io, SIGINT, SIGTERM, SIGHUP);
    stopSignals.async_wait([&bridge](const boost::system::error_code& error, int) {
      if (!error) bridge->stop();
    });

    std::printf("Knuckleboondock is at %s (NAME.DAT goes to %s; Ctrl-C stops it)\n",
                pageAddress(bridge->endpoint()).c_str(), directory.c_str());
    std::fflush(stdout);
    io.run();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "knuckleboondock-web: %s\n", failure.what());
    return 1;
  }
  return 0;
}
