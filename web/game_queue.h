// Who gets a game next, and when a game gives way: the queue's policy over
// the bridge's shared state.
#pragma once

#include <string>

#include "web/bridge_state.h"

namespace kb::web::detail {

// Lets waiting pages in while there are game slots; `freedBy` is the caller
// whose game has just given its slot back, if any.
void admitWaiting(const State& state, const std::string& freedBy = {});
// While a page from an address without a game waits and no slot is free, as
// many games as there are such pages, each the newest of an address with two
// or more, are asked to give way.
void askToShare(const State& state);
// The places are told once for all the changes of one turn of the event
// loop: a crowd leaving at once costs one pass over the line, not one each.
void tellPlaces(const State& state);
// Whether a page from an address that holds no game waits.
bool owedAGame(const State& state);

}  // namespace kb::web::detail
