// Shows the graphics screen on a terminal, as sixel graphics or as a picture
// drawn in characters, sending only what changed since the last frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/graphics/graphics_screen.h"
#include "console/terminal/capabilities.h"
#include "console/terminal/terminal.h"

namespace kb {

// The size in pixels a sixel image of the graphics screen is drawn at: the
// 80 columns by the rows the picture uses, in the terminal's own pixels, or
// the bitmap's 640 by 200 where the cell's size is unknown.
struct SixelSize {
  int width = GraphicsScreen::width;
  int height = GraphicsScreen::height;
  friend bool operator==(const SixelSize&, const SixelSize&) = default;
};
// The picture stops a row short of the terminal's last, so that an image
// never scrolls the display, and uses 25 rows at most, as the text forms do.
SixelSize sixelSize(std::optional<CellPixels> cell, std::optional<TerminalSize> size);
// The height of a circle over its width, in bitmap pixels, that looks round
// once the bitmap is stretched to that size.
double sixelVerticalScale(SixelSize size);

// A sixel image of the pixels set in `pixels`, stretched to `size`; the
// others are left transparent, so the image adds to what the terminal shows
// there.
std::string sixelImage(const GraphicsScreen::Pixels& pixels, SixelSize size = {});

// The bitmap as character cells, `rows` of 80, each cell eight pixels square:
// in UTF-8 the braille code point of its 2x4 dots (a blank for none), in
// CP437 the code of a block or shade character. Fewer than 25 rows show the
// middle of the bitmap.
std::vector<char32_t> characterPicture(const GraphicsScreen& screen, Charset charset, int rows);

class GraphicsRenderer {
 public:
  explicit GraphicsRenderer(Terminal& terminal);

  // Takes the terminal over for the graphics screen: the next render starts
  // from a blank display in the given form (sixel images at the given size).
  void begin(GraphicsForm form, SixelSize size = {});
  // The sixel images' size changed (after a resize): repaint at the next
  // render.
  void setSixelSize(SixelSize size);
  // Brings the terminal up to date with the bitmap; nothing is sent when the
  // bitmap has not changed.
  void render(const GraphicsScreen& screen);
  // The terminal changed size: repaint in full at the next render.
  void resized();
  // Gives the terminal back for text: shows the cursor again. The text
  // renderer then repaints from a cleared display.
  void end();
  bool active() const { return active_; }

 private:
  void renderSixel(const GraphicsScreen& screen, std::string& out);
  void renderPicture(const GraphicsScreen& screen, std::string& out);
  // Erases the display and, where the erase does not paint the background,
  // paints the screen's cells black under sixel images, or has the picture
  // print every cell.
  void eraseDisplay(std::string& out);
  class PictureFrame;
  int glyphLength(char32_t glyph) const;
  void appendGlyph(char32_t glyph, std::string& out) const;

  Terminal& terminal_;
  Charset charset_;
  BackgroundErase erase_;
  GraphicsForm form_ = GraphicsForm::text;
  SixelSize sixelSize_;
  bool active_ = false;
  bool shownKnown_ = false;  // false: start again from a cleared display
  std::uint64_t shownVersion_ = 0;
  // What the terminal shows: the pixels sent as sixels, or the picture's cells.
  GraphicsScreen::Pixels shownPixels_{};
  std::vector<char32_t> shownCells_;
  int rows_ = 25;
  std::optional<std::pair<int, int>> cursor_;
};

}  // namespace kb
