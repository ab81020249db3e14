// The graphics renderer: the character pictures cell by cell, sixel images
// decoded back to the bitmap, frames that carry only what changed, round
// circles in every form, and the terminal's answer to the attributes request.
#include "console/graphics/graphics_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/cp437.h"
#include "tests/harness/ansi_screen.h"
#include "tests/harness/drawing_bound.h"
#include "tests/harness/fake_terminal.h"

namespace kb {
namespace {

using testing::AnsiScreen;
using testing::DrawingBound;
using testing::FakeTerminal;

// Plays what a renderer sent onto a bitmap the way a sixel terminal does:
// ESC [ 2 J erases, and an image sets its pixels over what is there (xterm)
// or, in a terminal that keeps an image as the picture of the cells it
// covers, in place of what was there (mlterm).
class SixelCanvas {
 public:
  enum class Images { layered, replacing };
  explicit SixelCanvas(Images images = Images::layered) : images_(images) {}

  void feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      if (bytes.substr(at, 4) == "\x1b[2J") {
        canvas.clear();
        at += 4;
      } else if (bytes.substr(at, 2) == "\x1bP") {
        const std::size_t end = bytes.find("\x1b\\", at);
        ASSERT_NE(end, std::string_view::npos) << "an image without its end";
        image(bytes.substr(at + 2, end - at - 2));
        at = end + 2;
      } else {
        ++at;
      }
    }
  }
  GraphicsScreen canvas;

 private:
  void image(std::string_view body) {
    const std::size_t q = body.find('q');
    ASSERT_NE(q, std::string_view::npos);
    // Every image here starts at the top left and covers the whole bitmap.
    if (images_ == Images::replacing) canvas.clear();
    // Square pixels, and the pixels not drawn left as they are.
    ASSERT_EQ(body.substr(0, q), "9;1");
    int x = 0;
    int band = 0;
    const auto number = [&](std::size_t& at) {
      int n = 0;
      while (at < body.size() && body[at] >= '0' && body[at] <= '9') n = n * 10 + (body[at++] - '0');
      return n;
    };
    const auto draw = [&](char sixel, int count) {
      ASSERT_GE(sixel, '?');
      ASSERT_LE(sixel, '~');
      for (int k = 0; k < count; ++k, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          if (((sixel - '?') >> bit) & 1) {
            ASSERT_LT(x, GraphicsScreen::width);
            ASSERT_LT(band * 6 + bit, GraphicsScreen::height);
            canvas.setPixel(x, band * 6 + bit);
          }
        }
      }
    };
    for (std::size_t at = q + 1; at < body.size();) {
      const char c = body[at];
      if (c == '"' || c == '#') {
        // Raster attributes and colours: numbers and semicolons.
        ++at;
        while (at < body.size() && ((body[at] >= '0' && body[at] <= '9') || body[at] == ';')) ++at;
      } else if (c == '!') {
        ++at;
        const int count = number(at);
        draw(body[at++], count);
      } else if (c == '-') {
        ++band;
        x = 0;
        ++at;
      } else if (c == '$') {
        x = 0;
        ++at;
      } else {
        draw(c, 1);
        ++at;
      }
    }
  }

  Images images_;
};

// Circles as the demo draws them, plus a pixel in each corner, a full row
// and the bottom row, which the last, short band of sixels carries.
GraphicsScreen sampleBitmap(double scale) {
  GraphicsScreen screen;
  screen.setVerticalScale(scale);
  for (double radius : {1.0, 2.0, 12.0, 13.0, 60.0, 150.0, 330.0}) screen.drawCircle(320, 100, radius);
  for (int x = 0; x < GraphicsScreen::width; ++x) screen.setPixel(x, 50);
  screen.setPixel(0, 0);
  screen.setPixel(639, 0);
  screen.setPixel(0, 199);
  screen.setPixel(639, 199);
  return screen;
}

