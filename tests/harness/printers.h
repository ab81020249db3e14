// How a failing test shows the console's values: a key by its name, a colour
// by its name and number, a cell by its glyph and colour, instead of gtest's
// bytes ("1-byte object <47>"). Found by argument-dependent lookup, so any
// test that includes the harness gets them.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "console/input/key.h"
#include "console/screen/colour.h"
#include "console/screen/cp437.h"
#include "console/screen/screen_model.h"

namespace kb {

namespace printing {

inline constexpr std::array<std::string_view, 8> colourNames = {"black", "blue",    "green", "cyan",
                                                                "red",   "magenta", "brown", "white"};

inline std::string colourName(int value) {
  std::string name;
  if (value >= 16) name += "blinking ";
  const int base = value & 15;
  if (base == 6) return name + "brown";
  if (base == 14) return name + "yellow";
  if (base == 7) return name + "light grey";
  if (base == 8) return name + "dark grey";
  if (base >= 8) name += "bright ";
  return name + std::string(colourNames[static_cast<std::size_t>(base & 7)]);
}

inline std::string_view scanCodeName(ScanCode scan) {
  switch (scan) {
    case ScanCode::shiftTab: return "Shift+Tab";
    case ScanCode::f1: return "F1";
    case ScanCode::f2: return "F2";
    case ScanCode::f3: return "F3";
    case ScanCode::f4: return "F4";
    case ScanCode::f5: return "F5";
    case ScanCode::f6: return "F6";
    case ScanCode::f7: return "F7";
    case ScanCode::f8: return "F8";
    case ScanCode::f9: return "F9";
    case ScanCode::f10: return "F10";
    case ScanCode::home: return "Home";
    case ScanCode::up: return "Up";
    case ScanCode::pageUp: return "PageUp";
    case ScanCode::left: return "Left";
    case ScanCode::keypadFive: return "keypad 5";
    case ScanCode::right: return "Right";
    case ScanCode::end: return "End";
    case ScanCode::down: return "Down";
    case ScanCode::pageDown: return "PageDown";
    case ScanCode::insert: return "Insert";
    case ScanCode::del: return "Delete";
    case ScanCode::f11: return "F11";
    case ScanCode::f12: return "F12";
    case ScanCode::unknown: return "an unknown key";
  }
  return "scan code";
}

inline std::string_view controlName(std::uint8_t code) {
  switch (code) {
    case codes::ctrlC: return "Ctrl-C";
    case codes::backspace: return "Backspace";
    case codes::tab: return "Tab";
    case codes::lineFeed: return "Line feed";
    case codes::enter: return "Enter";
    case codes::ctrlZ: return "Ctrl-Z";
    case codes::escape: return "Esc";
    case codes::del: return "Del (127)";
    default: return {};
  }
}

}  // namespace printing

inline void PrintTo(ScanCode scan, std::ostream* out) {
  *out << printing::scanCodeName(scan) << " (scan code " << static_cast<int>(scan) << ")";
}

inline void PrintTo(const Key& key, std::ostream* out) {
  if (key.empty()) {
    *out << "no key";
  } else if (key.isExtended()) {
    PrintTo(static_cast<ScanCode>(key.code()), out);
  } else if (const std::string_view name = printing::controlName(key.code()); !name.empty()) {
    *out << name << " (" << static_cast<int>(key.code()) << ")";
  } else {
    *out << "'" << cp437ToUtf8(key.code()) << "' (" << static_cast<int>(key.code()) << ")";
  }
}

inline void PrintTo(Colour colour, std::ostream* out) {
  *out << printing::colourName(colour.value()) << " (" << colour.value() << ")";
}

inline void PrintTo(const Cell& cell, std::ostream* out) {
  *out << "'" << cp437ToUtf8(cell.code) << "' in ";
  PrintTo(Colour(cell.colour), out);
}

}  // namespace kb
