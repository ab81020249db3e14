// The graphics screen's bitmap and its circles: two sweeps over the outline,
// by column (gapless where it runs flat) and by row (where it runs steep),
// both cut to the screen before a single square root is taken.
#include "console/graphics/graphics_screen.h"

#include <algorithm>
#include <cmath>

namespace kb {

namespace {

// The nearest whole pixel; a point halfway between two goes to the one nearer
// the centre, so an outline is as symmetric as its centre allows and never
// bulges outwards.
double nearestTowards(double value, double centre) {
  double nearest = std::floor(value + 0.5);
  if (nearest - value == 0.5 && value > centre) nearest -= 1;
  return nearest;
}

}  // namespace

double verticalScale(GraphicsForm form) {
  switch (form) {
    case GraphicsForm::sixel: return 1.0;
    case GraphicsForm::text: return 0.5;
  }
  return 1.0;
}

void GraphicsScreen::clear() {
  if (std::any_of(bits_.begin(), bits_.end(), [](std::uint64_t word) { return word != 0; })) ++version_;
  bits_.fill(0);
}

bool GraphicsScreen::pixel(int x, int y) const {
  if (x < 0 || x >= width || y < 0 || y >= height) return false;
  return (bits_[static_cast<std::size_t>(y * wordsPerRow + x / 64)] >> (x % 64)) & 1U;
}

void GraphicsScreen::setPixel(int x, int y) {
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  std::uint64_t& word = bits_[static_cast<std::size_t>(y * wordsPerRow + x / 64)];
  const std::uint64_t bit = std::uint64_t{1} << (x % 64);
  if ((word & bit) == 0) {
    word |= bit;
    ++version_;
  }
}

void GraphicsScreen::plot(double x, double y, double centreX, double centreY) {
  const double column = nearestTowards(x, centreX);
  const double line = nearestTowards(y, centreY);
  if (column < 0 || column >= width || line < 0 || line >= height) return;
  setPixel(static_cast<int>(column), static_cast<int>(line));
}

bool GraphicsScreen::circleShows(double x, double y, double radius) const {
  if (!(radius >= 0)) return false;
  const double across = radius;
  const double down = radius * verticalScale_;
  // A pixel is set only where the outline passes within half a pixel of it;
  // the margin keeps this answer on the safe side of that.
  constexpr double margin = 1.0;
  const double left = -margin;
  const double right = width - 1 + margin;
  const double top = -margin;
  const double bottom = height - 1 + margin;
  if (x + across < left || x - across > right || y + down < top || y - down > bottom) return false;
  if (across == 0 || down == 0) return true;
  // An outline round every corner of the screen is round all of it.
  const auto inside = [&](double cornerX, double cornerY) {
    const double u = (cornerX - x) / across;
    const double v = (cornerY - y) / down;
    return u * u + v * v < 1;
  };
  return !(inside(left, top) && inside(right, top) && inside(left, bottom) && inside(right, bottom));
}

void GraphicsScreen::drawCircle(double x, double y, double radius) {
  if (!circleShows(x, y, radius)) return;
  const double across = radius;
  const double down = radius * verticalScale_;
  // The four extreme points, so that a circle too small for either sweep
  // still shows, and a radius of 0 is its centre.
  plot(x - across, y, x, y);
  plot(x + across, y, x, y);
  plot(x, y - down, x, y);
  plot(x, y + down, x, y);
  if (across == 0 || down == 0) return;

  // By column: the outline's upper and lower point over each column.
  const double firstColumn = std::max(std::ceil(x - across), 0.0);
  const double lastColumn = std::min(std::floor(x + across), double{width - 1});
  for (double column = firstColumn; column <= lastColumn; ++column) {
    const double u = (column - x) / across;
    const double half = down * std::sqrt(std::max(0.0, 1 - u * u));
    plot(column, y - half, x, y);
    plot(column, y + half, x, y);
  }
  // By row: its left and right point on each row.
  const double firstLine = std::max(std::ceil(y - down), 0.0);
  const double lastLine = std::min(std::floor(y + down), double{height - 1});
  for (double line = firstLine; line <= lastLine; ++line) {
    const double v = (line - y) / down;
    const double half = across * std::sqrt(std::max(0.0, 1 - v * v));
    plot(x - half, line, x, y);
    plot(x + half, line, x, y);
  }
}

}  // namespace kb