// The pixels of a sixel image of any size: (x, y) lit is pixels[y][x].
std::vector<std::vector<bool>> decodeSixels(std::string_view image, int width, int height) {
  std::vector<std::vector<bool>> pixels(static_cast<std::size_t>(height),
                                        std::vector<bool>(static_cast<std::size_t>(width)));
  const std::size_t q = image.find('q');
  const std::size_t end = image.find("\x1b\\");
  if (q == std::string_view::npos || end == std::string_view::npos) return pixels;
  int x = 0;
  int band = 0;
  const auto draw = [&](char sixel, int count) {
    for (int k = 0; k < count; ++k, ++x)
      for (int bit = 0; bit < 6; ++bit)
        if (((sixel - '?') >> bit) & 1) {
          const int y = band * 6 + bit;
          if (x < width && y < height) pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = true;
        }
  };
  for (std::size_t at = q + 1; at < end;) {
    const char c = image[at];
    if (c == '"' || c == '#') {
      ++at;
      while (at < end && ((image[at] >= '0' && image[at] <= '9') || image[at] == ';')) ++at;
    } else if (c == '!') {
      int count = 0;
      for (++at; image[at] >= '0' && image[at] <= '9'; ++at) count = count * 10 + (image[at] - '0');
      draw(image[at++], count);
    } else if (c == '-') {
      ++band;
      x = 0;
      ++at;
    } else {
      draw(c, 1);
      ++at;
    }
  }
  return pixels;
}

