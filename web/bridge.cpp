// The web front's server on Boost.Beast: HTTP for the page's few files, one
// WebSocket per game or per place in the queue, and the limits that make it
// safe to open to the public.
#include "web/bridge.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace kb::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A browser's request head may be this long; the page needs far less.
constexpr std::uint32_t headerLimit = 8192;
// A browser that opens a connection and says nothing is dropped after this.
constexpr std::chrono::seconds requestTimeout{30};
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
// The game's output goes out as it comes, at most this much a message.
constexpr std::size_t outputChunk = 4096;
// When accepting fails with nothing to give way, wait this long to retry.
constexpr std::chrono::milliseconds acceptPause{100};

constexpr std::string_view playTarget = "/play";
constexpr std::string_view busyReason = "Every game is in use";
constexpr std::string_view crowdedReason = "Too many games from your address";
constexpr std::string_view stoppingReason = "The server is stopping";
// xterm.js sets styles inline; ws: and wss: are named because browsers of a
// few years ago did not count them as 'self'.
constexpr std::string_view contentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ws: wss:";

bool equalsIgnoringCase(std::string_view left, std::string_view right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// A port as a Host header may carry it: decimal digits, 0 to 65535.
bool isPort(std::string_view text) {
  unsigned port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() && port <= 65535;
}

// An address as the system reads one, IPv4 dotted quads only without the
// brackets of IPv6.
std::optional<asio::ip::address> addressFrom(std::string_view text) {
  boost::system::error_code error;
  const auto address = asio::ip::make_address(std::string(text), error);
  if (error) return std::nullopt;
  return address;
}

// IPv4 callers of a dual-stack socket arrive as ::ffff:a.b.c.d.
asio::ip::address plain(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

bool servesHost(std::string_view host, const std::vector<std::string>& names) {
  std::string_view name = host;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !isPort(rest.substr(1)))) return false;
    const auto address = addressFrom(host.substr(1, close - 1));
    return address && address->is_v6();
  }
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!isPort(host.substr(colon + 1))) return false;
    name = host.substr(0, colon);
  }
  if (name.empty() || name.find(':') != std::string_view::npos) return false;
  if (const auto address = addressFrom(name)) return address->is_v4();
  if (equalsIgnoringCase(name, "localhost")) return true;
  const std::string lower = lowerCase(name);
  return std::find(names.begin(), names.end(), lower) != names.end();
}

std::string callerOf(const asio::ip::address& peer, std::string_view forwardedFor,
                     const std::vector<asio::ip::address>& proxies) {
  const auto listed = [&proxies](const asio::ip::address& address) {
    return std::find(proxies.begin(), proxies.end(), address) != proxies.end();
  };
  asio::ip::address caller = plain(peer);
  if (listed(caller)) {
    // Each proxy appends the address it was called from, so the entries are
    // read from the right, through the listed proxies, to the first one
    // added by a proxy we trust; those further left are the caller's word.
    std::string_view rest = forwardedFor;
    while (!rest.empty()) {
      const auto comma = rest.rfind(',');
      const std::string entry = trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
      const auto address = addressFrom(entry);
      if (!address) break;
      caller = plain(*address);
      if (!listed(caller)) break;
    }
  }
  if (caller.is_v4()) return caller.to_string();
  auto bytes = caller.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

std::string_view endReason(GameEnd end, std::chrono::steady_clock::duration sinceLastKey,
                           std::optional<std::chrono::minutes> idleLimit) {
  if (end.kind != GameEnd::Kind::exited || end.code != 0) return "error";
  // The game counts from when it read the key, a moment after the bridge
  // passed it on; a second's slack covers that.
  if (idleLimit && sinceLastKey + std::chrono::seconds(1) >= *idleLimit) return "idle";
  return "game";
}

namespace {

// Anything the bridge drops or closes when it stops.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void stop() = 0;
  // Drops a connection that holds a descriptor and nothing anyone waits for,
  // to make room; it leaves the bridge's list of such connections.
  virtual void giveWay() = 0;
};

class HttpConnection;
class GameSession;

}  // namespace

namespace detail {

struct BridgeState {
  BridgeState(asio::io_context& context, BridgeOptions bridgeOptions, GameEvents gameEvents)
      : io(context),
        options(std::move(bridgeOptions)),
        events(std::move(gameEvents)),
        acceptor(context),
        retryTimer(context) {}

  void track(const std::shared_ptr<Connection>& connection) {
    connections.remove_if([](const std::weak_ptr<Connection>& entry) { return entry.expired(); });
    connections.push_back(connection);
  }

