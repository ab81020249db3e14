// The shell's screens: the title, character creation, the hub and its two
// menus, quitting and the information screens.
#pragma once

#include "core/screen_context.h"

namespace kb {

// shell/title_screen.cpp
Screen titleScreen(ScreenContext& context);
// shell/new_character.cpp
Screen newCharacter(ScreenContext& context);
// shell/menus.cpp
Screen hub(ScreenContext& context);
Screen firstMenu(ScreenContext& context);
Screen mainMenu(ScreenContext& context);
Screen firstQuitPrompt(ScreenContext& context);
// shell/quit_prompt.cpp
Screen quitPrompt(ScreenContext& context);
// shell/information_screens.cpp
Screen instructionsScreen(ScreenContext& context);
Screen helpScreen(ScreenContext& context);
Screen playerListScreen(ScreenContext& context);

}  // namespace kb
