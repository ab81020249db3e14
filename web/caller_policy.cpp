// The Host, Origin and X-Forwarded-For rules, and the few text and address
// readers they share.
#include "web/caller_policy.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <system_error>

namespace kb::web {

namespace asio = boost::asio;

namespace {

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

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

asio::ip::address plain(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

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

bool originIsHost(std::string_view origin, std::string_view host) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (origin.size() > scheme.size() && equalsIgnoringCase(origin.substr(0, scheme.size()), scheme)) {
      return equalsIgnoringCase(origin.substr(scheme.size()), host);
    }
  }
  return false;
}

}  // namespace kb::web
