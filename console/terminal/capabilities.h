// What the game knows of its terminal: what the terminal's terminfo entry
// says of it, read once at start, and what the terminal answered when it was
// asked; the requests that ask it and the readers of its answers, which take
// an answer out of whatever else arrived with it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kb {

// What an erase (of the display, of a line, and the new line a scroll
// brings in) fills the cells with: the current colour's background, which
// every BBS terminal and xterm do ("bce"), or the terminal's own default
// background whatever the colour, as GNU screen does unless told otherwise.
enum class BackgroundErase {
  currentColour,
  terminalDefault,
};

// Whether the terminal repeats the last character printed (REP, ESC [ n b;
// terminfo's "rep"), so that a run of one glyph costs the glyph and a count.
enum class CharacterRepeat {
  absent,
  present,
};

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  // The window's size in pixels where the terminal tells its pseudo-terminal
  // (xterm does, borders included; ssh passes it on); 0 when unknown.
  int pixelWidth = 0;
  int pixelHeight = 0;
};

// A character cell's size in pixels, as the terminal reports it.
struct CellPixels {
  int width = 0;
  int height = 0;
  friend bool operator==(const CellPixels&, const CellPixels&) = default;
};

enum class Sixels { absent, present };

// What the terminal told when it was asked; each part empty until then.
struct TerminalAnswers {
  std::optional<Sixels> sixels;
  // Whether the cell was asked for, and what came of it (empty when the
  // terminal did not say, or said something no font can be).
  enum class CellAsked { no, yes };
  CellAsked cellAsked = CellAsked::no;
  std::optional<CellPixels> cellPixels;
};

struct TerminalCapabilities {
  // From the terminfo entry, for the few things no terminal announces.
  BackgroundErase erase = BackgroundErase::currentColour;
  CharacterRepeat repeat = CharacterRepeat::absent;
  // terminfo's "colors"; the game needs eight.
  int colours = 8;
  TerminalAnswers answered;
};

// What the named terminal's terminfo entry says. A terminal that is unnamed
// (no TERM, as a BBS door, inetd or the web front often have) or has no entry
// here is taken to erase in the current colour, as BBS terminals and xterm
// do, and to have no REP.
TerminalCapabilities capabilitiesFromTerminfo(const char* terminalName);

// The Primary Device Attributes request, and where a terminal's answer to it
// (ESC [ ? class ; attribute ; ... c) lies among other bytes.
inline constexpr std::string_view deviceAttributesRequest = "\x1b[c";
struct DeviceAttributes {
  std::size_t start = 0;
  std::size_t length = 0;
  Sixels sixels = Sixels::absent;  // present when the attributes list 4
};
std::optional<DeviceAttributes> findDeviceAttributes(std::string_view bytes);

// xterm's window reports, asked for with ESC [ 16 t (the size of a character
// cell in pixels, answered ESC [ 6 ; height ; width t) and ESC [ 14 t (the
// text area's, answered ESC [ 4 ; height ; width t), and where an answer lies
// among other bytes.
inline constexpr std::string_view cellPixelsRequest = "\x1b[16t";
inline constexpr std::string_view textAreaPixelsRequest = "\x1b[14t";
struct WindowReport {
  std::size_t start = 0;
  std::size_t length = 0;
  int height = 0;
  int width = 0;
};
enum class WindowReportKind { textArea = 4, cell = 6 };
// The first answer of the given kind.
std::optional<WindowReport> findWindowReport(std::string_view bytes, WindowReportKind kind);

// The cell from the answers: the cell's own size, else the text area's over
// the terminal's size in cells, else the window's pixels its pseudo-terminal
// has over those cells; nothing when none is known or the size is not one a
// terminal's font can have.
std::optional<CellPixels> cellPixelsFrom(std::optional<WindowReport> cell, std::optional<WindowReport> textArea,
                                         std::optional<TerminalSize> size);

// Whether a complete control sequence is a terminal's answer or report
// rather than a key: those with private markers or intermediates (the
// attributes' ESC [ ? ... c among them), and any ending in t, xterm's window
// reports, which may come after the wait for them has passed. No key is
// either, so the key decoder drops them.
enum class SequenceShape { plain, markedOrIntermediate };
constexpr bool isTerminalReport(SequenceShape shape, char finalByte) {
  return shape == SequenceShape::markedOrIntermediate || finalByte == 't';
}

}  // namespace kb
