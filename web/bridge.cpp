// The web front's server on Boost.Beast: HTTP for the page's few files, one
// WebSocket per game, and the limits that make it safe to open to the public.
#include "web/bridge.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <list>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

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
// The game's output goes out as it comes, at most this much a message.
constexpr std::size_t outputChunk = 4096;
// When accepting fails (out of file descriptors), wait this long to retry.
constexpr std::chrono::milliseconds acceptPause{100};

constexpr std::string_view playTarget = "/play";
constexpr std::string_view busyReason = "Every game is in use; please try again in a few minutes.";
// xterm.js sets styles inline; ws: and wss: are named because browsers of a
// few years ago did not count them as 'self'.
constexpr std::string_view contentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ws: wss:";

// Anything the bridge drops when it stops.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void drop() = 0;
};

}  // namespace

namespace detail {

struct BridgeState {
  BridgeState(asio::io_context& context, BridgeOptions bridgeOptions, GameEvents gameEvents)
      : io(context),
        options(std::move(bridgeOptions)),
        events(std::move(gameEvents)),
        acceptor(context),
        retryTimer(context) {}

  // Games started and not yet reaped, and those being set up for a browser
  // already let in.
  bool takeGameSlot() {
    if (games >= options.gameLimit) return false;
    ++games;
    return true;
  }
  void giveBackGameSlot() { --games; }

  void track(const std::shared_ptr<Connection>& connection) {
    connections.remove_if([](const std::weak_ptr<Connection>& entry) { return entry.expired(); });
    connections.push_back(connection);
  }

  asio::io_context& io;
  BridgeOptions options;
  GameEvents events;
  tcp::acceptor acceptor;
  asio::steady_timer retryTimer;
  int games = 0;
  bool stopped = false;
  std::list<std::weak_ptr<Connection>> connections;
};

}  // namespace detail

namespace {

using State = std::shared_ptr<detail::BridgeState>;
using Request = http::request<http::empty_body>;

// A game joined to one browser's WebSocket.
class GameSession final : public Connection, public std::enable_shared_from_this<GameSession> {
 public:
  enum class Admission { admitted, busy };

  GameSession(beast::tcp_stream stream, State state, Admission admission)
      : socket_(std::move(stream)), state_(std::move(state)), holdsSlot_(admission == Admission::admitted) {}
  ~GameSession() override { giveBackSlot(); }

  void start(Request request) {
    request_ = std::move(request);
    beast::get_lowest_layer(socket_).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = requestTimeout;
    timeout.idle_timeout = idleTimeout;
    timeout.keep_alive_pings = true;
    socket_.set_option(timeout);
    socket_.read_message_max(messageLimit);
    socket_.binary(true);
    socket_.async_accept(request_, [self = shared_from_this()](beast::error_code error) { self->accepted(error); });
  }

  void drop() override {
    browserGone();
    beast::get_lowest_layer(socket_).close();
  }

 private:
  enum class Browser { open, closing, gone };

  void accepted(beast::error_code error) {
    if (error) {
      browser_ = Browser::gone;
      return;
    }
    if (!holdsSlot_) {
      closeBrowser({websocket::close_code::try_again_later, busyReason});
      return;
    }
    if (state_->stopped) {
      closeBrowser(websocket::close_code::going_away);
      return;
    }
    try {
      game_ = GameProcess::start(state_->io, state_->options.launch);
    } catch (const std::system_error& failure) {
      std::fprintf(stderr, "knuckleboondock-web: cannot start a game: %s\n", failure.what());
      giveBackSlot();
      closeBrowser(websocket::close_code::internal_error);
      return;
    }
    const pid_t pid = game_->pid();
    if (state_->events.started) state_->events.started(pid, state_->games);
    game_->onExit([self = shared_from_this(), pid](int status) {
      self->giveBackSlot();
      if (self->state_->events.ended) self->state_->events.ended(pid, status, self->state_->games);
    });
    readFromGame();
    readFromBrowser();
  }

  void readFromGame() {
    game_->output().async_read_some(
        asio::buffer(outgoing_), [self = shared_from_this()](beast::error_code error, std::size_t length) {
          // The end of the game's output is the end of the game: the player
          // quit, won or died. The browser is told so properly.
          if (error) {
            self->closeBrowser(websocket::close_code::normal);
            return;
          }
          if (self->browser_ != Browser::open) return;
          self->socket_.async_write(asio::buffer(self->outgoing_.data(), length),
                                    [self](beast::error_code writeError, std::size_t) {
                                      if (writeError) {
                                        self->browserGone();
                                        return;
                                      }
                                      self->readFromGame();
                                    });
        });
  }

  void readFromBrowser() {
    // A message over messageLimit fails the read, and Beast closes the
    // WebSocket with 1009 (too big) before it reaches the game.
    socket_.async_read(incoming_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) {
        self->browserGone();
        return;
      }
      asio::async_write(self->game_->input(), self->incoming_.data(),
                        [self](beast::error_code writeError, std::size_t) {
                          self->incoming_.clear();
                          // A game that no longer reads its input is ending;
                          // the end of its output closes the WebSocket.
                          if (writeError) return;
                          self->readFromBrowser();
                        });
    });
  }

  void closeBrowser(const websocket::close_reason& reason) {
    if (browser_ != Browser::open) return;
    browser_ = Browser::closing;
    socket_.async_close(reason, [self = shared_from_this()](beast::error_code) { self->browser_ = Browser::gone; });
  }

  // The tab was closed, the network dropped or the bridge is stopping: the
  // game is hung up as a BBS hangs up a door whose caller is gone.
  void browserGone() {
    browser_ = Browser::gone;
    if (game_) game_->hangUp();
  }

  void giveBackSlot() {
    if (std::exchange(holdsSlot_, false)) state_->giveBackGameSlot();
  }

  websocket::stream<beast::tcp_stream> socket_;
  State state_;
  bool holdsSlot_;
  Request request_;
  std::shared_ptr<GameProcess> game_;
  Browser browser_ = Browser::open;
  // Bounded by read_message_max, which fails a longer message properly.
  beast::flat_buffer incoming_;
  std::array<char, outputChunk> outgoing_{};
};

