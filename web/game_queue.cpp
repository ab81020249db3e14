// The queue's policy: a free game goes first to the longest waiting page of
// an address without one, and while such a page waits with every game in
// use, an address's newest of two or more games is asked to give way.
#include "web/game_queue.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <utility>

#include "web/game_session.h"

namespace kb::web::detail {

namespace {

int playingFor(const State& state, const std::string& caller) {
  const auto entry = state->playingBy.find(caller);
  return entry == state->playingBy.end() ? 0 : entry->second;
}

// How many addresses that hold no game have a page waiting.
std::ptrdiff_t owedGames(const State& state) {
  return std::count_if(state->waitingBy.begin(), state->waitingBy.end(),
                       [&state](const auto& entry) { return playingFor(state, entry.first) == 0; });
}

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

}  // namespace

bool owedAGame(const State& state) { return owedGames(state) > 0; }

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

void tellPlaces(const State& state) {
  if (std::exchange(state->placesDue, true)) return;
  // Once for all the changes of one moment, and no sooner than an interval
  // after the last time: at once when the line has been still that long.
  const auto now = std::chrono::steady_clock::now();
  state->placesTimer.expires_at(std::max(now, state->placesToldAt + state->options.placeInterval));
  state->placesTimer.async_wait([state](const boost::system::error_code& error) {
    state->placesDue = false;
    if (error || state->stopped) return;
    state->placesToldAt = std::chrono::steady_clock::now();
    std::size_t place = 0;
    for (const auto& entry : state->queue) {
      if (const auto session = entry.lock()) session->tellPlace(++place);
    }
  });
}

}  // namespace kb::web::detail
