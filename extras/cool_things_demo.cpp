// The graphics demo: ever larger circles round the middle of the graphics
// screen, four to a pass, until the player presses Esc.
#include <chrono>

#include "extras/extras_screens.h"
#include "core/screen_helpers.h"

namespace kb {

namespace {

constexpr float centreX = 320;
constexpr float centreY = 100;
// Slow enough to watch the circles grow, one timed wait for a key a pass.
constexpr std::chrono::milliseconds passTime{100};

}  // namespace

Screen coolThingsDemo(ScreenContext& context) {
  auto& [console, state, settings] = context;
  console.clearScreen();
  printEmptyLines(console, 8);
  console.printLine("                      You have to press ESC to continue!!");
  console.printLine("                          <Press Any Key To Continue>");
  // Asked while the notice is up, so the wait for the answer costs nothing.
  console.setGraphicsForm(console.askGraphicsForm(settings.graphics));
  console.waitAnyKey();
  console.clearScreen();
  console.setGraphicsMode();

  float radius = 1;
  for (;;) {
    console.drawCircle(centreX, centreY, radius);
    radius += 1;
    console.drawCircle(centreX, centreY, radius);
    radius += 10;
    console.drawCircle(centreX, centreY, radius);
    radius += 1;
    console.drawCircle(centreX, centreY, radius);
    radius += 10;
    // Round the middle, a circle that shows nothing lies all round the
    // screen, and so do the larger ones after it: from then on a pass only
    // waits for its key, without a timer.
    const bool moreCanShow = console.circleShows(centreX, centreY, radius);
    const Key key = moreCanShow ? console.waitKeyFor(passTime) : console.waitKey();
    if (key == keys::escape) {
      console.setTextMode();
      return Screen::hub;
    }
  }
}

}  // namespace kb
