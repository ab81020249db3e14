// The web front's server: it serves the page and joins each browser's
// WebSocket to a game of its own, the way a BBS joins a caller to its door.
//
// The page and the bridge speak over the WebSocket at /play:
//
// - Binary messages, bridge to page: the game's output bytes and nothing else.
// - Binary messages, page to bridge: the bytes a keyboard would send (UTF-8
//   text, ESC sequences, CR for Enter, DEL 0x7f for Backspace). A text message
//   from the page is taken the same way, its UTF-8 bytes as typed, so that a
//   page sending keys as text is understood too. While the page waits in the
//   queue what it sends is dropped.
// - Text messages, bridge to page: one JSON object each, with a "type":
//   - {"type":"queued","place":N}: every game is in use and this page is Nth
//     in line (1 is next). Sent when the page joins the queue and again
//     when its place has changed, at most once a second (placeInterval); a
//     page that has not taken the last one yet is sent only the newest. A waiting page costs no game process. Pages
//     are let in first come, first served, except that while a page of an
//     address without a game waits, no address gets a second game.
//   - {"type":"started"}: a game has started for this page; its bytes follow
//     as binary messages.
//   - {"type":"ended","reason":R}: sent just before the bridge closes the
//     WebSocket. R is "game" (the game ended by itself: a quit, a death, a
//     win, the bar's lesson), "idle" (the game's idle limit ended it: no key
//     came for that long), "stopping" (the SysOp stopped the bridge) or
//     "error" (the game could not start, failed, or was killed by a signal).
// - Close codes: 1000 after "ended" with "game", "idle" or "error"; 1001 with
//   the reason "The server is stopping", after "ended" with "stopping"; 1013
//   with "Every game is in use" when even the queue is full; 1008 with "Too
//   many games from your address" when the caller's address already has its
//   cap of games (pages waiting in the queue count as games here) or its cap
//   of pages waiting; 1009 for a
//   message over messageLimit bytes, which also ends the game.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "web/caller_policy.h"
#include "web/game_process.h"
#include "web/session_lifecycle.h"
#include "web/static_files.h"

namespace kb::web {

// The largest message a browser may send. Typing sends a few bytes a key and
// the page cuts a paste into pieces well below this.
inline constexpr std::size_t messageLimit = 4096;

struct BridgeOptions {
  boost::asio::ip::tcp::endpoint endpoint;
  int gameLimit = 1;
  // Pages that may wait for a game at once; 0 refuses every page past the
  // game limit.
  int queueLimit = 100;
  // Games, and pages waiting for one, at once from one caller's address.
  int gamesPerAddress = 3;
  // Pages waiting for a game at once from one caller's address: a handful
  // of addresses cannot fill the queue.
  int waitingPerAddress = 1;
  // A game that has had no key since it started ends after this, so a page
  // that only holds its place in a game gives it up long before the idle
  // limit would.
  std::chrono::milliseconds firstKeyLimit = std::chrono::minutes(2);
  // While a page from an address without a game waits and every game is in
  // use, the newest game of an address that has two or more ends after this.
  std::chrono::milliseconds shareGrace = std::chrono::minutes(1);
  // The waiting pages are told their new places at most once in this
  // time, however often the head of the line changes: a line of N pages
  // costs N place messages an interval, not N for every change.
  std::chrono::milliseconds placeInterval = std::chrono::seconds(1);
  // Connections that have not yet sent a whole request; past this the oldest
  // of them is dropped for each new one.
  std::size_t pendingLimit = 128;
  // Of those, what one address may hold; past it the address's own oldest
  // is dropped, so that its flood evicts itself first.
  std::size_t pendingPerAddress = 16;
  // Plain HTTP connections (the page's files, before any WebSocket) from one
  // address, and in all; past either the oldest of the address that holds
  // the most is dropped. The total is lowered to what the file limit leaves
  // once the games and WebSockets have theirs.
  std::size_t connectionsPerAddress = 16;
  std::size_t connectionLimit = 1024;
  // A connection that takes less than slowReadBytes of its response in a
  // slowReadWindow is dropped: 4 KB/s, which a slow mobile link beats.
  std::size_t slowReadBytes = 40960;
  std::chrono::milliseconds slowReadWindow = std::chrono::seconds(10);
  // Host names answered besides IP addresses and localhost, in lower case.
  std::vector<std::string> hosts;
  // Reverse proxies whose X-Forwarded-For names the caller.
  std::vector<boost::asio::ip::address> proxies;
  // The games' idle limit, which tells an idle end from the game's own.
  std::optional<std::chrono::minutes> idleLimit;
  GameLaunch launch;
  StaticFiles page;
};

// What the bridge tells its log: a game started, or ended and was reaped.
// `caller` is the address the per-address cap counts (see callerOf).
struct GameEvents {
  std::function<void(pid_t pid, int running, const std::string& caller)> started;
  std::function<void(pid_t pid, GameEnd end, int running, const std::string& caller)> ended;
};

// The rules the bridge applies to each caller, servesHost and callerOf, come
// with this header from web/caller_policy.h, and endReason, what a page is
// told when its game ends by itself, from web/session_lifecycle.h.

// What the bridge has sent its pages, for its tests and benchmarks.
struct BridgeLoad {
  // Place messages written to waiting pages.
  std::size_t placesSent = 0;
  // The most messages any page has had waiting to be written at once.
  std::size_t mostUnsent = 0;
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
  BridgeLoad load() const;
  // Stops listening, tells every browser the server is stopping and closes
  // it (one that does not answer is cut off shortly), then hangs up every
  // game; the event loop runs out once the last game has been reaped.
  void stop();

 private:
  std::shared_ptr<detail::BridgeState> state_;
};

}  // namespace kb::web
