// Every sequence the game sends a terminal, in one list, and those of them
// that are fixed strings, so that each is written once.
//
// The text screen (console/screen/renderer.cpp):
//
//   ESC [ <attributes> m     colour, only when the next glyph's colour differs
//                            from the terminal's. The foreground is 30-37; its
//                            bright half is 90-97 in UTF-8 mode and bold (1)
//                            with 30-37 in CP437 mode; 5 makes it blink, and
//                            in UTF-8 mode 25 stops the blinking. In CP437
//                            mode nothing but 0 takes bold or blinking away.
//                            Each sequence holds only what changes, except
//                            that one starting with 0 (reset) names the whole
//                            colour and ends with 40, a black background.
//   ESC [ r ; c H            cursor position (ESC [ r H for column 1, ESC [ H
//                            for the top left corner)
//   ESC [ n A / B / C / D    cursor up / down / forward / back n (ESC [ A
//                            and so on for one)
//   BS                       cursor back one column
//   CR                       cursor to column 1
//   LF                       cursor one row down, sent only in column 1 (after
//                            CR), so a terminal that reads it as CR LF agrees
//   ESC [ 2 J                erase the display (on black)
//   ESC [ J                  erase from the cursor to the end of the display
//   ESC [ K                  erase the rest of a row (on black)
//   ESC [ n b                REP: the glyph just printed, n times more, for
//                            a run of one glyph where that is shorter; only
//                            in UTF-8 mode and where terminfo lists "rep"
//                            (including row 25's blanks without bce)
//   LF on row 24             scroll rows 1-24 up by one
//   ESC [ 1 ; 24 r           scroll region rows 1-24, so row 25 is never touched
//   ESC [ ? 7 l / h          autowrap off while playing, back on at the end
//   ESC [ r                  scroll region reset at the end
//   ESC [ 0 m                colours reset at the end
//   ESC [ ? 25 h             cursor shown at the end
//   ESC 7 ESC [ 25 ; 1 H ESC [ 0 ; 1 ; 33 ; 40 m <text> ESC [ K ESC 8
//                            a notice in bright yellow on row 25 (the idle
//                            warning), the cursor and colour saved before it
//                            and restored after; blanks to column 80 in place
//                            of ESC [ K on a terminal whose erase is not black.
//                            On a 24-row terminal the row is 24, or 1 while
//                            the cursor is on row 24; below a too-small
//                            message, the terminal's last.
//   ESC 7 ESC [ 25 ; 1 H ESC [ K ESC 8
//                            the notice taken away from a row outside the
//                            game's picture (blanks in place of ESC [ K as
//                            above); on a row of the picture the next frame
//                            draws that row's cells again instead
//
// and the glyphs themselves: UTF-8 in UTF-8 mode, CP437 bytes in CP437 mode.
// A terminal too small for the game gets ESC [ 0 ; 37 ; 40 m, ESC [ ? 7 l and
// ESC [ 2 J, then a request for a larger one wrapped at its blanks to the
// terminal's width, each row placed with ESC [ r H; where every row is
// painted (no bce, below) ESC [ r ; c H then puts the cursor after the last
// word, where it stands after the message on any other terminal.
//
// A terminal whose erase does not paint the current background (no "bce" in
// its terminfo entry) gets no erase but the ESC [ 2 J that starts a repaint
// (it clears what lies beyond the game's cells): every cell of the game is
// printed, blanks in black included, and its row 25 and the too-small
// message's rows are painted with blanks too (ESC [ 25 H and 80 blanks).
// A new row scrolled in is painted like any other.
// A frame sends only the cells that changed, in reading order, and gets from
// one to the next by the cheapest of these moves, or by printing again the
// cells in between when that is cheaper still (console/terminal/cursor_moves,
// which the graphics screen's character picture moves by too).
//
// The POSIX terminal (console/terminal/posix_terminal.cpp) puts
// ESC [ ? 1036 ; 1039 s and ESC [ ? 1036 ; 1039 h (save xterm's
// Alt-sends-Esc modes, then set them) in front of the first frame, and sends
// ESC [ ? 1036 ; 1039 r (restore them) on every way out, a suspend and a
// dying program's reset included; that reset is the end of the game's, then
// ESC [ 24 H CR LF.
//
// The graphics mode (console/graphics/graphics_renderer.cpp) sends:
//
//   ESC [ ? 25 l             cursor hidden while the graphics screen shows
//   ESC [ ? 7 l              autowrap off, so a picture's last cell never
//                            scrolls the display
//   ESC [ r                  the scroll region reset to the whole display,
//                            so the cursor a sixel image leaves on the row
//                            below it never scrolls the display
//   ESC [ 0 ; 97 ; 40 m      bright white on black (ESC [ 0 ; 1 ; 37 ; 40 m
//                            in CP437 mode, bold for bright)
//   ESC [ 2 J                erase the display, at the start and after the
//                            bitmap was cleared
//   ESC [ H                  cursor home before each sixel image
//   ESC P 9 ; 1 q ... ESC \  a sixel image: square pixels (9), the pixels
//                            not drawn left as they are (1); inside it
//                            " 1 ; 1 ; 640 ; 200 (raster: 1:1, 640 x 200),
//                            # 1 ; 2 ; 100 ; 100 ; 100 and # 1 (colour 1 is
//                            white, and selected), sixel data ? to ~ with
//                            ! n for repeats, - for the next band of six rows
//   ESC [ ? 25 h             cursor shown again on the way back to text
//
// and the character picture's glyphs: braille (U+2800-U+28FF) as UTF-8, or
// the CP437 bytes of ░ ▒ ▓ █ ▄ ▌ ▐ ▀, with the text renderer's cursor moves
// between them, chosen as it chooses them. Where the erase does not paint the
// background, the picture's blanks are printed too, and under sixel images
// every row of the screen is painted with blanks (ESC [ r H and 80 blanks).
//
// The requests (console/terminal/capabilities.h, sent by the asking loop in
// console/terminal/asking.cpp):
//
//   ESC [ c                  Primary Device Attributes, once, when the
//                            console asks whether sixels can be shown
//   ESC [ 16 t, ESC [ 14 t   the cell's and the text area's size in pixels,
//                            asked with the attributes, and again after a
//                            resize in sixel graphics
#pragma once

#include <string_view>

namespace kb {

// What the end of the game gives the terminal back: colours, the scroll
// region, autowrap and the cursor as a shell expects them. The renderer
// sends it after the last frame; the POSIX terminal's signal handlers send
// it for a dying or suspended program, so it is a constant they can write
// as it is.
inline constexpr std::string_view endOfGameReset = "\x1b[0m\x1b[r\x1b[?7h\x1b[?25h";

// xterm's Alt-sends-Esc modes (1036 for Meta, 1039 for Alt): saved, set and
// restored.
inline constexpr std::string_view altModesSave = "\x1b[?1036;1039s";
inline constexpr std::string_view altModesSet = "\x1b[?1036;1039h";
inline constexpr std::string_view altModesRestore = "\x1b[?1036;1039r";

}  // namespace kb
