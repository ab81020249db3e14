// The game's own screens as frames: it is played from its title with one
// chunk of keys per read, and each frame is what the terminal was sent
// before a read and the screen the player then saw. The byte benchmarks
// count these frames; the second opinion shows them through libvterm.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/screen/screen_model.h"
#include "console/terminal/terminal.h"
#include "tests/harness/session.h"

namespace kb::testing {

// What the terminal was sent before one read for a key, and the screen the
// player then saw.
struct Frame {
  std::string bytes;
  ScreenModel screen;
};

// Plays the game from its title with one chunk of keys per read, so that
// every screen that waits for the player is a frame of its own; frame i is
// the one the keys of chunk i answer.
inline std::vector<Frame> playFrames(Charset charset, const std::vector<std::string>& keys,
                                     TerminalCapabilities capabilities = {}) {
  Session session(charset, capabilities);
  for (const std::string& chunk : keys) session.type(chunk);
  std::vector<Frame> frames;
  std::size_t sent = 0;
  session.terminal.onRead = [&] {
    const std::string& written = session.terminal.written();
    frames.push_back(Frame{written.substr(sent), session.console.screen()});
    sent = written.size();
  };
  session.runUntil(Screen::titleScreen, Screen::titleScreen);
  return frames;
}
inline std::vector<Frame> playFrames(Charset charset, const std::vector<std::string>& keys, BackgroundErase erase) {
  return playFrames(charset, keys, capabilitiesWith(erase));
}

// The title, the first menu, a new character with the story at its end and
// the main menu: the keys that lead from each to the next.
inline const std::vector<std::string> newCharacterKeys = {
    "\r",        // title
    "n\r",       // first menu
    "m",         // new character: the welcome and Are you (M/F)?
    "Hero\r",    // What is your name:
    "y",         // Is Hero what you want?
    "secret\r",  // What is your password:
    "secret\r",  // Could you repeat that:
    " ",         // the story
};

// A whole session: the information screens and the toilet from the first
// menu, a new character, then the main menu and its way back to itself.
inline const std::vector<std::string> sessionKeys = {
    "\r",                                                           // title
    "i\r", " ", "h\r",    " ", "l\r",      " ",        "t\r", " ",  // first menu: instructions, help, players, toilet
    "n\r", "f", "Hero\r", "y", "secret\r", "secret\r", " ",         // a new character and the story
    "i\r", " ", "t\r",    " ", "l\r",      " ",                     // main menu: instructions, toilet, players
};

}  // namespace kb::testing
