// One browser's WebSocket: its place in the queue, its game, the keys one
// way and the game's bytes the other, and the goodbye that says why it ended.
#include "web/game_session.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <system_error>

#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

#include "web/game_queue.h"

namespace kb::web::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

// A WebSocket that answers no ping within this is taken for a dropped caller.
constexpr std::chrono::seconds idleTimeout{60};
// A browser told that its game is over has this long to answer the close.
constexpr std::chrono::seconds closeTimeout{2};
// A browser told that the server is stopping has this long: the whole stop,
// the games' half-second kill included, takes under a second.
constexpr std::chrono::milliseconds stoppingCloseTimeout{300};
// A game whose output has ended should end at once; one that has not ended
// after this is hung up.
constexpr std::chrono::milliseconds endOfOutputGrace{500};

constexpr std::string_view busyReason = "Every game is in use";
constexpr std::string_view crowdedReason = "Too many games from your address";
constexpr std::string_view stoppingReason = "The server is stopping";

int countFor(const std::map<std::string, int>& counts, const std::string& caller) {
  const auto entry = counts.find(caller);
  return entry == counts.end() ? 0 : entry->second;
}

void release(std::map<std::string, int>& counts, const std::string& caller) {
  const auto entry = counts.find(caller);
  if (--entry->second == 0) counts.erase(entry);
}

}  // namespace

GameSession::GameSession(beast::tcp_stream stream, State state, std::string caller)
    : socket_(std::move(stream)),
      state_(std::move(state)),
      caller_(std::move(caller)),
      closeTimer_(state_->io),
      graceTimer_(state_->io),
      firstKeyTimer_(state_->io),
      shareTimer_(state_->io) {
  ++state_->webSockets;
}

GameSession::~GameSession() {
  --state_->webSockets;
  leavePending();
  moveOn(SessionEvent::drop);
  state_->giveBackQueueMemory();
}

void GameSession::start(Request request) {
  request_ = std::move(request);
  beast::get_lowest_layer(socket_).expires_never();
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = requestTimeout;
  timeout.idle_timeout = idleTimeout;
  timeout.keep_alive_pings = true;
  socket_.set_option(timeout);
  socket_.read_message_max(messageLimit);
  socket_.async_accept(request_, [self = shared_from_this()](beast::error_code error) { self->accepted(error); });
}

void GameSession::stop() {
  if (browser_ == Browser::handshake) {
    browser_ = Browser::gone;
    moveOn(SessionEvent::loseBrowser);
    beast::get_lowest_layer(socket_).close();
    return;
  }
  leaveQueue();
  if (browser_ == Browser::closing) {
    // Already saying goodbye; only the bound is shorter now.
    closeTimer_.expires_after(stoppingCloseTimeout);
    closeTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) self->cutOff();
    });
    return;
  }
  sayGoodbye("stopping", {websocket::close_code::going_away, stoppingReason}, stoppingCloseTimeout);
  // A game whose browser is already gone is still hung up.
  if (browser_ == Browser::gone && game_) game_->hangUp();
}

void GameSession::admit() {
  moveOn(SessionEvent::admit);
  startGame();
}

void GameSession::share() {
  sharing_ = true;
  shareTimer_.expires_after(state_->options.shareGrace);
  shareTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error || !self->sharing_) return;
    if (!owedAGame(self->state_)) {
      self->sharing_ = false;
      return;
    }
    self->endEarly("shared");
  });
}

void GameSession::tellPlace(std::size_t place) {
  if (place == place_) return;
  place_ = place;
  std::string message = R"({"type":"queued","place":)" + std::to_string(place) + "}";
  // A page that has not taken its last place yet is owed only the newest:
  // its unsent output stays one message however often the line moves.
  if (outbox_.size() > 1 && outbox_.back().first.kind == Outgoing::Kind::place) {
    outbox_.back().first.payload = std::move(message);
    return;
  }
  send(Outgoing::Kind::place, std::move(message));
}

void GameSession::accepted(beast::error_code error) {
  // The request is needed only for the handshake; a waiting page keeps
  // as little as it can.
  request_ = {};
  if (error) {
    browser_ = Browser::gone;
    moveOn(SessionEvent::loseBrowser);
    return;
  }
  browser_ = Browser::open;
  if (state_->stopped) {
    sayGoodbye("stopping", {websocket::close_code::going_away, stoppingReason}, stoppingCloseTimeout);
    return;
  }
  if (countFor(state_->callers, caller_) >= state_->options.gamesPerAddress) {
    refuse({websocket::close_code::policy_error, crowdedReason});
    return;
  }
  // Nobody passes a page already waiting.
  const bool gameFree = state_->queue.empty() && state_->games < state_->options.gameLimit;
  if (!gameFree && countFor(state_->waitingBy, caller_) >= state_->options.waitingPerAddress) {
    refuse({websocket::close_code::policy_error, crowdedReason});
    return;
  }
  if (!gameFree && state_->queue.size() >= static_cast<std::size_t>(state_->options.queueLimit)) {
    refuse({websocket::close_code::try_again_later, busyReason});
    return;
  }
  if (gameFree) {
    moveOn(SessionEvent::admit);
    readFromBrowser();
    startGame();
    return;
  }
  moveOn(SessionEvent::queue);
  readFromBrowser();
  tellPlace(state_->queue.size());
  // A page from an address without a game may be owed one now.
  if (state_->games < state_->options.gameLimit) {
    admitWaiting(state_);
  } else {
    askToShare(state_);
  }
}

