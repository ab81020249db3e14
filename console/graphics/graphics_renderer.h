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
#include "console/terminal/terminal.h"

namespace kb {

// The Primary Device Attributes request, and where a terminal's answer to it
// (ESC [ ? class ; attribute ; ... c) lies among other bytes.
inline constexpr std::string_view deviceAttributesRequest = "\x1b[c";
struct DeviceAttributes {
  std::size_t start = 0;
  std::size_t length = 0;
  bool sixel = false;  // the attributes list 4
};
std::optional<DeviceAttributes> findDeviceAttributes(std::string_view bytes);

// A sixel image, 640 by 200, of the pixels set in `pixels`; the others are
// left transparent, so the image adds to what the terminal shows there.
std::string sixelImage(const GraphicsScreen::Pixels& pixels);

// The bitmap as character cells, `rows` of 80, each cell eight pixels square:
// in UTF-8 the braille code point of its 2x4 dots (a blank for none), in
// CP437 the code of a block or shade character. Fewer than 25 rows show the
// middle of the bitmap.
std::vector<char32_t> characterPicture(const GraphicsScreen& screen, Charset charset, int rows);

class GraphicsRenderer {
 public:
  explicit GraphicsRenderer(Terminal& terminal);

  // Takes the terminal over for the graphics screen: the next render starts
  // from a blank display in the given form.
  void begin(GraphicsForm form);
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
  void moveTo(int row, int column, std::string& out);
  void appendGlyph(char32_t glyph, std::string& out) const;

  Terminal& terminal_;
  Charset charset_;
  GraphicsForm form_ = GraphicsForm::text;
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
