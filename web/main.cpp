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
#include <memory>
#include <stdexcept>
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

// A process that traces this one already stops it, with the exit status to
// end with; one that is not traced goes on.
std::optional<int> refuseToRunTraced() {
  if (const auto tracer = kb::tracerOfThisProcess()) {
    std::fprintf(stderr, "knuckleboondock-web: process %d is tracing this one; the web front does not run traced\n",
                 *tracer);
    return 1;
  }
  return std::nullopt;
}

// --help and --version are answered, with the exit status; a run goes on.
std::optional<int> answerHelpOrVersion(int argc, char** argv) {
  switch (kb::requestFrom(argc, argv)) {
    case kb::Request::help: {
      const std::string_view help = kb::web::webHelpText();
      std::fwrite(help.data(), 1, help.size(), stdout);
      return 0;
    }
    case kb::Request::version: std::puts("knuckleboondock-web " KB_VERSION); return 0;
    case kb::Request::run: break;
  }
  return std::nullopt;
}

// The kernel keeps 15 characters of a program's name, which cut this one's
// to the game's: a name of its own keeps `pgrep -x knuckleboondock` to the
// games and gives the SysOp `pgrep -x kb-web` for this.
void nameThisProcess() { ::prctl(PR_SET_NAME, "kb-web"); }

// The web front's settings and what every game is started with.
struct Setup {
  kb::web::BridgeOptions options;
  kb::Settings gameSettings;
  std::vector<std::string> environment;
};

// Every game gets the environment made here. The game's own settings are
// checked here, once, as a game will read them from it, so that a bad one
// stops the bridge instead of every game at its start. Nothing when a
// setting is bad, which is told.
std::optional<Setup> readOptions() {
  Setup setup;
  try {
    const kb::SettingLookup settings = kb::withSettingsFiles([](const char* name) { return std::getenv(name); });
    setup.options = kb::web::webOptions(settings);
    setup.environment = gameEnvironment(settings);
    setup.gameSettings = kb::readSettings(kb::withSettingsFiles(
        [&environment = setup.environment](const char* name) { return lookUp(environment, name); }));
  } catch (const kb::SettingError& bad) {
    std::fprintf(stderr, "knuckleboondock-web: %s\n", bad.message.c_str());
    return std::nullopt;
  }
  return setup;
}

// The game is beside this program, built or installed. The page is beside
// it in the build tree, and installed where the install put it, found from
// this program so that any prefix works. Throws when the game is missing or
// the page cannot be read.
kb::web::BridgeOptions findGameAndPage(Setup setup) {
  kb::web::BridgeOptions options = std::move(setup.options);
  const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  options.idleLimit = setup.gameSettings.idleLimit;
  options.launch.program = here / "knuckleboondock";
  options.launch.environment = std::move(setup.environment);
  if (::access(options.launch.program.c_str(), X_OK) != 0) {
    throw std::runtime_error("the game " + options.launch.program.string() + " is missing");
  }
  const std::filesystem::path built = here / "web" / "page";
  options.page = kb::web::StaticFiles::load(std::filesystem::exists(built) ? built : here / KB_WEB_PAGE_FROM_PROGRAM);
  return options;
}

// A browser gone mid-write must be an error to handle, not the end of the
// bridge; the games get SIGPIPE's default back when they start.
void ignoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

// Each game's start and end, on stderr for the SysOp's log.
kb::web::GameEvents logLines(int gameLimit) {
  kb::web::GameEvents events;
  events.started = [limit = gameLimit](pid_t pid, int running, const std::string& caller) {
    std::fprintf(stderr, "knuckleboondock-web: game %d started (%d of %d running) for %s\n", pid, running, limit,
                 caller.c_str());
  };
  events.ended = [limit = gameLimit](pid_t pid, kb::web::GameEnd end, int running, const std::string& caller) {
    std::fprintf(stderr, "knuckleboondock-web: game %d ended with %s (%d of %d running) for %s\n", pid,
                 describe(end).c_str(), running, limit, caller.c_str());
  };
  return events;
}

// The bridge, listening; nothing when it cannot listen where the settings
// say. Where to listen is the SysOp's choice, so a place it cannot have is a
// bad setting: the one to change is named.
std::unique_ptr<kb::web::Bridge> startListening(boost::asio::io_context& io, kb::web::BridgeOptions options,
                                                kb::web::GameEvents events) {
  const boost::asio::ip::tcp::endpoint listenOn = options.endpoint;
  const auto endpointText = listenOn.address().to_string() + " port " + std::to_string(listenOn.port());
  try {
    return std::make_unique<kb::web::Bridge>(io, std::move(options), std::move(events));
  } catch (const boost::system::system_error& failure) {
    const auto error = failure.code();
    const char* setting = error == boost::system::errc::address_not_available ? "KNUCKLEBOONDOCK_WEB_ADDRESS"
                                                                              : "KNUCKLEBOONDOCK_WEB_PORT";
    const std::string reason = error == boost::asio::error::address_in_use ? "is already in use"
                               : error == boost::asio::error::access_denied
                                   ? "needs privileges this program does not have"
                                   : "cannot be listened on (" + error.message() + ")";
    std::fprintf(stderr, "knuckleboondock-web: %s: %s %s; choose another\n", setting, endpointText.c_str(),
                 reason.c_str());
    return nullptr;
  }
}

// Serves until INT, TERM or HUP ends the web front and the last game has
// been reaped. The exit status.
int run(kb::web::BridgeOptions options) {
  const int gameLimit = options.gameLimit;
  const std::filesystem::path directory = options.launch.directory;
  boost::asio::io_context io;
  const auto bridge = startListening(io, std::move(options), logLines(gameLimit));
  if (!bridge) return 2;

  boost::asio::signal_set endSignals(io, SIGINT, SIGTERM, SIGHUP);
  endSignals.async_wait([&bridge](const boost::system::error_code& error, int) {
    if (!error) bridge->stop();
  });

  std::printf("Knuckleboondock is at %s (NAME.DAT goes to %s; Ctrl-C stops it)\n",
              pageAddress(bridge->endpoint()).c_str(), directory.c_str());
  std::fflush(stdout);
  io.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every player's keys pass through here, the magic phrase sits in the
  // environment, and the games start from here: before anything else, no
  // process of this user may trace it, read its memory or environment, or
  // have a core file of it, and one that traces it already stops it.
  kb::protectProcessMemory();
  if (const auto status = refuseToRunTraced()) return *status;
  if (const auto status = answerHelpOrVersion(argc, argv)) return *status;
  nameThisProcess();
  std::optional<Setup> setup = readOptions();
  if (!setup) return 2;
  raiseFileLimit();
  try {
    kb::web::BridgeOptions options = findGameAndPage(std::move(*setup));
    ignoreBrokenPipes();
    return run(std::move(options));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "knuckleboondock-web: %s\n", failure.what());
    return 1;
  }
}