void GameSession::moveOn(SessionEvent event) {
  const SessionLifecycle before = lifecycle_;
  if (lifecycle_.on(event)) settle(before);
}

// In the order the stages are reached: counted for the caller, then a place
// in the queue or a slot; given back the other way round, the caller last.
void GameSession::settle(const SessionLifecycle& before) {
  const SessionLifecycle& now = lifecycle_;
  if (!before.countsForCaller() && now.countsForCaller()) ++state_->callers[caller_];
  if (before.waiting() && !now.waiting()) {
    state_->leaveQueue(queueEntry_);
    release(state_->waitingBy, caller_);
  }
  if (!before.waiting() && now.waiting()) {
    ++state_->waitingBy[caller_];
    queueEntry_ = state_->joinQueue(weak_from_this());
  }
  if (!before.holdsSlot() && now.holdsSlot()) {
    ++state_->games;
    ++state_->playingBy[caller_];
    state_->players.push_back(weak_from_this());
  }
  if (before.holdsSlot() && !now.holdsSlot()) {
    --state_->games;
    release(state_->playingBy, caller_);
    state_->players.remove_if([this](const std::weak_ptr<GameSession>& player) {
      const auto session = player.lock();
      return !session || session.get() == this;
    });
    admitWaiting(state_, caller_);
  }
  if (before.countsForCaller() && !now.countsForCaller()) release(state_->callers, caller_);
  state_->giveBackQueueMemory();
}

void GameSession::endEarly(std::string_view reason) {
  if (lifecycle_.endEarly(reason)) game_->hangUp();
}

void GameSession::startGame() {
  try {
    try {
      game_ = GameProcess::start(state_->io, state_->options.launch);
    } catch (const std::system_error& failure) {
      // Sockets that have said nothing may have taken every descriptor
      // under a low file limit; a game for a caller who has come is worth
      // more than they are.
      if (!outOfDescriptors(failure.code()) || !makeRoomForDescriptors(state_, descriptorsPerGame)) throw;
      game_ = GameProcess::start(state_->io, state_->options.launch);
    }
  } catch (const std::system_error& failure) {
    std::fprintf(stderr, "knuckleboondock-web: cannot start a game: %s\n", failure.what());
    moveOn(SessionEvent::failToStart);
    sayGoodbye("error", websocket::close_code::normal, closeTimeout);
    return;
  }
  moveOn(SessionEvent::start);
  lastKey_ = std::chrono::steady_clock::now();
  firstKeyTimer_.expires_after(state_->options.firstKeyLimit);
  firstKeyTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (!error && !self->keyCame_) self->endEarly("unplayed");
  });
  const pid_t pid = game_->pid();
  if (state_->events.started) state_->events.started(pid, state_->games, caller_);
  game_->onExit([self = shared_from_this(), pid](GameEnd end) { self->gameEnded(pid, end); });
  send(Outgoing::Kind::text, R"({"type":"started"})");
  outgoing_ = std::make_unique<std::array<char, outputChunk>>();
  readFromGame();
}

void GameSession::gameEnded(pid_t pid, GameEnd end) {
  graceTimer_.cancel();
  firstKeyTimer_.cancel();
  shareTimer_.cancel();
  const SessionLifecycle before = lifecycle_;
  if (lifecycle_.reap(end)) settle(before);
  if (state_->events.ended) state_->events.ended(pid, end, state_->games, caller_);
  sayGoodbyeForGame();
}

void GameSession::readFromGame() {
  game_->output().async_read_some(asio::buffer(*outgoing_), [self = shared_from_this()](beast::error_code error,
                                                                                        std::size_t length) {
    if (error) {
      if (self->browser_ != Browser::gone) self->outputEnded();
      return;
    }
    if (self->browser_ != Browser::open) return;
    self->send(Outgoing::Kind::binary, std::string(self->outgoing_->data(), length), [self] { self->readFromGame(); });
  });
}

