// knuckleboondock-web: serves the page and runs one game per browser, each on
// the browser's WebSocket the way a BBS runs the game as its door.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "settings/settings.h"
#include "settings/settings.h"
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

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + ::strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

int main() {
  kb::web::WebSettings settings;
  try {
    settings = kb::web::webSettings([](const char* name) { return std::getenv(name); });
    // Every game gets this environment, with the charset of the page's
    // terminal; the game's own settings are checked here, once, so that a
    // bad one stops the bridge instead of every game at its start.
    ::setenv("KNUCKLEBOONDOCK_CHARSET", "utf8", 1);
    kb::settingsFromEnvironment();
  } catch (const kb::SettingError& bad) {
    std::fprintf(stderr, "knuckleboondock-web: %s\n", bad.message.c_str());
    return 2;
  }

  try {
    // The game is beside this program, built or installed. The page is
    // beside it in the build tree, and installed where the install put it,
    // found from this program so that any prefix works.
    const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    kb::web::BridgeOptions options;
    options.endpoint = {settings.address, settings.port};
    options.gameLimit = settings.gameLimit;
    options.launch = {here / "knuckleboondock", settings.directory, {}};
    for (char** entry = environ; *entry; ++entry) options.launch.environment.emplace_back(*entry);
    if (::access(options.launch.program.c_str(), X_OK) != 0) {
      throw std::runtime_error("the game " + options.launch.program.string() + " is missing");
    }
    const std::filesystem::path built = here / "web" / "page";
    options.page = kb::web::loadPage(std::filesystem::exists(built) ? built : here / KB_WEB_PAGE_FROM_PROGRAM);

    // A browser gone mid-write must be an error to handle, not the end of
    // the bridge; the games get SIGPIPE's default back when they start.
    ::signal(SIGPIPE, SIG_IGN);

    boost::asio::io_context io;
    kb::web::GameEvents events;
    events.started = [limit = settings.gameLimit](pid_t pid, int running) {
      std::fprintf(stderr, "knuckleboondock-web: game %d started (%d of %d running)\n", pid, running, limit);
    };
    events.ended = [limit = settings.gameLimit](pid_t pid, int status, int running) {
      std::fprintf(stderr, "knuckleboondock-web: game %d ended with %s (%d of %d running)\n", pid,
                   describe(status).c_str(), running, limit);
    };
    kb::web::Bridge bridge(io, std::move(options), std::move(events));

    boost::asio::signal_set stopSignals(io, SIGINT, SIGTERM, SIGHUP);
    stopSignals.async_wait([&bridge](const boost::system::error_code& error, int) {
      if (!error) bridge.stop();
    });

    std::printf("Knuckleboondock is at %s (NAME.DAT goes to %s; Ctrl-C stops it)\n",
                pageAddress(bridge.endpoint()).c_str(), settings.directory.c_str());
    std::fflush(stdout);
    io.run();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "knuckleboondock-web: %s\n", failure.what());
    return 1;
  }
  return 0;
}
