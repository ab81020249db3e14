// Who is calling and by what name: the Host names the bridge answers, the
// Origin its WebSockets must come from, and the caller a per-address cap
// counts, read through the reverse proxies the SysOp lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace kb::web {

// Whether the bridge answers a request with this Host header: an IPv4
// address, a bracketed IPv6 address, localhost or one of `names` (lower
// case), each with or without a port. Nothing a rebinding DNS name can pass.
bool servesHost(std::string_view host, const std::vector<std::string>& names);

// The caller a per-address cap counts: the peer's address, or, when the peer
// is one of `proxies`, the nearest address in X-Forwarded-For that is not a
// listed proxy. IPv6 callers count by their /64 network, which one caller
// usually holds whole.
std::string callerOf(const boost::asio::ip::address& peer, std::string_view forwardedFor,
                     const std::vector<boost::asio::ip::address>& proxies);

// Whether an Origin header names the page of the site at `host` (a Host that
// has passed servesHost), over http or https.
bool originIsHost(std::string_view origin, std::string_view host);

// IPv4 callers of a dual-stack socket arrive as ::ffff:a.b.c.d; this is the
// plain IPv4 address for them, and any other address as it is.
boost::asio::ip::address plain(const boost::asio::ip::address& address);

}  // namespace kb::web
