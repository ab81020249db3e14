// The plain HTTP connection: the page's files with their caching and
// compression, the Host and Origin checks, the slow-reader rule and the
// upgrade to a game's WebSocket.
#include "web/http_connection.h"

#include <optional>
#include <string_view>
#include <utility>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "web/caller_policy.h"
#include "web/game_session.h"

namespace kb::web::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A browser's request head may be this long; the page needs far less.
constexpr std::uint32_t headerLimit = 8192;

constexpr std::string_view playTarget = "/play";
// xterm.js sets styles inline; ws: and wss: are named because browsers of a
// few years ago did not count them as 'self'.
constexpr std::string_view contentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ws: wss:";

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
      send(fileResponse(request, page));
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

  // One of the page's files, or a 304 when the browser has it already.
  static http::response<http::span_body<const char>> fileResponse(const Request& request, const Reply& page) {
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
    return response;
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
    // Not make_shared: the bridge's lists keep weak pointers a while after
    // a page has gone, and those would keep its whole memory with them.
    std::shared_ptr<GameSession> session(new GameSession(
        std::move(stream_), state_, callerOf(peer.address(), forwardedFor(request), state_->options.proxies)));
    state_->track(session);
    session->start(std::move(request));
  }

  // Browsers send the page's origin with every WebSocket; one from another
  // site's page could otherwise fill the games from a visitor's browser. The
  // Host it is compared with has passed servesHost.
  static bool sameOrigin(const Request& request) {
    const auto origin = request.find(http::field::origin);
    if (origin == request.end()) return true;
    return originIsHost(origin->value(), request[http::field::host]);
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
}  // namespace

void serveHttp(tcp::socket socket, const State& state, const std::string& address) {
  // Not make_shared, as for a game session.
  std::shared_ptr<HttpConnection> connection(new HttpConnection(std::move(socket), state, address));
  state->track(connection);
  connection->start();
}

}  // namespace kb::web::detail
