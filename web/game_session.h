// One browser's WebSocket joined to one game: a page waiting in the queue,
// then a game joined to it, then the goodbye.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "web/bridge_state.h"
#include "web/game_process.h"
#include "web/session_lifecycle.h"

namespace kb::web::detail {

// The game's output goes out as it comes, at most this much a message.
inline constexpr std::size_t outputChunk = 4096;

class GameSession final : public Connection, public std::enable_shared_from_this<GameSession> {
 public:
  GameSession(boost::beast::tcp_stream stream, State state, std::string caller);
  ~GameSession() override;

  // Takes over from the HTTP connection with the upgrade request it read.
  void start(Request request);
  // Told by the bridge when it stops.
  void stop() override;

  // A game slot is free for this page, which was waiting and has left the
  // queue.
  void admit();
  bool waitingInQueue() const { return lifecycle_.waiting() && browser_ == Browser::open; }
  const std::string& caller() const { return caller_; }
  // Whether this game may be asked to give way: it holds a slot, its game
  // runs and it has not been asked already.
  bool mayShare() const { return lifecycle_.gameRuns() && !sharing_ && browser_ == Browser::open; }
  bool sharing() const { return sharing_ && lifecycle_.holdsSlot(); }
  // Someone from an address without a game waits: this game, its address's
  // newest of two or more, ends after the grace unless by then nobody does.
  void share();
  void tellPlace(std::size_t place);

 private:
  // The WebSocket itself, apart from any game: its handshake, open, its
  // goodbye said and its close awaited, or gone.
  enum class Browser { handshake, open, closing, gone };
  struct Outgoing {
    enum class Kind { text, place, binary } kind;
    std::string payload;
  };

  void accepted(boost::beast::error_code error);
  // Moves the lifecycle on `event`, and takes or gives back what the bridge
  // counts for the stage it leaves and the one it reaches.
  void moveOn(SessionEvent event);
  void settle(const SessionLifecycle& before);

  // Ends the game before it ends by itself, for `reason`, which the page is
  // told once it has been reaped.
  void endEarly(std::string_view reason);
  void startGame();
  void gameEnded(pid_t pid, GameEnd end);
  void readFromGame();
  // The end of the game's output is the end of the game: the player quit,
  // won or died. The browser is told why once the game has been reaped.
  void outputEnded();
  void sayGoodbyeForGame();

  void readFromBrowser();
  void discardFromBrowser();
  // Messages go out one at a time, in order, the close after the last.
  void send(Outgoing::Kind kind, std::string payload, std::function<void()> sent = {});
  void writeNext();
  void sayGoodbye(std::string_view reason, const boost::beast::websocket::close_reason& close,
                  std::chrono::milliseconds bound);
  // A refused page holds no game and no place, only a descriptor until its
  // close is answered: it may give way like a silent socket.
  void refuse(const boost::beast::websocket::close_reason& reason);
  void giveWay() override { cutOff(); }
  void leavePending();
  // Closes once what is queued has gone; a browser that does not answer
  // within `bound` is cut off.
  void closeBrowser(const boost::beast::websocket::close_reason& reason, std::chrono::milliseconds bound);
  void closeNow();
  void cutOff();
  // The tab was closed, the network dropped or the bridge is stopping: the
  // game is hung up as a BBS hangs up a door whose caller is gone.
  void browserGone();
  void leaveQueue();

  boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
  State state_;
  std::string caller_;
  SessionLifecycle lifecycle_;
  Browser browser_ = Browser::handshake;
  std::size_t place_ = 0;
  // Where it is in the queue while its lifecycle waits.
  std::list<std::weak_ptr<GameSession>>::iterator queueEntry_;
  Request request_;
  std::shared_ptr<GameProcess> game_;
  std::chrono::steady_clock::time_point lastKey_;
  bool keyCame_ = false;
  bool sharing_ = false;
  std::deque<std::pair<Outgoing, std::function<void()>>> outbox_;
  bool closing_ = false;
  boost::beast::websocket::close_reason closeReason_;
  boost::asio::steady_timer closeTimer_;
  boost::asio::steady_timer graceTimer_;
  boost::asio::steady_timer firstKeyTimer_;
  boost::asio::steady_timer shareTimer_;
  std::optional<std::list<BridgeState::PendingPlace>::iterator> pendingEntry_;
  // Bounded by read_message_max, which fails a longer message properly.
  boost::beast::flat_buffer incoming_;
  // Only a page with a game has one.
  std::unique_ptr<std::array<char, outputChunk>> outgoing_;
};

}  // namespace kb::web::detail
