// The dispatch loop: the one place that turns a screen's name into its code,
// and so the one place that includes every place's screens. Screens hand back
// the next screen instead of calling it, so the stack is as deep after a
// million screens as after one.
#include "program/screen_machine.h"

#include "combat/combat_screens.h"
#include "extras/extras_screens.h"
#include "shell/shell_screens.h"
#include "bar/bar_screens.h"
#include "town/town_screens.h"

namespace kb {

Screen runScreen(Screen screen, ScreenContext& context) {
  // Written from the one list of screens, so each name runs the function of
  // that name; no default, so the compiler still names a case left out.
  switch (screen) {
#define KB_SCREEN_CASE(name) \
  case Screen::name: return name(context);
    KB_SCREENS(KB_SCREEN_CASE)
#undef KB_SCREEN_CASE
  }
  return Screen::hub;
}

void runGame(ScreenContext& context, Screen first) {
  Screen screen = first;
  try {
    for (;;) screen = runScreen(screen, context);
  } catch (const ProgramEnd&) {
    // endProgram has already left the terminal as it should be.
  }
}

}  // namespace kb