TEST(GraphicsRendererTest, AFittedImageFillsTheGamesCellsAndItsCirclesAreRoundAroundItsMiddle) {
  struct Case {
    CellPixels cell;
    TerminalSize terminal;
    SixelSize size;  // 80 columns by a row short of the terminal's last, 25 at most
  };
  const Case cases[] = {
      {{6, 13}, {80, 25}, {480, 312}},   // xterm's default font
      {{10, 20}, {80, 25}, {800, 480}},  // a larger one
      {{7, 14}, {100, 40}, {560, 350}},  // a larger terminal: the game's 80 by 25
      {{5, 8}, {80, 24}, {400, 184}},    // smaller than the bitmap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cell.width) + "x" + std::to_string(c.cell.height));
    const SixelSize size = sixelSize(c.cell, c.terminal);
    EXPECT_EQ(size, c.size);
    GraphicsScreen screen;
    screen.setVerticalScale(sixelVerticalScale(size));
    screen.drawCircle(320, 100, 80);
    const std::string image = sixelImage(screen.pixels(), size);
    EXPECT_NE(image.find("\"1;1;" + std::to_string(size.width) + ";" + std::to_string(size.height) + "#"),
              std::string::npos);
    const auto pixels = decodeSixels(image, size.width, size.height);
    int left = size.width, right = -1, top = size.height, bottom = -1;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        if (pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << "nothing drawn";
    // As tall as wide on the display, within the rounding of a pixel or two
    // of the bitmap, and centred on the middle of the image.
    const double across = right - left + 1;
    const double down = bottom - top + 1;
    const double bitmapPixel = std::max(size.width / 640.0, size.height / 200.0);
    EXPECT_NEAR(down, across, 2 * bitmapPixel + 1) << across << " x " << down;
    EXPECT_NEAR((left + right) / 2.0, size.width / 2.0, bitmapPixel + 1);
    EXPECT_NEAR((top + bottom) / 2.0, size.height / 2.0, bitmapPixel + 1);
  }
}

TEST(GraphicsRendererTest, WithoutTheCellsSizeTheImageIsTheBitmapPixelForPixel) {
  EXPECT_EQ(sixelSize(std::nullopt, TerminalSize{80, 25}), (SixelSize{640, 200}));
  const GraphicsScreen bitmap = sampleBitmap(1.0);
  EXPECT_EQ(sixelImage(bitmap.pixels(), sixelSize(std::nullopt, std::nullopt)), sixelImage(bitmap.pixels()));
}

TEST(GraphicsRendererTest, ASixelImageDecodesBackToTheBitmap) {
  const GraphicsScreen bitmap = sampleBitmap(1.0);
  SixelCanvas decoded;
  decoded.feed(sixelImage(bitmap.pixels()));
  EXPECT_EQ(decoded.canvas.pixels(), bitmap.pixels());
  EXPECT_NE(sixelImage(bitmap.pixels()).find("\"1;1;640;200#1;2;100;100;100#1"), std::string::npos);

  SixelCanvas empty;
  empty.feed(sixelImage(GraphicsScreen{}.pixels()));
  EXPECT_EQ(empty.canvas.version(), 0U);
}

// Every frame shows the bitmap as it is, on a terminal that lays each image
// over the earlier ones and on one that keeps only the newest.
TEST(GraphicsRendererTest, SixelFramesShowTheBitmapWhetherImagesLayerOrReplaceEachOther) {
  for (const auto images : {SixelCanvas::Images::layered, SixelCanvas::Images::replacing}) {
    SCOPED_TRACE(images == SixelCanvas::Images::layered ? "layered" : "replacing");
    FakeTerminal terminal;
    GraphicsRenderer renderer(terminal);
    GraphicsScreen screen;
    SixelCanvas shown(images);
    const auto frame = [&] {
      terminal.clearWritten();
      renderer.render(screen);
      shown.feed(terminal.written());
      return terminal.written();
    };
    renderer.begin(GraphicsForm::sixel);
    const std::string first = frame();
    EXPECT_EQ(first.find("\x1b[?25l"), 0U);
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(first.find("\x1bP"), std::string::npos);  // nothing to draw yet

    screen.drawCircle(320, 100, 40);
    const std::string withCircle = frame();
    EXPECT_EQ(withCircle.find("\x1b[H\x1bP"), 0U);
    EXPECT_EQ(shown.canvas.pixels(), screen.pixels());

    EXPECT_EQ(frame(), "");  // nothing changed, nothing sent

    screen.drawCircle(320, 100, 80);
    const std::string added = frame();
    EXPECT_EQ(shown.canvas.pixels(), screen.pixels());
    EXPECT_EQ(added.find("\x1b[2J"), std::string::npos);

    // Pixels taken away can only be shown by starting again.
    screen.clear();
    screen.drawCircle(100, 100, 20);
    const std::string afterClear = frame();
    EXPECT_NE(afterClear.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(shown.canvas.pixels(), screen.pixels());
    screen.clear();
    EXPECT_EQ(frame().find("\x1bP"), std::string::npos);
    EXPECT_EQ(shown.canvas.pixels(), screen.pixels());

    // A new size repaints everything.
    screen.drawCircle(320, 100, 60);
    terminal.resize({100, 40});
    renderer.resized();
    EXPECT_NE(frame().find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(shown.canvas.pixels(), screen.pixels());
  }
}

// Each case is one cell's 8x8 pixels, top row first.
TEST(GraphicsRendererTest, TheCharacterPictureOfKnownCells) {
  struct Case {
    std::vector<std::string> pixels;
    char32_t braille;
    char32_t block;  // as the CP437 glyph shows
  };
  const Case cases[] = {
      {{"........", "........", "........", "........", "........", "........", "........", "........"}, U' ', U' '},
      {{"#.......", "........", "........", "........", "........", "........", "........", "........"}, U'⠁', U'▀'},
      {{"....#...", "........", "........", "........", "........", "........", "........", "........"}, U'⠈', U'▀'},
      {{"........", "........", "........", "........", "........", "........", "#.......", "........"}, U'⡀', U'▄'},
      {{"........", "........", "........", "........", "........", "........", "........", ".......#"}, U'⢀', U'▄'},
      {{"........", "........", "........", "........", "........", "........", "########", "........"}, U'⣀', U'▄'},
      {{"........", "########", "........", "........", "........", "........", "........", "........"}, U'⠉', U'▀'},
      {{".#......", ".#......", ".#......", ".#......", ".#......", ".#......", ".#......", ".#......"}, U'⡇', U'▌'},
      {{"......#.", "......#.", ".....#..", ".....#..", "......#.", "......#.", "......#.", "......#."}, U'⢸', U'▐'},
      // A diagonal crosses every half: a shade by how much is set.
      {{"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"}, U'⢣', U'░'},
      {{"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"}, U'⣿', U'▒'},
      {{"##....##", "##....##", "..####..", "..####..", "..####..", "..####..", "##....##", "##....##"}, U'⣿', U'▓'},
      {{"########", "########", "########", "########", "########", "########", "########", "########"}, U'⣿', U'█'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixels[0] + "/" + c.pixels[1] + "/.../" + c.pixels[7]);
    GraphicsScreen screen;
    // The cell in row 3, column 5 of the picture.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (c.pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#') screen.setPixel(32 + x, 16 + y);
    const auto braille = characterPicture(screen, Charset::utf8, 25);
    const auto blocks = characterPicture(screen, Charset::cp437, 25);
    const std::size_t cell = 2 * 80 + 4;
    EXPECT_EQ(braille[cell], c.braille);
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(blocks[cell])), c.block);
    // Every other cell is blank.
    EXPECT_EQ(std::count(braille.begin(), braille.end(), U' '), 2000 - (c.braille != U' '));
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), U' '), 2000 - (c.block != U' '));
  }
}

