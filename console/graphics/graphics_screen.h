// The console's graphics screen: a 640x200 two-colour bitmap kept beside the
// text screen, and the circle outlines drawn on it.
#pragma once

#include <array>
#include <cstdint>

namespace kb {

// How the bitmap reaches the player's terminal.
enum class GraphicsForm {
  sixel,  // sixel graphics, pixel for pixel
  text,   // a character picture: braille in UTF-8, CP437 blocks and shades
};

// The height of a circle over its width, in bitmap pixels, that looks round
// in the given form. On a 4:3 tube a 640x200 pixel was about 2.4 times as tall
// as wide; sixel pixels are square, and the character pictures give a 1:2
// cell four pixels by two to a braille dot and eight by four to a half block,
// so their pixels are twice as tall as wide.
double verticalScale(GraphicsForm form);

class GraphicsScreen {
 public:
  static constexpr int width = 640;
  static constexpr int height = 200;
  static constexpr int wordsPerRow = width / 64;
  // The pixels, row by row, 64 to a word: pixel (x, y) is bit x % 64 of word
  // y * wordsPerRow + x / 64.
  using Pixels = std::array<std::uint64_t, static_cast<std::size_t>(wordsPerRow* height)>;

  // Blanks every pixel.
  void clear();
  // Circles drawn from now on are this many times as tall as wide.
  void setVerticalScale(double scale) { verticalScale_ = scale; }

  // The outline of a circle centred on (x, y), `radius` pixels wide either
  // side and verticalScale times that tall; what falls outside is left out. A
  // negative radius draws nothing; a radius of 0 is the centre pixel.
  void drawCircle(double x, double y, double radius);
  // False when drawCircle would certainly set no pixel: the circle lies off
  // the screen or all around it. Answered without drawing.
  bool circleShows(double x, double y, double radius) const;

  bool pixel(int x, int y) const;
  void setPixel(int x, int y);

  const Pixels& pixels() const { return bits_; }
  // Changes whenever a pixel does, so a renderer can tell that nothing did.
  std::uint64_t version() const { return version_; }

 private:
  // Sets the pixel nearest to (x, y) of a circle round the given centre, if
  // it is on the screen.
  void plot(double x, double y, double centreX, double centreY);

  Pixels bits_{};
  double verticalScale_ = 1.0;
  std::uint64_t version_ = 0;
};

}  // namespace kb
