// One browser connection before any WebSocket: requests for the page's
// files, answered only under the names the bridge serves, read no slower
// than a slow link reads, and the upgrade that starts a game or a wait for
// one.
#pragma once

#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "web/bridge_state.h"

namespace kb::web::detail {

// Serves `socket` until it is closed, dropped or upgraded. `address` is the
// peer's caller, or empty for a listed proxy, whose connections count by
// their caller once a request names it.
void serveHttp(boost::asio::ip::tcp::socket socket, const State& state, const std::string& address);

}  // namespace kb::web::detail