TEST(GraphicsRendererTest, TwentyFourRowsShowTheMiddleOfTheBitmap) {
  GraphicsScreen screen;
  screen.setPixel(0, 3);    // in the four rows cut off above
  screen.setPixel(0, 4);    // the first row shown
  screen.setPixel(0, 195);  // the last row shown
  screen.setPixel(0, 196);  // cut off below
  const auto picture = characterPicture(screen, Charset::utf8, 24);
  ASSERT_EQ(picture.size(), 24U * 80);
  EXPECT_EQ(picture[0], U'⠁');
  EXPECT_EQ(picture[23 * 80], U'⡀');
  EXPECT_EQ(std::count(picture.begin(), picture.end(), U' '), 24 * 80 - 2);
}

// What reaches the terminal shows the picture, in both charsets, on a
// terminal of 25 rows and of 24 and on one whose erase leaves its own
// background; a frame sends only the cells that changed, by the fewest
// bytes the text screens' moves allow.
TEST(GraphicsRendererTest, ThePictureReachesTheTerminalAndOnlyChangesFollow) {
  for (Charset charset : {Charset::utf8, Charset::cp437}) {
    for (int rows : {25, 24}) {
      for (BackgroundErase erase : {BackgroundErase::currentColour, BackgroundErase::terminalDefault}) {
        const bool bce = erase == BackgroundErase::currentColour;
        SCOPED_TRACE((charset == Charset::utf8 ? "utf8, " : "cp437, ") + std::to_string(rows) + " rows" +
                     (bce ? "" : ", no bce"));
        FakeTerminal terminal(charset, TerminalSize{80, rows}, testing::capabilitiesWith(erase));
        AnsiScreen display(80, rows, charset, AnsiScreen::Dialect::ecma48,
                           bce ? AnsiScreen::Erase::currentBackground : AnsiScreen::Erase::defaultBackground);
        DrawingBound bound(charset, erase, rows);
        std::optional<std::vector<char32_t>> boundPicture;
        GraphicsRenderer renderer(terminal);
        GraphicsScreen screen;
        screen.setVerticalScale(verticalScale(GraphicsForm::text));
        const auto frame = [&] {
          terminal.clearWritten();
          renderer.render(screen);
          display.feed(terminal.written());
          std::vector<char32_t> picture = characterPicture(screen, charset, rows);
          EXPECT_EQ(terminal.written().size(),
                    bound.pictureFrame(boundPicture ? &*boundPicture : nullptr, picture, rows));
          boundPicture = std::move(picture);
          return terminal.written().size();
        };
        const auto showsPicture = [&] {
          const auto picture = characterPicture(screen, charset, rows);
          for (int row = 1; row <= rows; ++row) {
            std::u32string wanted;
            for (int column = 0; column < 80; ++column) {
              const char32_t code = picture[static_cast<std::size_t>((row - 1) * 80 + column)];
              wanted += charset == Charset::utf8 ? code : cp437ToUnicode(static_cast<std::uint8_t>(code));
            }
            if (display.rowText(row) != wanted) return false;
            for (int column = 1; column <= 80; ++column)
              if (display.at(row, column).background != AnsiScreen::Background::black) return false;
          }
          return true;
        };
        renderer.begin(GraphicsForm::text);
        for (double radius : {1.0, 2.0, 12.0, 13.0}) screen.drawCircle(320, 100, radius);
        frame();
        EXPECT_TRUE(showsPicture());
        // Bright white, as the graphics screen's foreground was.
        EXPECT_EQ(display.at(rows / 2 + 1, 41).colour, 15);
        EXPECT_NE(display.at(rows / 2 + 1, 41).character, U' ');

        for (double radius : {23.0, 24.0, 34.0, 35.0}) screen.drawCircle(320, 100, radius);
        const auto secondFrame = frame();
        EXPECT_TRUE(showsPicture());
        EXPECT_GT(secondFrame, 0U);
        // Only the new ring's cells: far less than the whole picture again.
        EXPECT_LT(secondFrame, 700U);

        // Rings reaching the picture's edges and corners, where the cursor
        // stays in column 80 and the last row is reached.
        for (double radius : {120.0, 200.0, 330.0, 380.0}) screen.drawCircle(320, 100, radius);
        frame();
        EXPECT_TRUE(showsPicture());

        EXPECT_EQ(frame(), 0U);
        for (double radius : {2000.0, 32767.0}) screen.drawCircle(320, 100, radius);
        EXPECT_EQ(frame(), 0U);

        screen.clear();
        frame();
        EXPECT_TRUE(showsPicture());

        renderer.end();
        EXPECT_EQ(terminal.written().substr(terminal.written().size() - 6), "\x1b[?25h");
      }
    }
  }
}