  asio::io_context& io;
  BridgeOptions options;
  GameEvents events;
  tcp::acceptor acceptor;
  asio::steady_timer retryTimer;
  bool stopped = false;
  // Games started and not yet reaped, and those being started.
  int games = 0;
  // Pages waiting for a game, first come first.
  std::list<std::weak_ptr<GameSession>> queue;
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
  // Whether the waiting pages are yet to be told their new places.
  bool placesDue = false;
  // Descriptors the bridge held before its first connection, with room for
  // what the event loop and the log open later.
  std::size_t ownDescriptors = 0;
  std::list<std::weak_ptr<Connection>> connections;

  // A pending place for `connection`: the address's own oldest gives way
  // when it has its share, and the oldest of all while every place is taken.
  std::list<PendingPlace>::iterator joinPending(std::weak_ptr<Connection> connection, const std::string& address) {
    if (!address.empty() && countOf(pendingBy, address) >= options.pendingPerAddress) {
      evict(std::find_if(pending.begin(), pending.end(),
                         [&address](const PendingPlace& place) { return place.address == address; }));
    }
    while (!pending.empty() && pending.size() >= options.pendingLimit) evict(pending.begin());
    if (!address.empty()) ++pendingBy[address];
    return pending.insert(pending.end(), {std::move(connection), address});
  }
  void leavePending(std::list<PendingPlace>::iterator place) {
    if (!place->address.empty()) release(pendingBy, place->address);
    pending.erase(place);
  }
  // A connection that gives way leaves its place itself.
  void evict(std::list<PendingPlace>::iterator place) {
    if (place == pending.end()) return;
    if (const auto connection = place->connection.lock()) {
      connection->giveWay();
    } else {
      leavePending(place);
    }
  }

  std::list<HttpPlace>::iterator joinHttp(Connection* connection, const std::string& address) {
    ++httpBy[address];
    return http.insert(http.end(), {connection, address});
  }
  void leaveHttp(std::list<HttpPlace>::iterator place) {
    release(httpBy, place->address);
    http.erase(place);
  }
  // Makes room for one more connection of `address`: past the address's cap
  // its own oldest gives way, past the cap of all the oldest of the address
  // that holds the most, so that a flood evicts itself first. Whether there
  // is room now.
  bool roomForHttp(const std::string& address, const Connection* keep = nullptr) {
    if (!address.empty() && countOf(httpBy, address) >= options.connectionsPerAddress) {
      evictOldestOf(address, keep);
    }
    while (http.size() >= httpRoom()) {
      const auto most = std::max_element(
          httpBy.begin(), httpBy.end(), [](const auto& left, const auto& right) { return left.second < right.second; });
      if (most == httpBy.end() || !evictOldestOf(most->first, keep)) break;
    }
    return http.size() < httpRoom();
  }
  bool evictOldestOf(const std::string& address, const Connection* keep) {
    const auto oldest = std::find_if(http.begin(), http.end(), [&](const HttpPlace& place) {
      return place.address == address && place.connection != keep;
    });
    if (oldest == http.end()) return false;
    oldest->connection->giveWay();
    return true;
  }
  // Plain HTTP connections there is room for: the cap, or fewer when the
  // file limit leaves less after the bridge's own descriptors, the games'
  // (a socket and three more each), one game starting and the WebSockets.
  std::size_t httpRoom() const {
    rlimit limit{};
    std::size_t files = options.connectionLimit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      files = static_cast<std::size_t>(limit.rlim_cur);
    }
    const std::size_t held = ownDescriptors + 3 * static_cast<std::size_t>(games) + 5 + webSockets;
    return std::min(options.connectionLimit, files > held ? files - held : 0);
  }

  static std::size_t countOf(const std::map<std::string, std::size_t>& counts, const std::string& key) {
    const auto entry = counts.find(key);
    return entry == counts.end() ? 0 : entry->second;
  }
  static void release(std::map<std::string, std::size_t>& counts, const std::string& key) {
    const auto entry = counts.find(key);
    if (--entry->second == 0) counts.erase(entry);
  }
};

}  // namespace detail

namespace {

using State = std::shared_ptr<detail::BridgeState>;
using Request = http::request<http::empty_body>;

// Lets waiting pages in while there are game slots; `freedBy` is the caller
// whose game has just given its slot back, if any.
void admitWaiting(const State& state, const std::string& freedBy = {});
void askToShare(const State& state);
void tellPlaces(const State& state);
bool owedAGame(const State& state);
// Out of file descriptors: up to `count` connections still waiting for their
// request give way, oldest first. Whether any did.
bool makeRoomForDescriptors(const State& state, std::size_t count);

bool outOfDescriptors(const std::error_code& error) {
  return error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
}
bool outOfDescriptors(const beast::error_code& error) {
  return error == asio::error::no_descriptors || error == std::errc::too_many_files_open_in_system;
}

// What starting a game holds at once: both ends of two pipes and the pidfd.
constexpr std::size_t descriptorsPerGame = 5;

// One browser's WebSocket: a page waiting in the queue, then a game joined
// to it, then the goodbye.
class GameSession final : public Connection, public std::enable_shared_from_this<GameSession> {
 public:
  GameSession(beast::tcp_stream stream, State state, std::string caller)
      : socket_(std::move(stream)),
        state_(std::move(state)),
        caller_(std::move(caller)),
        closeTimer_(state_->io),
        graceTimer_(state_->io),
        firstKeyTimer_(state_->io),
        shareTimer_(state_->io) {
    ++state_->webSockets;
  }
  ~GameSession() override {
    --state_->webSockets;
    leavePending();
    if (waiting_) state_->queue.erase(queueEntry_);
    stopWaiting();
    giveBackSlot();
    releaseCaller();
  }