// One browser connection before any WebSocket: requests for the page's files,
// and the upgrade that starts a game.
class HttpConnection final : public Connection, public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(tcp::socket socket, State state) : stream_(std::move(socket)), state_(std::move(state)) {}

  void start() { readRequest(); }

  void drop() override { stream_.close(); }

 private:
  void readRequest() {
    parser_.emplace();
    parser_->header_limit(headerLimit);
    stream_.expires_after(requestTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->answer(error); });
  }

  void answer(beast::error_code error) {
    // A request that is too long, malformed, has a body or never ends gets
    // no answer: the connection is simply closed.
    if (error) {
      finish();
      return;
    }
    Request request = parser_->release();
    if (websocket::is_upgrade(request)) {
      upgrade(std::move(request));
      return;
    }
    if (request.method() != http::verb::get) {
      send(message(request, http::status::method_not_allowed, "Only GET is served here.\n"));
      return;
    }
    for (const PageFile& file : state_->options.page) {
      if (request.target() == file.target) {
        http::response<http::span_body<const char>> response{http::status::ok, request.version()};
        response.set(http::field::content_type, file.contentType);
        headers(response);
        response.body() = {file.body.data(), file.body.size()};
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        send(std::move(response));
        return;
      }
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
    const auto admission =
        state_->takeGameSlot() ? GameSession::Admission::admitted : GameSession::Admission::busy;
    auto session = std::make_shared<GameSession>(std::move(stream_), state_, admission);
    state_->track(session);
    session->start(std::move(request));
  }

  // Browsers send the page's origin with every WebSocket; one from another
  // site's page could otherwise fill the games from a visitor's browser.
  static bool sameOrigin(const Request& request) {
    const auto origin = request.find(http::field::origin);
    if (origin == request.end()) return true;
    const std::string host(request[http::field::host]);
    return origin->value() == "http://" + host || origin->value() == "https://" + host;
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
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    return response;
  }

  template <class Body>
  void send(http::response<Body> response) {
    auto shared = std::make_shared<http::response<Body>>(std::move(response));
    http::async_write(stream_, *shared, [self = shared_from_this(), shared](beast::error_code error, std::size_t) {
      if (error || !shared->keep_alive()) {
        self->finish();
        return;
      }
      self->readRequest();
    });
  }

  void finish() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  State state_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
};

void acceptNext(const State& state) {
  state->acceptor.async_accept([state](beast::error_code error, tcp::socket socket) {
    if (state->stopped) return;
    if (error) {
      // Most likely out of file descriptors: one timed wait, not a spin on
      // the same error.
      state->retryTimer.expires_after(acceptPause);
      state->retryTimer.async_wait([state](beast::error_code timerError) {
        if (!timerError && !state->stopped) acceptNext(state);
      });
      return;
    }
    auto connection = std::make_shared<HttpConnection>(std::move(socket), state);
    state->track(connection);
    connection->start();
    acceptNext(state);
  });
}

std::string readWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("the page's file " + path.string() + " is missing");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<PageFile> loadPage(const std::filesystem::path& directory) {
  struct Entry {
    const char* target;
    const char* file;
    const char* contentType;
  };
  static constexpr Entry entries[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/page.js", "page.js", "text/javascript; charset=utf-8"},
      {"/xterm.mjs", "xterm.mjs", "text/javascript; charset=utf-8"},
      {"/xterm.css", "xterm.css", "text/css; charset=utf-8"},
      {"/addon-webgl.mjs", "addon-webgl.mjs", "text/javascript; charset=utf-8"},
      {"/help.html", "help.html", "text/html; charset=utf-8"},
  };
  std::vector<PageFile> page;
  for (const Entry& entry : entries) page.push_back({entry.target, entry.contentType, readWhole(directory / entry.file)});
  return page;
}

Bridge::Bridge(asio::io_context& io, BridgeOptions options, GameEvents events)
    : state_(std::make_shared<detail::BridgeState>(io, std::move(options), std::move(events))) {
  tcp::acceptor& acceptor = state_->acceptor;
  acceptor.open(state_->options.endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(state_->options.endpoint);
  acceptor.listen();
  acceptNext(state_);
}

Bridge::~Bridge() { stop(); }

tcp::endpoint Bridge::endpoint() const { return state_->acceptor.local_endpoint(); }

void Bridge::stop() {
  if (std::exchange(state_->stopped, true)) return;
  beast::error_code ignored;
  state_->acceptor.close(ignored);
  state_->retryTimer.cancel();
  for (const std::weak_ptr<Connection>& entry : state_->connections) {
    if (const auto connection = entry.lock()) connection->drop();
  }
  state_->connections.clear();
}

}  // namespace kb::web
