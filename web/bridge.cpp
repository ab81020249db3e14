// The web front's server on Boost.Beast: HTTP for the page's few files, one
// WebSocket per game or per place in the queue, and the limits that make it
// safe to open to the public. This part listens and accepts; each connection
// is served by its own part (http_connection, game_session).
#include "web/bridge.h"

#include <algorithm>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>

#include "web/bridge_state.h"
#include "web/http_connection.h"

namespace kb::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

using detail::State;

// When accepting fails with nothing to give way, wait this long to retry.
constexpr std::chrono::milliseconds acceptPause{100};

void acceptNext(const State& state) {
  state->acceptor.async_accept([state](beast::error_code error, tcp::socket socket) {
    if (state->stopped) return;
    if (error) {
      // Out of file descriptors: a connection still waiting for its request
      // gives way, or else one timed wait, not a spin on the same error.
      if (detail::outOfDescriptors(error) && detail::makeRoomForDescriptors(state, 1)) {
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
    detail::serveHttp(std::move(socket), state, address);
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
  state_->placesTimer.cancel();
  // Those waiting are told, like those playing, and let in no more: each
  // leaves the queue as it is told.
  const auto connections = std::move(state_->connections);
  for (const std::weak_ptr<detail::Connection>& entry : connections) {
    if (const auto connection = entry.lock()) connection->stop();
  }
}

}  // namespace kb::web
