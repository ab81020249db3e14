// Which Host names the bridge answers, which Origins may open a game, and
// which caller a connection counts for behind the SysOp's proxies.
#include "web/caller_policy.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <gtest/gtest.h>

namespace {

namespace asio = boost::asio;

TEST(ServesHost, AddressesLocalhostAndListedNamesWithAnyPortAndNothingElse) {
  const std::vector<std::string> names{"games.example.org"};
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1", true},
      {"203.0.113.9:8080", true},
      {"[::1]", true},
      {"[2001:db8::5]:443", true},
      {"localhost", true},
      {"LocalHost:80", true},
      {"games.example.org", true},
      {"GAMES.example.org:8080", true},
      {"", false},
      {"evil.example", false},
      {"localhost.evil.example", false},
      {"127.0.0.1.evil.example", false},
      {"games.example.org.evil.example", false},
      {"example.org", false},
      // IPv6 only in brackets, IPv4 only as a dotted quad.
      {"::1", false},
      {"[127.0.0.1]", false},
      {"[::1", false},
      {"[::1]x", false},
      {"2130706433", false},
      {"127.1", false},
      {"localhost:", false},
      {"localhost:99999", false},
      {"localhost:80:80", false},
      {":80", false},
  };
  for (const auto& [host, served] : cases) {
    EXPECT_EQ(kb::web::servesHost(host, names), served) << '"' << host << '"';
  }
}

TEST(CallerOf, BelievesForwardedForOnlyFromAListedProxyAndCountsIpv6ByNetwork) {
  const auto address = [](const char* text) { return asio::ip::make_address(text); };
  const std::vector<asio::ip::address> proxies{address("10.0.0.1"), address("10.0.0.2")};
  struct Case {
    const char* peer;
    const char* forwardedFor;
    const char* caller;
  };
  const Case cases[] = {
      {"192.0.2.1", "", "192.0.2.1"},
      // Not a proxy: what it says of itself counts for nothing.
      {"192.0.2.1", "198.51.100.1", "192.0.2.1"},
      {"10.0.0.1", "198.51.100.1", "198.51.100.1"},
      {"::ffff:10.0.0.1", "198.51.100.1", "198.51.100.1"},
      // Only the entry the proxy added; those before it are the caller's word.
      {"10.0.0.1", "203.0.113.66, 198.51.100.1", "198.51.100.1"},
      // A chain of listed proxies is passed through.
      {"10.0.0.1", "203.0.113.66,198.51.100.1, 10.0.0.2", "198.51.100.1"},
      // A proxy that says nothing, or nothing readable, is the caller.
      {"10.0.0.1", "", "10.0.0.1"},
      {"10.0.0.1", "unknown", "10.0.0.1"},
      {"2001:db8:1:2:aaaa::1", "", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:bbbb::7", "", "2001:db8:1:2::/64"},
      {"10.0.0.1", "2001:db8:9:9::1", "2001:db8:9:9::/64"},
      {"::ffff:192.0.2.1", "", "192.0.2.1"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(kb::web::callerOf(address(test.peer), test.forwardedFor, proxies), test.caller)
        << test.peer << " / " << test.forwardedFor;
  }
}

TEST(OriginIsHost, OnlyTheServersOwnPageOverHttpOrHttps) {
  struct Case {
    const char* origin;
    const char* host;
    bool same;
  };
  const Case cases[] = {
      {"http://localhost:8080", "localhost:8080", true},
      {"https://games.example.org", "games.example.org", true},
      {"HTTPS://Games.Example.ORG", "games.example.org", true},
      {"http://[::1]:8080", "[::1]:8080", true},
      {"http://localhost:8080", "localhost:9090", false},
      {"http://localhost", "localhost:8080", false},
      {"http://evil.example", "localhost", false},
      {"http://localhost/", "localhost", false},
      {"ws://localhost", "localhost", false},
      {"ftp://localhost", "localhost", false},
      {"localhost", "localhost", false},
      {"null", "localhost", false},
      {"http://", "", false},
      {"", "", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(kb::web::originIsHost(test.origin, test.host), test.same) << test.origin << " / " << test.host;
  }
}

TEST(Plain, ReadsAnIpv4MappedAddressAsIpv4AndLeavesOthersAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"192.0.2.1", "192.0.2.1"},
      {"2001:db8::1", "2001:db8::1"},
      {"::1", "::1"},
  };
  for (const auto& [address, plain] : cases) {
    const auto read = kb::web::plain(asio::ip::make_address(address));
    EXPECT_EQ(read.to_string(), plain) << address;
    EXPECT_EQ(read.is_v4(), std::string_view(plain).find(':') == std::string_view::npos) << address;
  }
}

}  // namespace
