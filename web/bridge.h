// The web front's server: it serves the page and joins each browser's
// WebSocket to a game of its own, the way a BBS joins a caller to its door.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "web/game_process.h"

namespace kb::web {

// The largest message a browser may send. Typing sends a few bytes a key and
// the page cuts a paste into pieces well below this.
inline constexpr std::size_t messageLimit = 4096;

// One file of the page, held in memory: a browser names only these targets,
// never a path.
struct PageFile {
  std::string target;
  std::string contentType;
  std::string body;
};

// The page's files from `directory` (built there from web/page and the npm
// packages); throws std::runtime_error naming a file that is missing.
std::vector<PageFile> loadPage(const std::filesystem::path& directory);

struct BridgeOptions {
  boost::asio::ip::tcp::endpoint endpoint;
  int gameLimit = 1;
  GameLaunch launch;
  std::vector<PageFile> page;
};

// What the bridge tells its log: a game started or ended (wait status).
struct GameEvents {
  std::function<void(pid_t pid, int running)> started;
  std::function<void(pid_t pid, int status, int running)> ended;
};

namespace detail {
struct BridgeState;
}

class Bridge {
 public:
  // Listens at once; throws boost::system::system_error when it cannot.
  Bridge(boost::asio::io_context& io, BridgeOptions options, GameEvents events = {});
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Where it listens; the port is the one the system chose for port 0.
  boost::asio::ip::tcp::endpoint endpoint() const;
  // Stops listening, drops every browser and hangs up every game; the event
  // loop runs out once the last game has been reaped.
  void stop();

 private:
  std::shared_ptr<detail::BridgeState> state_;
};

}  // namespace kb::web