void GameSession::outputEnded() {
  moveOn(SessionEvent::endOutput);
  // A timer of its own: the close's bound may already be running, when the
  // bridge is stopping, and must stay as it is.
  if (lifecycle_.gameRuns()) {
    graceTimer_.expires_after(endOfOutputGrace);
    graceTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error && self->lifecycle_.gameRuns()) self->game_->hangUp();
    });
  }
  sayGoodbyeForGame();
}

// Once both the game and its output have ended, the page is told why.
void GameSession::sayGoodbyeForGame() {
  if (lifecycle_.stage() != SessionStage::over || !game_) return;
  sayGoodbye(lifecycle_.goodbye(std::chrono::steady_clock::now() - lastKey_, state_->options.idleLimit),
             websocket::close_code::normal, closeTimeout);
}

void GameSession::readFromBrowser() {
  // A message over messageLimit fails the read, and Beast closes the
  // WebSocket with 1009 (too big) before it reaches the game.
  socket_.async_read(incoming_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    if (error) {
      self->browserGone();
      return;
    }
    // Keys typed while waiting would only surprise the player later.
    if (!self->lifecycle_.takesKeys()) {
      self->incoming_.clear();
      self->incoming_.shrink_to_fit();
      self->readFromBrowser();
      return;
    }
    self->lastKey_ = std::chrono::steady_clock::now();
    self->keyCame_ = true;
    asio::async_write(self->game_->input(), self->incoming_.data(), [self](beast::error_code writeError, std::size_t) {
      self->incoming_.clear();
      // A game that no longer reads its input is ending; its end closes the
      // WebSocket, and the browser's close is still to be read.
      if (writeError) {
        self->discardFromBrowser();
        return;
      }
      self->readFromBrowser();
    });
  });
}

void GameSession::discardFromBrowser() {
  socket_.async_read(incoming_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    self->incoming_.clear();
    if (error) {
      self->browserGone();
      return;
    }
    self->discardFromBrowser();
  });
}

void GameSession::send(Outgoing::Kind kind, std::string payload, std::function<void()> sent) {
  if (browser_ != Browser::open) return;
  outbox_.push_back({{kind, std::move(payload)}, std::move(sent)});
  state_->load.mostUnsent = std::max(state_->load.mostUnsent, outbox_.size());
  if (outbox_.size() == 1) writeNext();
}

void GameSession::writeNext() {
  if (outbox_.empty()) {
    if (closing_) closeNow();
    return;
  }
  const Outgoing& next = outbox_.front().first;
  if (next.kind == Outgoing::Kind::place) ++state_->load.placesSent;
  socket_.text(next.kind != Outgoing::Kind::binary);
  socket_.async_write(asio::buffer(next.payload), [self = shared_from_this()](beast::error_code error, std::size_t) {
    auto sent = std::move(self->outbox_.front().second);
    self->outbox_.pop_front();
    if (error) {
      self->outbox_.clear();
      self->browserGone();
      return;
    }
    if (sent) sent();
    self->writeNext();
  });
}

void GameSession::sayGoodbye(std::string_view reason, const websocket::close_reason& close,
                             std::chrono::milliseconds bound) {
  if (browser_ != Browser::open) return;
  send(Outgoing::Kind::text, R"({"type":"ended","reason":")" + std::string(reason) + R"("})");
  closeBrowser(close, bound);
}

void GameSession::refuse(const websocket::close_reason& reason) {
  moveOn(SessionEvent::refuse);
  closeBrowser(reason, closeTimeout);
  pendingEntry_ = state_->joinPending(weak_from_this(), caller_);
}

void GameSession::leavePending() {
  if (pendingEntry_) state_->leavePending(*std::exchange(pendingEntry_, std::nullopt));
}

void GameSession::closeBrowser(const websocket::close_reason& reason, std::chrono::milliseconds bound) {
  if (browser_ != Browser::open) return;
  browser_ = Browser::closing;
  closeReason_ = reason;
  closing_ = true;
  closeTimer_.expires_after(bound);
  closeTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (!error) self->cutOff();
  });
  if (outbox_.empty()) closeNow();
}

void GameSession::closeNow() {
  closing_ = false;
  socket_.async_close(closeReason_, [self = shared_from_this()](beast::error_code) { self->browserGone(); });
}

void GameSession::cutOff() {
  beast::error_code ignored;
  beast::get_lowest_layer(socket_).socket().close(ignored);
  browserGone();
}

void GameSession::browserGone() {
  leavePending();
  if (browser_ == Browser::gone) return;
  browser_ = Browser::gone;
  closeTimer_.cancel();
  leaveQueue();
  if (game_) game_->hangUp();
  moveOn(SessionEvent::loseBrowser);
  beast::error_code ignored;
  beast::get_lowest_layer(socket_).socket().close(ignored);
}

void GameSession::leaveQueue() {
  if (!lifecycle_.waiting()) return;
  moveOn(SessionEvent::leaveQueue);
  admitWaiting(state_);
}

}  // namespace kb::web::detail
