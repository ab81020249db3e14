// The terminfo read: ncurses' low-level library, the terminal's entry loaded
// once at start and let go at once.
#include "console/terminal/terminfo.h"

#include <unistd.h>

// Last: the headers define macros for every capability name and for
// curses' own calls.
#include <curses.h>
#include <term.h>

namespace kb {

BackgroundErase backgroundEraseOf(const char* terminalName) {
  if (terminalName == nullptr || *terminalName == '\0') return BackgroundErase::currentColour;
  int error = 0;
  // With somewhere to put the error, a missing entry is reported there
  // rather than on the terminal.
  // 0 is curses' OK, which term.h alone does not name.
  // Only a standard capability is asked for: the entry's own extensions
  // (xterm's has dozens) are not read, which halves what the read costs.
  use_extended_names(FALSE);
  if (setupterm(terminalName, STDOUT_FILENO, &error) != 0) return BackgroundErase::currentColour;
  // tigetflag takes a non-const name in older headers.
  char name[] = "bce";
  const int flag = tigetflag(name);
  del_curterm(cur_term);
  // 0: the entry says the terminal has no bce; -1 would be a name that is
  // not a flag, which "bce" is.
  return flag == 0 ? BackgroundErase::terminalDefault : BackgroundErase::currentColour;
}

}  // namespace kb
