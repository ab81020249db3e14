// The terminfo read: what a terminal's entry says of its erase, and today's
// erase for a terminal the entry cannot be found for.
#include "console/terminal/terminfo.h"

#include <gtest/gtest.h>

namespace kb {
namespace {

TEST(Terminfo, BackgroundEraseComesFromTheEntryAndIsTodaysWithoutOne) {
  struct Case {
    const char* name;  // nullptr: TERM unset
    BackgroundErase erase;
  };
  // The entries of Debian's ncurses-base, which every system has.
  const Case cases[] = {
      {"xterm", BackgroundErase::currentColour},
      {"xterm-256color", BackgroundErase::currentColour},
      {"linux", BackgroundErase::currentColour},
      {"screen", BackgroundErase::terminalDefault},
      {"vt100", BackgroundErase::terminalDefault},
      {nullptr, BackgroundErase::currentColour},
      {"", BackgroundErase::currentColour},
      {"no-such-terminal", BackgroundErase::currentColour},
      {"../../etc/passwd", BackgroundErase::currentColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(unset)");
    EXPECT_EQ(backgroundEraseOf(c.name), c.erase);
  }
}

}  // namespace
}  // namespace kb
