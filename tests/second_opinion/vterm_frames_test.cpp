// Every frame of the game's own screens, as the byte benchmarks play them,
// shown by libvterm and held cell for cell against the console's model: in
// both charsets, on terminals with and without background-colour erase, and
// with and without REP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/screen_frames.h"
#include "tests/harness/vterm_screen.h"

namespace kb::testing {
namespace {

TEST(SecondOpinion, LibvtermShowsEveryFrameOfTheGamesScreensAsTheModelHoldsIt) {
  struct Script {
    const char* name;
    const std::vector<std::string>& keys;
  };
  for (const Script& script : {Script{"a new character", newCharacterKeys}, Script{"a session", sessionKeys}}) {
    for (const Charset charset : {Charset::utf8, Charset::cp437}) {
      for (const BackgroundErase erase : {BackgroundErase::currentColour, BackgroundErase::terminalDefault}) {
        for (const CharacterRepeat repeat : {CharacterRepeat::absent, CharacterRepeat::present}) {
          SCOPED_TRACE(std::string(script.name) + (charset == Charset::utf8 ? ", utf8" : ", cp437") +
                       (erase == BackgroundErase::currentColour ? ", bce" : ", no bce") +
                       (repeat == CharacterRepeat::present ? ", rep" : ", no rep"));
          TerminalCapabilities capabilities = capabilitiesWith(erase);
          capabilities.repeat = repeat;
          const std::vector<Frame> frames = playFrames(charset, script.keys, capabilities);
          // A frame for each chunk of keys, and the one the last chunk led to.
          ASSERT_EQ(frames.size(), script.keys.size() + 1);
          VtermScreen terminal(80, 25, charset);
          for (std::size_t i = 0; i < frames.size(); ++i) {
            terminal.feed(frames[i].bytes);
            const std::string difference = vtermDifference(terminal, frames[i].screen, charset);
            if (!difference.empty()) {
              ADD_FAILURE() << "frame " << i << ": " << difference;
              break;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kb::testing