  void start(Request request) {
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

  // Told by the bridge when it stops.
  void stop() override {
    if (browser_ == Browser::handshake) {
      browser_ = Browser::gone;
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

  // A game slot is free for this page, which was waiting and has left the
  // queue.
  void admit() {
    state_->queue.erase(queueEntry_);
    stopWaiting();
    takeSlot();
    startGame();
  }
  bool waitingInQueue() const { return waiting_ && browser_ == Browser::open; }
  const std::string& caller() const { return caller_; }
  // Whether this game may be asked to give way: it holds a slot, its game
  // runs and it has not been asked already.
  bool mayShare() const { return holdsSlot_ && game_ && !game_->ended() && !sharing_ && browser_ == Browser::open; }
  bool sharing() const { return sharing_ && holdsSlot_; }
  // Someone from an address without a game waits: this game, its address's
  // newest of two or more, ends after the grace unless by then nobody does.
  void share() {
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
  void tellPlace(std::size_t place) {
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

 private:
  enum class Browser { handshake, open, closing, gone };
  struct Outgoing {
    enum class Kind { text, place, binary } kind;
    std::string payload;
  };

  void accepted(beast::error_code error) {
    // The request is needed only for the handshake; a waiting page keeps
    // as little as it can.
    request_ = {};
    if (error) {
      browser_ = Browser::gone;
      return;
    }
    browser_ = Browser::open;
    if (state_->stopped) {
      sayGoodbye("stopping", {websocket::close_code::going_away, stoppingReason}, stoppingCloseTimeout);
      return;
    }
    const auto countOf = [this](const std::map<std::string, int>& counts) {
      const auto entry = counts.find(caller_);
      return entry == counts.end() ? 0 : entry->second;
    };
    if (countOf(state_->callers) >= state_->options.gamesPerAddress) {
      refuse({websocket::close_code::policy_error, crowdedReason});
      return;
    }
    // Nobody passes a page already waiting.
    const bool gameFree = state_->queue.empty() && state_->games < state_->options.gameLimit;
    if (!gameFree && countOf(state_->waitingBy) >= state_->options.waitingPerAddress) {
      refuse({websocket::close_code::policy_error, crowdedReason});
      return;
    }
    if (!gameFree && state_->queue.size() >= static_cast<std::size_t>(state_->options.queueLimit)) {
      refuse({websocket::close_code::try_again_later, busyReason});
      return;
    }
    ++state_->callers[caller_];
    countsForCaller_ = true;
    readFromBrowser();
    if (gameFree) {
      takeSlot();
      startGame();
      return;
    }
    waiting_ = true;
    ++state_->waitingBy[caller_];
    queueEntry_ = state_->queue.insert(state_->queue.end(), weak_from_this());
    tellPlace(state_->queue.size());
    // A page from an address without a game may be owed one now.
    if (state_->games < state_->options.gameLimit) {
      admitWaiting(state_);
    } else {
      askToShare(state_);
    }
  }

  void takeSlot() {
    ++state_->games;
    holdsSlot_ = true;
    ++state_->playingBy[caller_];
    state_->players.push_back(weak_from_this());
  }

  // Ends the game before it ends by itself, for `reason`, which the page is
  // told once it has been reaped.
  void endEarly(std::string_view reason) {
    if (!game_ || game_->ended() || earlyEnd_) return;
    earlyEnd_ = reason;
    game_->hangUp();
  }

  void startGame() {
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
      giveBackSlot();
      sayGoodbye("error", websocket::close_code::normal, closeTimeout);
      return;
    }
    lastKey_ = std::chrono::steady_clock::now();
    firstKeyTimer_.expires_after(state_->options.firstKeyLimit);
    firstKeyTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error && !self->keyCame_) self->endEarly("unplayed");
    });
    const pid_t pid = game_->pid();
    if (state_->events.started) state_->events.started(pid, state_->games, caller_);
    game_->onExit([self = shared_from_this(), pid](GameEnd end) {
      self->end_ = end;
      self->graceTimer_.cancel();
      self->firstKeyTimer_.cancel();
      self->shareTimer_.cancel();
      self->giveBackSlot();
      self->releaseCallerIfOver();
      if (self->state_->events.ended) self->state_->events.ended(pid, end, self->state_->games, self->caller_);
      self->finishIfOver();
    });
    send(Outgoing::Kind::text, R"({"type":"started"})");
    outgoing_ = std::make_unique<std::array<char, outputChunk>>();
    readFromGame();
  }

  void readFromGame() {
    game_->output().async_read_some(asio::buffer(*outgoing_),
                                    [self = shared_from_this()](beast::error_code error, std::size_t length) {
                                      if (error) {
                                        if (self->browser_ != Browser::gone) self->outputEnded();
                                        return;
                                      }
                                      if (self->browser_ != Browser::open) return;
                                      self->send(Outgoing::Kind::binary, std::string(self->outgoing_->data(), length),
                                                 [self] { self->readFromGame(); });
                                    });
  }

  // The end of the game's output is the end of the game: the player quit,
  // won or died. The browser is told why once the game has been reaped.
  void outputEnded() {
    outputEnded_ = true;
    // A timer of its own: the close's bound may already be running, when the
    // bridge is stopping, and must stay as it is.
    if (!end_) {
      graceTimer_.expires_after(endOfOutputGrace);
      graceTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error && !self->end_ && self->game_) self->game_->hangUp();
      });
    }
    finishIfOver();
  }

  void finishIfOver() {
    if (!outputEnded_ || !end_) return;
    // A game hung up on purpose ends with its status as a hang-up leaves it;
    // the page is told why it was hung up instead.
    const std::string_view reason =
        earlyEnd_ && end_->kind == GameEnd::Kind::exited && end_->code == 0
            ? *earlyEnd_
            : endReason(*end_, std::chrono::steady_clock::now() - lastKey_, state_->options.idleLimit);
    sayGoodbye(reason, websocket::close_code::normal, closeTimeout);
  }

  void readFromBrowser() {
    // A message over messageLimit fails the read, and Beast closes the
    // WebSocket with 1009 (too big) before it reaches the game.
    socket_.async_read(incoming_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) {
        self->browserGone();
        return;
      }
      // Keys typed while waiting would only surprise the player later.
      if (!self->game_ || self->game_->ended() || self->outputEnded_) {
        self->incoming_.clear();
        self->incoming_.shrink_to_fit();
        self->readFromBrowser();
        return;
      }
      self->lastKey_ = std::chrono::steady_clock::now();
      self->keyCame_ = true;
      asio::async_write(self->game_->input(), self->incoming_.data(),
                        [self](beast::error_code writeError, std::size_t) {
                          self->incoming_.clear();
                          // A game that no longer reads its input is ending;
                          // its end closes the WebSocket, and the browser's
                          // close is still to be read.
                          if (writeError) {
                            self->discardFromBrowser();
                            return;
                          }
                          self->readFromBrowser();
                        });
    });
  }

  void discardFromBrowser() {
    socket_.async_read(incoming_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->incoming_.clear();
      if (error) {
        self->browserGone();
        return;
      }
      self->discardFromBrowser();
    });
  }

  // Messages go out one at a time, in order, the close after the last.
  void send(Outgoing::Kind kind, std::string payload, std::function<void()> sent = {}) {
    if (browser_ != Browser::open) return;
    outbox_.push_back({{kind, std::move(payload)}, std::move(sent)});
    state_->load.mostUnsent = std::max(state_->load.mostUnsent, outbox_.size());
    if (outbox_.size() == 1) writeNext();
  }

  void writeNext() {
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

  void sayGoodbye(std::string_view reason, const websocket::close_reason& close, std::chrono::milliseconds bound) {
    if (browser_ != Browser::open) return;
    send(Outgoing::Kind::text, R"({"type":"ended","reason":")" + std::string(reason) + R"("})");
    closeBrowser(close, bound);
  }

  // A refused page holds no game and no place, only a descriptor until its
  // close is answered: it may give way like a silent socket.
  void refuse(const websocket::close_reason& reason) {
    closeBrowser(reason, closeTimeout);
    pendingEntry_ = state_->joinPending(weak_from_this(), caller_);
  }
  void giveWay() override { cutOff(); }
  void leavePending() {
    if (pendingEntry_) state_->leavePending(*std::exchange(pendingEntry_, std::nullopt));
  }

  // Closes once what is queued has gone; a browser that does not answer
  // within `bound` is cut off.
  void closeBrowser(const websocket::close_reason& reason, std::chrono::milliseconds bound) {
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

  void closeNow() {
    closing_ = false;
    socket_.async_close(closeReason_, [self = shared_from_this()](beast::error_code) { self->browserGone(); });
  }

  void cutOff() {
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().close(ignored);
    browserGone();
  }

  // The tab was closed, the network dropped or the bridge is stopping: the
  // game is hung up as a BBS hangs up a door whose caller is gone.
  void browserGone() {
    leavePending();
    if (browser_ == Browser::gone) return;
    browser_ = Browser::gone;
    closeTimer_.cancel();
    leaveQueue();
    if (game_) game_->hangUp();
    releaseCallerIfOver();
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().close(ignored);
  }

  void leaveQueue() {
    if (!waiting_) return;
    stopWaiting();
    state_->queue.erase(queueEntry_);
    admitWaiting(state_);
  }
  void stopWaiting() {
    if (!std::exchange(waiting_, false)) return;
    const auto entry = state_->waitingBy.find(caller_);
    if (--entry->second == 0) state_->waitingBy.erase(entry);
  }

  // The caller's count stands for a game or a place in the queue; it is
  // given back once the browser is gone and so is its game.
  void releaseCaller() {
    if (!std::exchange(countsForCaller_, false)) return;
    const auto entry = state_->callers.find(caller_);
    if (--entry->second == 0) state_->callers.erase(entry);
  }
  void releaseCallerIfOver() {
    if (browser_ == Browser::gone && (!game_ || game_->ended())) releaseCaller();
  }

  void giveBackSlot() {
    if (!std::exchange(holdsSlot_, false)) return;
    --state_->games;
    const auto entry = state_->playingBy.find(caller_);
    if (--entry->second == 0) state_->playingBy.erase(entry);
    state_->players.remove_if([this](const std::weak_ptr<GameSession>& player) {
      const auto session = player.lock();
      return !session || session.get() == this;
    });
    admitWaiting(state_, caller_);
  }

  websocket::stream<beast::tcp_stream> socket_;
  State state_;
  std::string caller_;
  bool countsForCaller_ = false;
  bool holdsSlot_ = false;
  bool waiting_ = false;
  std::size_t place_ = 0;
  // Where it is in the queue while waiting_.
  std::list<std::weak_ptr<GameSession>>::iterator queueEntry_;
  Request request_;
  std::shared_ptr<GameProcess> game_;
  bool outputEnded_ = false;
  std::optional<GameEnd> end_;
  std::chrono::steady_clock::time_point lastKey_;
  bool keyCame_ = false;
  bool sharing_ = false;
  std::optional<std::string_view> earlyEnd_;
  Browser browser_ = Browser::handshake;
  std::deque<std::pair<Outgoing, std::function<void()>>> outbox_;
  bool closing_ = false;
  websocket::close_reason closeReason_;
  asio::steady_timer closeTimer_;
  asio::steady_timer graceTimer_;
  asio::steady_timer firstKeyTimer_;
  asio::steady_timer shareTimer_;
  std::optional<std::list<detail::BridgeState::PendingPlace>::iterator> pendingEntry_;
  // Bounded by read_message_max, which fails a longer message properly.
  beast::flat_buffer incoming_;
  // Only a page with a game has one.
  std::unique_ptr<std::array<char, outputChunk>> outgoing_;
};

int playingFor(const State& state, const std::string& caller) {
  const auto entry = state->playingBy.find(caller);
  return entry == state->playingBy.end() ? 0 : entry->second;
}

// How many addresses that hold no game have a page waiting.
std::ptrdiff_t owedGames(const State& state) {
  return std::count_if(state->waitingBy.begin(), state->waitingBy.end(),
                       [&state](const auto& entry) { return playingFor(state, entry.first) == 0; });
}
bool owedAGame(const State& state) { return owedGames(state) > 0; }

// The page to let in next: the longest waiting from an address without a
// game, other than the one whose game has just ended; then the longest
// waiting from any address without a game; then the longest waiting.
std::shared_ptr<GameSession> nextInLine(const State& state, const std::string& freedBy) {
  std::shared_ptr<GameSession> ownAddress;
  std::shared_ptr<GameSession> anyAddress;
  for (const auto& entry : state->queue) {
    const auto session = entry.lock();
    if (!session || !session->waitingInQueue()) continue;
    if (playingFor(state, session->caller()) > 0) {
      if (!anyAddress) anyAddress = session;
    } else if (session->caller() != freedBy || freedBy.empty()) {
      return session;
    } else if (!ownAddress) {
      ownAddress = session;
    }
  }
  return ownAddress ? ownAddress : anyAddress;
}

// While a page from an address without a game waits and no slot is free, as
// many games as there are such pages, each the newest of an address with two
// or more, are asked to give way.
void askToShare(const State& state) {
  if (state->games < state->options.gameLimit) return;
  std::ptrdiff_t wanted = owedGames(state);
  if (wanted == 0) return;
  // Games already giving way count against those owed, and an address
  // keeps one game that is not.
  std::map<std::string, int> keeping;
  for (const auto& entry : state->players) {
    if (const auto session = entry.lock()) {
      if (session->sharing()) {
        --wanted;
      } else {
        ++keeping[session->caller()];
      }
    }
  }
  for (auto entry = state->players.rbegin(); entry != state->players.rend() && wanted > 0; ++entry) {
    const auto session = entry->lock();
    if (!session || !session->mayShare() || keeping[session->caller()] < 2) continue;
    --keeping[session->caller()];
    --wanted;
    session->share();
  }
}

void admitWaiting(const State& state, const std::string& freedBy) {
  if (state->stopped) return;
  while (state->games < state->options.gameLimit) {
    const auto next = nextInLine(state, freedBy);
    if (!next) break;
    next->admit();
  }
  tellPlaces(state);
  askToShare(state);
}

// The places are told once for all the changes of one turn of the event
// loop: a crowd leaving at once costs one pass over the line, not one each.
void tellPlaces(const State& state) {
  if (std::exchange(state->placesDue, true)) return;
  asio::post(state->io, [state] {
    state->placesDue = false;
    if (state->stopped) return;
    std::size_t place = 0;
    for (const auto& entry : state->queue) {
      if (const auto session = entry.lock()) session->tellPlace(++place);
    }
  });
}

// One browser connection before any WebSocket: requests for the page's files,
// and the upgrade that starts a game or a wait for one.
class HttpConnection final : public Connection, public std::enable_shared_from_this<HttpConnection> {
 public:
  // `address` is the peer's caller, or empty for a listed proxy, whose
  // connections count by their caller once a request names it.
  HttpConnection(tcp::socket socket, State state, const std::string& address)
      : stream_(std::move(socket)), state_(std::move(state)), address_(address), rateTimer_(state_->io) {
    httpEntry_ = state_->joinHttp(this, address_);
  }
  ~HttpConnection() override {
    leavePending();
    leaveHttp();
  }

  void start() { readRequest(); }

  void stop() override {
    leavePending();
    leaveHttp();
    rateTimer_.cancel();
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }
  void giveWay() override { stop(); }

 private:
  void readRequest() {
    parser_.emplace();
    parser_->header_limit(headerLimit);
    stream_.expires_after(requestTimeout);
    joinPending();
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->answer(error); });
  }

  // Until its request has come whole, a connection is one that may be
  // hoarded; the oldest of them give way to new ones, an address's own
  // first once it has its share.
  void joinPending() {
    leavePending();
    pendingEntry_ = state_->joinPending(weak_from_this(), address_);
  }
  void leavePending() {
    if (pendingEntry_) state_->leavePending(*std::exchange(pendingEntry_, std::nullopt));
  }
  void leaveHttp() {
    if (httpEntry_) state_->leaveHttp(*std::exchange(httpEntry_, std::nullopt));
  }

  // A proxy's connection counts by the caller its first request names, and
  // takes its place under that caller's cap.
  bool countByCaller(const Request& request) {
    if (!address_.empty() || !httpEntry_) return true;
    beast::error_code error;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(error);
    if (error) return false;
    address_ = callerOf(peer.address(), forwardedFor(request), state_->options.proxies);
    leaveHttp();
    if (!state_->roomForHttp(address_, this)) return false;
    httpEntry_ = state_->joinHttp(this, address_);
    return true;
  }
  static std::string forwardedFor(const Request& request) {
    std::string forwardedFor;
    for (auto [field, end] = request.equal_range("X-Forwarded-For"); field != end; ++field) {
      if (!forwardedFor.empty()) forwardedFor += ',';
      forwardedFor += field->value();
    }
    return forwardedFor;
  }

  void answer(beast::error_code error) {
    leavePending();
    // A request that is too long, malformed, has a body or never ends gets
    // no answer: the connection is simply closed.
    if (error) {
      finish();
      return;
    }
    Request request = parser_->release();
    if (!countByCaller(request)) {
      finish();
      return;
    }
    // A proxy in front may read one of two names or origins and this server
    // the other, so a request with two is malformed, as HTTP says it is.
    if (request.count(http::field::host) > 1 || request.count(http::field::origin) > 1) {
      send(message(request, http::status::bad_request, "One Host and at most one Origin, please.\n"));
      return;
    }
    // Only names no other site can point at this server are answered, so a
    // page on a rebinding DNS name can neither read the page nor start games.
    if (!servesHost(request[http::field::host], state_->options.hosts)) {
      send(message(request, http::status::forbidden, "This server does not answer to that name.\n"));
      return;
    }
    if (websocket::is_upgrade(request)) {
      upgrade(std::move(request));
      return;
    }
    if (request.method() != http::verb::get) {
      send(message(request, http::status::method_not_allowed, "Only GET is served here.\n"));
      return;
    }
    const Reply page = state_->options.page.answer(request.target(), request[http::field::accept_encoding],
                                                   request[http::field::if_none_match]);
    if (page.status != ReplyStatus::notFound) {
      const bool modified = page.status == ReplyStatus::ok;
      http::response<http::span_body<const char>> response{modified ? http::status::ok : http::status::not_modified,
                                                           request.version()};
      headers(response);
      response.set(http::field::content_type, page.file->contentType);
      response.set(http::field::cache_control, page.file->cacheControl);
      response.set(http::field::etag, page.representation->etag);
      if (page.varies) response.set(http::field::vary, "Accept-Encoding");
      if (page.representation->encoding != Encoding::identity) {
        response.set(http::field::content_encoding, encodingName(page.representation->encoding));
      }
      if (modified) response.body() = {page.representation->body.data(), page.representation->body.size()};
      response.keep_alive(request.keep_alive());
      response.prepare_payload();
      // A 304 has no body, and a length there would have to be the 200's.
      if (!modified) response.erase(http::field::content_length);
      send(std::move(response));
      return;
    }
    // Browsers ask for an icon unprompted; there is none, and saying so
    // without a 404 keeps the page's console clean.
    if (request.target() == "/favicon.ico") {
      send(message(request, http::status::no_content, ""));
      return;
    }
    send(message(request, http::status::not_found, "Not found.\n"));
  }

  void upgrade(Request request) {
    if (request.target() != playTarget) {
      send(message(request, http::status::not_found, "Not found.\n"));
      return;
    }
    if (!sameOrigin(request)) {
      send(message(request, http::status::forbidden, "Games are played from this server's own page.\n"));
      return;
    }
    beast::error_code error;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(error);
    if (error) {
      finish();
      return;
    }
    // The WebSocket counts under the caps of games from here on.
    leaveHttp();
    rateTimer_.cancel();
    auto session = std::make_shared<GameSession>(
        std::move(stream_), state_, callerOf(peer.address(), forwardedFor(request), state_->options.proxies));
    state_->track(session);
    session->start(std::move(request));
  }

  // Browsers send the page's origin with every WebSocket; one from another
  // site's page could otherwise fill the games from a visitor's browser. The
  // Host it is compared with has passed servesHost.
  static bool sameOrigin(const Request& request) {
    const auto origin = request.find(http::field::origin);
    if (origin == request.end()) return true;
    const std::string_view host = request[http::field::host];
    const std::string_view value = origin->value();
    for (const std::string_view scheme : {"http://", "https://"}) {
      if (value.size() > scheme.size() && equalsIgnoringCase(value.substr(0, scheme.size()), scheme)) {
        return equalsIgnoringCase(value.substr(scheme.size()), host);
      }
    }
    return false;
  }

  template <class Response>
  static void headers(Response& response) {
    response.set(http::field::server, "knuckleboondock-web");
    response.set(http::field::cache_control, "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Content-Security-Policy", contentSecurityPolicy);
  }

  static http::response<http::string_body> message(const Request& request, http::status status, std::string text) {
    http::response<http::string_body> response{status, request.version()};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    if (status == http::status::method_not_allowed) response.set(http::field::allow, "GET");
    headers(response);
    response.body() = std::move(text);
    response.keep_alive(request.keep_alive() && status != http::status::forbidden &&
                        status != http::status::bad_request);
    response.prepare_payload();
    return response;
  }

  // A response and its serializer, which must stay where they are while it
  // is written.
  template <class Body>
  struct Outgoing {
    explicit Outgoing(http::response<Body> message) : response(std::move(message)), serializer(response) {}
    http::response<Body> response;
    http::response_serializer<Body> serializer;
  };

  // A response is written for as long as the browser takes it at a rate a
  // slow link manages; one that takes less than the minimum in a window is
  // a reader hoarding the descriptor, and is dropped.
  template <class Body>
  void send(http::response<Body> response) {
    auto outgoing = std::make_shared<Outgoing<Body>>(std::move(response));
    stream_.expires_never();
    writing_ = true;
    if (!watchingRate_) watchRate();
    writeSome(std::move(outgoing));
  }

  template <class Body>
  void writeSome(std::shared_ptr<Outgoing<Body>> outgoing) {
    http::async_write_some(stream_, outgoing->serializer,
                           [self = shared_from_this(), outgoing](beast::error_code error, std::size_t length) {
                             self->written_ += length;
                             if (error) {
                               self->finish();
                               return;
                             }
                             if (!outgoing->serializer.is_done()) {
                               self->writeSome(outgoing);
                               return;
                             }
                             self->writing_ = false;
                             if (!outgoing->response.keep_alive() || self->state_->stopped) {
                               self->finish();
                               return;
                             }
                             self->readRequest();
                           });
  }

  // What the browser has taken of all that was written: the system holds
  // the rest, and may hold megabytes, waking a writer only once a good part
  // of them has gone, so what the writes alone show would come in bursts.
  std::size_t taken() {
    int unsent = 0;
    if (::ioctl(stream_.socket().native_handle(), SIOCOUTQ, &unsent) != 0 || unsent < 0) unsent = 0;
    const auto held = static_cast<std::size_t>(unsent);
    return written_ > held ? written_ - held : 0;
  }

  void watchRate() {
    watchingRate_ = true;
    takenBefore_ = taken();
    rateTimer_.expires_after(state_->options.slowReadWindow);
    rateTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
      self->watchingRate_ = false;
      if (error) return;
      const std::size_t taken = self->taken();
      // Judged only while there is something it has not taken.
      if (!self->writing_ && taken == self->written_) return;
      if (taken - self->takenBefore_ < self->state_->options.slowReadBytes) {
        self->finish();
        return;
      }
      self->watchRate();
    });
  }

  void finish() {
    leavePending();
    leaveHttp();
    rateTimer_.cancel();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  State state_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::string address_;
  std::optional<std::list<detail::BridgeState::PendingPlace>::iterator> pendingEntry_;
  std::optional<std::list<detail::BridgeState::HttpPlace>::iterator> httpEntry_;
  asio::steady_timer rateTimer_;
  bool writing_ = false;
  bool watchingRate_ = false;
  std::size_t written_ = 0;
  std::size_t takenBefore_ = 0;
};

