// The bar's screens: the hall, the armory, the story corner, the bathroom and
// the bartender, the drunk and the food.
#pragma once

#include "core/screen_context.h"

namespace kb {

// bar/bar_hall.cpp
Screen barHall(ScreenContext& context);
// bar/armory.cpp
Screen armoryMenu(ScreenContext& context);
Screen weaponList(ScreenContext& context);
Screen buyPrompt(ScreenContext& context);
// bar/story_corner.cpp
Screen storyCorner(ScreenContext& context);
Screen dobbsStory(ScreenContext& context);
Screen mortStory(ScreenContext& context);
// bar/bathroom.cpp
Screen stallChooser(ScreenContext& context);
Screen firstStall(ScreenContext& context);
Screen secondStall(ScreenContext& context);
Screen zlapScene(ScreenContext& context);
// bar/bartender.cpp
Screen bartenderScreen(ScreenContext& context);
Screen headRubScreen(ScreenContext& context);
// bar/song_screen.cpp
Screen songScreen(ScreenContext& context);
// bar/food_menu.cpp
Screen foodMenu(ScreenContext& context);

}  // namespace kb
