// What the terminal's terminfo entry says of it, for the few things the
// renderer must know that no terminal announces by itself.
#pragma once

#include "console/terminal/terminal.h"

namespace kb {

// Whether the named terminal's erase paints the current background ("bce").
// A terminal that is unnamed (no TERM, as a BBS door, inetd or the web front
// often have) or has no entry here is taken to erase in the current colour,
// as BBS terminals and xterm do.
BackgroundErase backgroundEraseOf(const char* terminalName);

}  // namespace kb