bool makeRoomForDescriptors(const State& state, std::size_t count) {
  std::size_t freed = 0;
  while (freed < count && !state->pending.empty()) {
    if (!state->pending.front().connection.expired()) ++freed;
    state->evict(state->pending.begin());
  }
  return freed > 0;
}

void acceptNext(const State& state) {
  state->acceptor.async_accept([state](beast::error_code error, tcp::socket socket) {
    if (state->stopped) return;
    if (error) {
      // Out of file descriptors: a connection still waiting for its request
      // gives way, or else one timed wait, not a spin on the same error.
      if (outOfDescriptors(error) && makeRoomForDescriptors(state, 1)) {
        acceptNext(state);
        return;
      }
      if (error == asio::error::connection_aborted) {
        acceptNext(state);
        return;
      }
      state->retryTimer.expires_after(acceptPause);
      state->retryTimer.async_wait([state](beast::error_code timerError) {
        if (!timerError && !state->stopped) acceptNext(state);
      });
      return;
    }
    // The caps count the peer; a listed proxy's connections count by their
    // caller once their request names one.
    beast::error_code peerError;
    const tcp::endpoint peer = socket.remote_endpoint(peerError);
    if (peerError) {
      acceptNext(state);
      return;
    }
    const auto& proxies = state->options.proxies;
    const bool proxied = std::find(proxies.begin(), proxies.end(), plain(peer.address())) != proxies.end();
    const std::string address = proxied ? std::string() : callerOf(peer.address(), "", proxies);
    if (!state->roomForHttp(address)) {
      acceptNext(state);
      return;
    }
    auto connection = std::make_shared<HttpConnection>(std::move(socket), state, address);
    state->track(connection);
    connection->start();
    acceptNext(state);
  });
}

}  // namespace

