// Fuzzes the key decoder with bytes in chunks of any size and waits that pass
// at any moment: no crash, no key held for ever, and the same keys whether
// the bytes arrive at once or one at a time.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "console/input/key_decoder.h"

namespace {

struct TimePassed {};
using Event = std::variant<std::string, TimePassed>;

std::vector<kb::Key> decode(kb::Charset charset, const std::vector<Event>& events, bool oneByteAtATime) {
  kb::KeyDecoder decoder(charset);
  std::vector<kb::Key> keys;
  const auto drain = [&] {
    while (auto key = decoder.next()) {
      if (key->empty()) std::abort();  // the empty key means "nothing waiting"
      keys.push_back(*key);
    }
  };
  for (const Event& event : events) {
    if (const auto* bytes = std::get_if<std::string>(&event)) {
      if (oneByteAtATime) {
        for (char byte : *bytes) {
          decoder.feed(std::string_view(&byte, 1));
          drain();
        }
      } else {
        decoder.feed(*bytes);
      }
    } else if (decoder.pendingWait()) {
      decoder.timeOut();
    }
    drain();
  }
  // However the bytes ended, a few waits settle every partial key.
  for (int wait = 0; wait < 4 && decoder.pendingWait(); ++wait) {
    decoder.timeOut();
    drain();
  }
  if (decoder.pendingWait()) std::abort();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const kb::Charset charset = input.ConsumeBool() ? kb::Charset::cp437 : kb::Charset::utf8;
  std::vector<Event> events;
  while (input.remaining_bytes() > 0) {
    if (input.ConsumeIntegralInRange(0, 3) == 0) {
      events.emplace_back(TimePassed{});
    } else {
      events.emplace_back(input.ConsumeRandomLengthString(64));
    }
  }
  if (decode(charset, events, false) != decode(charset, events, true)) std::abort();
  return 0;
}
