// The terminfo read: ncurses' low-level library, the terminal's entry loaded
// once at start and let go at once. Kept apart from the rest of what the game
// knows of its terminal, since the headers define macros for every
// capability name and for curses' own calls.
#include <unistd.h>

#include "console/terminal/capabilities.h"

// Last: see above.
#include <curses.h>
#include <term.h>

namespace kb {

TerminalCapabilities capabilitiesFromTerminfo(const char* terminalName) {
  TerminalCapabilities capabilities;
  if (terminalName == nullptr || *terminalName == '\0') return capabilities;
  int error = 0;
  // With somewhere to put the error, a missing entry is reported there
  // rather than on the terminal.
  // 0 is curses' OK, which term.h alone does not name.
  // Only standard capabilities are asked for: the entry's own extensions
  // (xterm's has dozens) are not read, which halves what the read costs.
  use_extended_names(FALSE);
  if (setupterm(terminalName, STDOUT_FILENO, &error) != 0) return capabilities;
  // The lookups take non-const names in older headers.
  char bceName[] = "bce";
  char repName[] = "rep";
  char coloursName[] = "colors";
  // 0: the entry says the terminal has no bce; -1 would be a name that is
  // not a flag, which "bce" is.
  if (tigetflag(bceName) == 0) capabilities.erase = BackgroundErase::terminalDefault;
  // Absent is a null pointer; (char*)-1 would be a name that is not a
  // string. Only its presence matters: the game writes REP itself, since
  // xterm's string repeats a single byte and a glyph may be several.
  const char* rep = tigetstr(repName);
  if (rep != nullptr && rep != reinterpret_cast<char*>(-1)) capabilities.repeat = CharacterRepeat::present;
  // -1 for an entry without colours, -2 for a name that is not a number.
  const int colours = tigetnum(coloursName);
  capabilities.colours = colours >= 0 ? colours : 0;
  del_curterm(cur_term);
  return capabilities;
}

}  // namespace kb