Bridge::Bridge(asio::io_context& io, BridgeOptions options, GameEvents events)
    : state_(std::make_shared<detail::BridgeState>(io, std::move(options), std::move(events))) {
  tcp::acceptor& acceptor = state_->acceptor;
  acceptor.open(state_->options.endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(state_->options.endpoint);
  acceptor.listen();
  // Every descriptor the bridge has opened so far has a lower number than
  // the acceptor's; the signal set and the log may open a few more.
  state_->ownDescriptors = static_cast<std::size_t>(acceptor.native_handle()) + 1 + 8;
  acceptNext(state_);
}

Bridge::~Bridge() { stop(); }

tcp::endpoint Bridge::endpoint() const { return state_->acceptor.local_endpoint(); }

BridgeLoad Bridge::load() const { return state_->load; }

void Bridge::stop() {
  if (std::exchange(state_->stopped, true)) return;
  beast::error_code ignored;
  state_->acceptor.close(ignored);
  state_->retryTimer.cancel();
  // Those waiting are told, like those playing, and let in no more: each
  // leaves the queue as it is told.
  const auto connections = std::move(state_->connections);
  for (const std::weak_ptr<Connection>& entry : connections) {
    if (const auto connection = entry.lock()) connection->stop();
  }
}

}  // namespace kb::web