// Round on the terminal: as wide as tall in the units each form shows
// square (sixel pixels, braille dots, half blocks on a 1:2 cell).
TEST(GraphicsRendererTest, CirclesLookRoundInEveryForm) {
  struct Extent {
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    void add(int x, int y) {
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  };
  for (double radius : {40.0, 80.0}) {
    SCOPED_TRACE("radius " + std::to_string(radius));
    GraphicsScreen sixels;
    sixels.setVerticalScale(verticalScale(GraphicsForm::sixel));
    sixels.drawCircle(320, 100, radius);
    SixelCanvas decoded;
    decoded.feed(sixelImage(sixels.pixels()));
    Extent pixels;
    for (int y = 0; y < GraphicsScreen::height; ++y)
      for (int x = 0; x < GraphicsScreen::width; ++x)
        if (decoded.canvas.pixel(x, y)) pixels.add(x, y);
    EXPECT_NEAR(pixels.right - pixels.left, pixels.bottom - pixels.top, 1);

    GraphicsScreen text;
    text.setVerticalScale(verticalScale(GraphicsForm::text));
    text.drawCircle(320, 100, radius);
    const auto braille = characterPicture(text, Charset::utf8, 25);
    const auto blocks = characterPicture(text, Charset::cp437, 25);
    Extent dots;
    Extent halves;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        const std::size_t cell = static_cast<std::size_t>(row * 80 + column);
        if (braille[cell] != U' ') {
          const unsigned bits = static_cast<unsigned>(braille[cell] - 0x2800);
          static constexpr unsigned dotBits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
          for (int dx = 0; dx < 2; ++dx)
            for (int dy = 0; dy < 4; ++dy)
              if (bits & dotBits[dx][dy]) dots.add(column * 2 + dx, row * 4 + dy);
        }
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(blocks[cell]));
        if (glyph != U' ' && glyph != U'▄') halves.add(column, row * 2);
        if (glyph != U' ' && glyph != U'▀') halves.add(column, row * 2 + 1);
      }
    }
    EXPECT_NEAR(dots.right - dots.left, dots.bottom - dots.top, 1);
    EXPECT_NEAR(halves.right - halves.left, halves.bottom - halves.top, 1);
  }
}

}  // namespace
}  // namespace kb
