// The readers of a terminal's answers to the game's requests.
#include "console/terminal/capabilities.h"

#include <algorithm>
#include <string>

namespace kb {

std::optional<DeviceAttributes> findDeviceAttributes(std::string_view bytes) {
  for (std::size_t start = bytes.find("\x1b[?"); start != std::string_view::npos;
       start = bytes.find("\x1b[?", start + 1)) {
    std::size_t at = start + 3;
    int parameter = 0;
    int index = 0;
    Sixels sixels = Sixels::absent;
    while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) {
      if (bytes[at] == ';') {
        // The first parameter is the terminal's class; the attributes follow.
        if (index > 0 && parameter == 4) sixels = Sixels::present;
        parameter = 0;
        ++index;
      } else {
        parameter = std::min(parameter * 10 + (bytes[at] - '0'), 10000);
      }
      ++at;
    }
    if (at < bytes.size() && bytes[at] == 'c') {
      if (index > 0 && parameter == 4) sixels = Sixels::present;
      return DeviceAttributes{start, at + 1 - start, sixels};
    }
  }
  return std::nullopt;
}

std::optional<WindowReport> findWindowReport(std::string_view bytes, WindowReportKind kind) {
  const std::string introducer = "\x1b[" + std::to_string(static_cast<int>(kind)) + ";";
  for (std::size_t start = bytes.find(introducer); start != std::string_view::npos;
       start = bytes.find(introducer, start + 1)) {
    std::size_t at = start + introducer.size();
    int numbers[2] = {0, 0};
    int index = 0;
    bool digits = false;
    while (at < bytes.size() && index < 2) {
      const char c = bytes[at];
      if (c >= '0' && c <= '9') {
        numbers[index] = std::min(numbers[index] * 10 + (c - '0'), 100000);
        digits = true;
      } else if (c == ';' && index == 0 && digits) {
        index = 1;
        digits = false;
      } else {
        break;
      }
      ++at;
    }
    if (index == 1 && digits && at < bytes.size() && bytes[at] == 't')
      return WindowReport{start, at + 1 - start, numbers[0], numbers[1]};
  }
  return std::nullopt;
}

std::optional<CellPixels> cellPixelsFrom(std::optional<WindowReport> cell, std::optional<WindowReport> textArea,
                                         std::optional<TerminalSize> size) {
  std::optional<CellPixels> found;
  if (cell) {
    found = CellPixels{cell->width, cell->height};
  } else if (size && size->columns > 0 && size->rows > 0) {
    // A stock xterm answers neither request but tells its pseudo-terminal
    // the window's size, a border of a few pixels included, which the
    // division by the cells drops.
    if (textArea) {
      found = CellPixels{textArea->width / size->columns, textArea->height / size->rows};
    } else if (size->pixelWidth > 0 && size->pixelHeight > 0) {
      found = CellPixels{size->pixelWidth / size->columns, size->pixelHeight / size->rows};
    }
  }
  // Fonts from a few pixels to a few hundred; anything else is a terminal
  // that answers without knowing (0 x 0) or an answer not to be trusted.
  if (!found || found->width < 2 || found->width > 256 || found->height < 4 || found->height > 512) return std::nullopt;
  return found;
}

}  // namespace kb
