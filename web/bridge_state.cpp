// The bridge's shared state: the places of the connections that may give way
// to new ones, and the room the file limit leaves.
#include "web/bridge_state.h"

#include <algorithm>

#include <malloc.h>
#include <sys/resource.h>

#include <boost/asio/error.hpp>

namespace kb::web::detail {

namespace {

// A line this long holds some half a megabyte of the web front's memory.
constexpr std::size_t longQueue = 64;

}  // namespace

BridgeState::BridgeState(boost::asio::io_context& context, BridgeOptions bridgeOptions, GameEvents gameEvents)
    : io(context),
      options(std::move(bridgeOptions)),
      events(std::move(gameEvents)),
      acceptor(context),
      retryTimer(context),
      placesTimer(context) {}

void BridgeState::track(const std::shared_ptr<Connection>& connection) {
  // The gone are forgotten once they may be half the list, so that a flood
  // of connections costs no walk of the whole list for each one.
  if (connections.size() >= 2 * connectionsKept + 16) forgetGoneConnections();
  connections.push_back(connection);
}

void BridgeState::forgetGoneConnections() {
  connections.remove_if([](const std::weak_ptr<Connection>& entry) { return entry.expired(); });
  connectionsKept = connections.size();
}

std::list<BridgeState::PendingPlace>::iterator BridgeState::joinPending(std::weak_ptr<Connection> connection,
                                                                        const std::string& address) {
  if (!address.empty() && countOf(pendingBy, address) >= options.pendingPerAddress) {
    evict(std::find_if(pending.begin(), pending.end(),
                       [&address](const PendingPlace& place) { return place.address == address; }));
  }
  while (!pending.empty() && pending.size() >= options.pendingLimit) evict(pending.begin());
  if (!address.empty()) ++pendingBy[address];
  return pending.insert(pending.end(), {std::move(connection), address});
}

BridgeState::QueueEntry BridgeState::joinQueue(std::weak_ptr<GameSession> session) {
  const auto entry = queue.insert(queue.end(), std::move(session));
  longestQueue = std::max(longestQueue, queue.size());
  return entry;
}

void BridgeState::leaveQueue(QueueEntry entry) { queue.erase(entry); }

void BridgeState::giveBackQueueMemory() {
  // Only after a line long enough to matter, so that one page joining and
  // leaving over and over costs no trim each time; and only once every page
  // that waited is gone, not merely out of the line.
  if (!queue.empty() || longestQueue < longQueue || webSockets > static_cast<std::size_t>(games)) return;
  longestQueue = 0;
  forgetGoneConnections();
  ::malloc_trim(0);
}

void BridgeState::leavePending(std::list<PendingPlace>::iterator place) {
  if (!place->address.empty()) release(pendingBy, place->address);
  pending.erase(place);
}

void BridgeState::evict(std::list<PendingPlace>::iterator place) {
  if (place == pending.end()) return;
  if (const auto connection = place->connection.lock()) {
    connection->giveWay();
  } else {
    leavePending(place);
  }
}

std::list<BridgeState::HttpPlace>::iterator BridgeState::joinHttp(Connection* connection, const std::string& address) {
  ++httpBy[address];
  return http.insert(http.end(), {connection, address});
}

void BridgeState::leaveHttp(std::list<HttpPlace>::iterator place) {
  release(httpBy, place->address);
  http.erase(place);
}

bool BridgeState::roomForHttp(const std::string& address, const Connection* keep) {
  if (!address.empty() && countOf(httpBy, address) >= options.connectionsPerAddress) {
    evictOldestOf(address, keep);
  }
  while (http.size() >= httpRoom()) {
    const auto most = std::max_element(httpBy.begin(), httpBy.end(),
                                       [](const auto& left, const auto& right) { return left.second < right.second; });
    if (most == httpBy.end() || !evictOldestOf(most->first, keep)) break;
  }
  return http.size() < httpRoom();
}

bool BridgeState::evictOldestOf(const std::string& address, const Connection* keep) {
  const auto oldest = std::find_if(http.begin(), http.end(), [&](const HttpPlace& place) {
    return place.address == address && place.connection != keep;
  });
  if (oldest == http.end()) return false;
  oldest->connection->giveWay();
  return true;
}

std::size_t BridgeState::httpRoom() const {
  rlimit limit{};
  std::size_t files = options.connectionLimit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    files = static_cast<std::size_t>(limit.rlim_cur);
  }
  const std::size_t held = ownDescriptors + 3 * static_cast<std::size_t>(games) + 5 + webSockets;
  return std::min(options.connectionLimit, files > held ? files - held : 0);
}

std::size_t BridgeState::countOf(const std::map<std::string, std::size_t>& counts, const std::string& key) {
  const auto entry = counts.find(key);
  return entry == counts.end() ? 0 : entry->second;
}

void BridgeState::release(std::map<std::string, std::size_t>& counts, const std::string& key) {
  const auto entry = counts.find(key);
  if (--entry->second == 0) counts.erase(entry);
}

bool makeRoomForDescriptors(const State& state, std::size_t count) {
  std::size_t freed = 0;
  while (freed < count && !state->pending.empty()) {
    if (!state->pending.front().connection.expired()) ++freed;
    state->evict(state->pending.begin());
  }
  return freed > 0;
}

bool outOfDescriptors(const std::error_code& error) {
  return error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
}

bool outOfDescriptors(const boost::beast::error_code& error) {
  return error == boost::asio::error::no_descriptors || error == std::errc::too_many_files_open_in_system;
}

}  // namespace kb::web::detail
