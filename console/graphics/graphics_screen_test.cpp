// The graphics screen's circles: small outlines pixel by pixel, outlines that
// follow the curve without gaps, clipping at every edge and circles that show
// nothing. (Their roundness on the terminal is tested with the pictures.)
#include "console/graphics/graphics_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kb {
namespace {

constexpr int width = GraphicsScreen::width;
constexpr int height = GraphicsScreen::height;

// A window of the bitmap, '#' for a set pixel.
std::vector<std::string> window(const GraphicsScreen& screen, int left, int top, int columns, int rows) {
  std::vector<std::string> lines;
  for (int y = top; y < top + rows; ++y) {
    std::string line;
    for (int x = left; x < left + columns; ++x) line += screen.pixel(x, y) ? '#' : '.';
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::pair<int, int>> setPixels(const GraphicsScreen& screen) {
  std::vector<std::pair<int, int>> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (screen.pixel(x, y)) pixels.emplace_back(x, y);
  return pixels;
}

GraphicsScreen circle(double x, double y, double radius, double scale) {
  GraphicsScreen screen;
  screen.setVerticalScale(scale);
  screen.drawCircle(x, y, radius);
  return screen;
}

TEST(GraphicsScreenTest, SmallCirclesPixelByPixel) {
  struct Case {
    double radius;
    double scale;
    std::vector<std::string> expected;  // 7x7 round the centre (5, 5)
  };
  const Case cases[] = {
      {0, 1, {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
      {1, 1, {".......", ".......", "...#...", "..#.#..", "...#...", ".......", "......."}},
      // Half a pixel up and down rounds back to the centre row: a dash.
      {1, 0.5, {".......", ".......", ".......", "..###..", ".......", ".......", "......."}},
      {2, 1, {".......", "..###..", ".#...#.", ".#...#.", ".#...#.", "..###..", "......."}},
      {3, 1, {"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."}},
      {3, 0.5, {".......", ".......", ".#####.", "#.....#", ".#####.", ".......", "......."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius) + ", scale " + std::to_string(c.scale));
    const GraphicsScreen screen = circle(5, 5, c.radius, c.scale);
    EXPECT_EQ(window(screen, 2, 2, 7, 7), c.expected);
    // and nothing outside the window
    std::size_t inWindow = 0;
    for (const std::string& line : c.expected)
      inWindow += static_cast<std::size_t>(std::count(line.begin(), line.end(), '#'));
    EXPECT_EQ(setPixels(screen).size(), inWindow);
  }
}

// Every pixel lies within half a pixel, each way, of a point of the curve, and
// the pixels hang together (8-connected): no stray pixels and no gaps.
TEST(GraphicsScreenTest, OutlinesFollowTheCurveWithoutGaps) {
  for (double scale : {1.0, 0.5, 1 / 2.4}) {
    for (double radius : {4.0, 17.0, 50.0, 95.5}) {
      SCOPED_TRACE("radius " + std::to_string(radius) + ", scale " + std::to_string(scale));
      const double x = 320.25;
      const double y = 100;
      const auto pixels = setPixels(circle(x, y, radius, scale));
      ASSERT_FALSE(pixels.empty());
      const int samples = 64 * static_cast<int>(radius + 1);
      for (const auto& [px, py] : pixels) {
        bool near = false;
        for (int i = 0; i < samples && !near; ++i) {
          const double angle = 2 * M_PI * i / samples;
          near = std::abs(x + radius * std::cos(angle) - px) <= 0.5 + 1e-9 &&
                 std::abs(y + radius * scale * std::sin(angle) - py) <= 0.5 + 1e-9;
        }
        EXPECT_TRUE(near) << "stray pixel " << px << "," << py;
      }
      std::vector<bool> seen(pixels.size());
      std::deque<std::size_t> next{0};
      seen[0] = true;
      std::size_t reached = 1;
      while (!next.empty()) {
        const auto [ax, ay] = pixels[next.front()];
        next.pop_front();
        for (std::size_t j = 0; j < pixels.size(); ++j) {
          if (!seen[j] && std::abs(pixels[j].first - ax) <= 1 && std::abs(pixels[j].second - ay) <= 1) {
            seen[j] = true;
            ++reached;
            next.push_back(j);
          }
        }
      }
      EXPECT_EQ(reached, pixels.size()) << "the outline has a gap";
    }
  }
}

// A circle reaching past an edge keeps exactly its pixels inside the screen:
// the same circle drawn well inside, moved back, agrees pixel for pixel.
TEST(GraphicsScreenTest, ClippingAtEveryEdgeKeepsWhatIsInside) {
  struct Case {
    double x, y;
  };
  const Case centres[] = {{3, 100}, {636, 100}, {320, 2}, {320, 197}, {0, 0}, {639, 199}, {-10, 50}, {650, 150}};
  const double radius = 30;
  const double scale = 0.5;
  for (const Case& centre : centres) {
    SCOPED_TRACE("centre " + std::to_string(centre.x) + "," + std::to_string(centre.y));
    const GraphicsScreen clipped = circle(centre.x, centre.y, radius, scale);
    const GraphicsScreen whole = circle(320, 100, radius, scale);
    int inside = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int wholeX = x - static_cast<int>(centre.x) + 320;
        const int wholeY = y - static_cast<int>(centre.y) + 100;
        ASSERT_EQ(clipped.pixel(x, y), whole.pixel(wholeX, wholeY)) << x << "," << y;
        inside += clipped.pixel(x, y) ? 1 : 0;
      }
    }
    EXPECT_GT(inside, 0);
  }
}

TEST(GraphicsScreenTest, ACircleWhollyOutsideDrawsNothing) {
  struct Case {
    double x, y, radius;
  };
  const Case cases[] = {
      {-50, 100, 20},     // off to the left
      {700, 100, 50},     // off to the right
      {320, -40, 60},     // above (60 wide is 30 tall)
      {320, 260, 100},    // below
      {-100, -100, 100},  // past a corner, reaching towards it
      {320, 100, 380},    // all round the screen
      {320, 100, 32767},  // far all round
      {320, 100, 3e38},   // as large as a single goes
      {320, 100, -5},     // a negative radius
      {320, 100, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " r " + std::to_string(c.radius));
    GraphicsScreen screen;
    screen.setVerticalScale(0.5);
    EXPECT_FALSE(screen.circleShows(c.x, c.y, c.radius));
    screen.drawCircle(c.x, c.y, c.radius);
    EXPECT_EQ(screen.version(), 0U);
  }
}

// circleShows says no only when nothing would be drawn, and round a centre
// inside the screen, once it says no it says no for every larger circle.
TEST(GraphicsScreenTest, CircleShowsAgreesWithDrawing) {
  for (double scale : {1.0, 0.5}) {
    GraphicsScreen probe;
    probe.setVerticalScale(scale);
    bool shownBefore = true;
    for (double radius = 0; radius < 700; radius += 0.5) {
      const bool shows = probe.circleShows(320, 100, radius);
      if (!shows) {
        EXPECT_EQ(circle(320, 100, radius, scale).version(), 0U) << radius;
      }
      if (!shownBefore) {
        EXPECT_FALSE(shows) << radius;
      }
      shownBefore = shows;
    }
    EXPECT_FALSE(shownBefore);
  }
}

TEST(GraphicsScreenTest, ClearBlanksAndMarksAChange) {
  GraphicsScreen screen = circle(320, 100, 40, 1);
  const auto before = screen.version();
  screen.clear();
  EXPECT_TRUE(setPixels(screen).empty());
  EXPECT_NE(screen.version(), before);
  const auto blank = screen.version();
  screen.clear();
  screen.setPixel(5, 5);
  screen.setPixel(5, 5);
  EXPECT_EQ(screen.version(), blank + 1);
}

}  // namespace
}  // namespace kb
