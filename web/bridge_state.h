// What the bridge's connections share: the options, the counts the caps are
// held to, the queue and the players, and the places of the connections
// that may be made to give way for new ones.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include "web/bridge.h"

namespace kb::web::detail {

// A browser that opens a connection and says nothing is dropped after this;
// a WebSocket's handshake has as long.
inline constexpr std::chrono::seconds requestTimeout{30};
// What starting a game holds at once: both ends of two pipes and the pidfd.
inline constexpr std::size_t descriptorsPerGame = 5;

using Request = boost::beast::http::request<boost::beast::http::empty_body>;

// Anything the bridge drops or closes when it stops.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void stop() = 0;
  // Drops a connection that holds a descriptor and nothing anyone waits for,
  // to make room; it leaves the bridge's list of such connections.
  virtual void giveWay() = 0;
};

class GameSession;

struct BridgeState {
  BridgeState(boost::asio::io_context& context, BridgeOptions bridgeOptions, GameEvents gameEvents);

  void track(const std::shared_ptr<Connection>& connection);
  void forgetGoneConnections();

  boost::asio::io_context& io;
  BridgeOptions options;
  GameEvents events;
  boost::asio::ip::tcp::acceptor acceptor;
  boost::asio::steady_timer retryTimer;
  bool stopped = false;
  // Games started and not yet reaped, and those being started.
  int games = 0;
  // Pages waiting for a game, first come first, and the most there have
  // been since the queue last gave its memory back.
  std::list<std::weak_ptr<GameSession>> queue;
  std::size_t longestQueue = 0;
  // Games and waiting pages by caller.
  std::map<std::string, int> callers;
  // Of those, the pages waiting, and the games held (slots taken), by caller.
  std::map<std::string, int> waitingBy;
  std::map<std::string, int> playingBy;
  // Pages holding a game slot, oldest first.
  std::list<std::weak_ptr<GameSession>> players;
  // Connections that have not sent a whole request yet, and WebSockets
  // refused a game that wait for the caller's close, oldest first, each with
  // its address ("" for a proxy's before its caller is known).
  struct PendingPlace {
    std::weak_ptr<Connection> connection;
    std::string address;
  };
  std::list<PendingPlace> pending;
  std::map<std::string, std::size_t> pendingBy;
  // Plain HTTP connections, oldest first, with their callers.
  struct HttpPlace {
    Connection* connection;
    std::string address;
  };
  std::list<HttpPlace> http;
  std::map<std::string, std::size_t> httpBy;
  // WebSockets alive, each a descriptor.
  std::size_t webSockets = 0;
  BridgeLoad load;
  // Whether the waiting pages are yet to be told their new places, the
  // timer that tells them and when they were last told.
  bool placesDue = false;
  boost::asio::steady_timer placesTimer;
  std::chrono::steady_clock::time_point placesToldAt;
  // Descriptors the bridge held before its first connection, with room for
  // what the event loop and the log open later.
  std::size_t ownDescriptors = 0;
  // Every connection, for the stop; those gone are forgotten from time to
  // time, and this many were left the last time.
  std::list<std::weak_ptr<Connection>> connections;
  std::size_t connectionsKept = 0;

  // A pending place for `connection`: the address's own oldest gives way
  // when it has its share, and the oldest of all while every place is taken.
  std::list<PendingPlace>::iterator joinPending(std::weak_ptr<Connection> connection, const std::string& address);
  void leavePending(std::list<PendingPlace>::iterator place);
  // A connection that gives way leaves its place itself.
  void evict(std::list<PendingPlace>::iterator place);

  using QueueEntry = std::list<std::weak_ptr<GameSession>>::iterator;
  QueueEntry joinQueue(std::weak_ptr<GameSession> session);
  void leaveQueue(QueueEntry entry);
  // Once a long line has emptied and its pages are gone, what they held
  // goes back to the system, which the allocator would otherwise keep for
  // the next. Told whenever a session moves on.
  void giveBackQueueMemory();

  std::list<HttpPlace>::iterator joinHttp(Connection* connection, const std::string& address);
  void leaveHttp(std::list<HttpPlace>::iterator place);
  // Makes room for one more connection of `address`: past the address's cap
  // its own oldest gives way, past the cap of all the oldest of the address
  // that holds the most, so that a flood evicts itself first. Whether there
  // is room now.
  bool roomForHttp(const std::string& address, const Connection* keep = nullptr);
  bool evictOldestOf(const std::string& address, const Connection* keep);
  // Plain HTTP connections there is room for: the cap, or fewer when the
  // file limit leaves less after the bridge's own descriptors, the games'
  // (a socket and three more each), one game starting and the WebSockets.
  std::size_t httpRoom() const;

  static std::size_t countOf(const std::map<std::string, std::size_t>& counts, const std::string& key);
  static void release(std::map<std::string, std::size_t>& counts, const std::string& key);
};

using State = std::shared_ptr<BridgeState>;

// Out of file descriptors: up to `count` connections still waiting for their
// request give way, oldest first. Whether any did.
bool makeRoomForDescriptors(const State& state, std::size_t count);

bool outOfDescriptors(const std::error_code& error);
bool outOfDescriptors(const boost::beast::error_code& error);

}  // namespace kb::web::detail
