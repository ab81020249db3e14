// The graphics mode of the console: a 640x200 two-colour screen shown in
// place of the text screen, and how it reaches the terminal. Only the demo
// draws on it; keys are still read through the console.
#pragma once

#include <optional>

#include "console/graphics/graphics_renderer.h"
#include "console/graphics/graphics_screen.h"

namespace kb {

class Console;

class GraphicsMode {
 public:
  explicit GraphicsMode(Console& console) : console_(console) {}

  // setGraphicsMode shows the graphics screen blank (the console's
  // clearScreen then blanks it); setTextMode goes back to a cleared text
  // screen with the cursor at row 1, column 1. drawCircle draws only in
  // graphics mode, scaled to look round in the form the terminal shows.
  void setGraphicsMode();
  void setTextMode();
  void drawCircle(float x, float y, float radius);
  // Whether drawCircle of this circle would show anything at all.
  bool circleShows(float x, float y, float radius) const;
  // How the graphics screen reaches the terminal; sixels need a terminal
  // that shows them. Takes effect at the next setGraphicsMode.
  void setGraphicsForm(GraphicsForm form);
  // Asks the terminal whether it shows sixels, unless `chosen` says which
  // form to use, and, where sixels may be used, the size of its character
  // cell in pixels (the first time only; the answers are kept), and waits a
  // little for the answers. Keys typed meanwhile stay in the keyboard buffer.
  GraphicsForm askGraphicsForm(std::optional<GraphicsForm> chosen = std::nullopt);
  // The cell's size in pixels as the terminal gave it; empty when it did not.
  std::optional<CellPixels> cellPixels() const;
  const GraphicsScreen& screen() const;
  bool inGraphicsMode() const;

 private:
  Console& console_;
};

}  // namespace kb
