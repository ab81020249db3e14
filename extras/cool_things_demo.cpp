// The graphics demo: ever larger circles round the middle of the graphics
// screen, four to a pass, until the player presses Esc.
#include <chrono>

#include "console/graphics_mode.h"
#include "core/screen_helpers.h"
#include "extras/extras_screens.h"

namespace kb {

namespace {

constexpr float centreX = 320;
constexpr float centreY = 100;
// Slow enough to watch the circles grow, one timed wait for a key a pass.
constexpr std::chrono::milliseconds passTime{100};

}  // namespace

Screen coolThingsDemo(ScreenContext& context) {
  Console& console = context.console;
  GraphicsMode& graphics = context.graphics;
  const Settings& settings = context.settings;
  console.clearScreen();
  printEmptyLines(console, 8);
  console.printLine("                      You have to press ESC to continue!!");
  console.printLine("                          <Press Any Key To Continue>");
  // Asked while the notice is up, so the wait for the answer costs nothing.
  graphics.setGraphicsForm(graphics.askGraphicsForm(settings.graphics));
  console.waitAnyKey();
  console.clearScreen();
  graphics.setGraphicsMode();

  float radius = 1;
  for (;;) {
    graphics.drawCircle(centreX, centreY, radius);
    radius += 1;
    graphics.drawCircle(centreX, centreY, radius);
    radius += 10;
    graphics.drawCircle(centreX, centreY, radius);
    radius += 1;
    graphics.drawCircle(centreX, centreY, radius);
    radius += 10;
    // Round the middle, a circle that shows nothing lies all round the
    // screen, and so do the larger ones after it: from then on a pass only
    // waits for its key, without a timer.
    const bool moreCanShow = graphics.circleShows(centreX, centreY, radius);
    const Key key = moreCanShow ? console.waitKeyFor(passTime) : console.waitKey();
    if (key == keys::escape) {
      graphics.setTextMode();
      return Screen::hub;
    }
  }
}

}  // namespace kb
