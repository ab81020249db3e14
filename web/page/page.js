// The page's terminal: xterm.js set up as a PC text screen (80 by 25 cells,
// the PC palette, blinking text) and joined to one game over a WebSocket.
import { Terminal } from '/xterm.mjs';

const columns = 80;
const rows = 25;
// The game writes nothing to row 25, so the page says its own few words there.
const statusRow = 25;
// The largest piece of typed or pasted text sent at once; the bridge refuses
// messages over 4096 bytes.
const sendChunk = 1024;
// A PC's text blinks about twice a second.
const blinkPhase = 267;

// The sixteen colours of the PC text palette in ANSI order: colour 6 of the
// PC, ANSI's yellow, is brown.
const palette = {
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
};

const terminal = new Terminal({
  cols: columns,
  rows,
  scrollback: 0,
  // Fonts whose box-drawing glyphs fill the whole cell, so the lines join.
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, Menlo, monospace',
  fontSize: 20,
  lineHeight: 1,
  letterSpacing: 0,
  // A PC shows bold as the bright colour, never as heavier letters.
  fontWeightBold: 'normal',
  drawBoldTextInBrightColors: true,
  cursorStyle: 'underline',
  cursorBlink: true,
  theme: { ...palette, background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000' },
});
terminal.open(document.getElementById('terminal'));
const screen = terminal.element.querySelector('.xterm-screen');

// The largest font at which the whole screen fits the window.
function fitToWindow() {
  const size = terminal.options.fontSize;
  const scale = Math.min(innerWidth / screen.offsetWidth, innerHeight / screen.offsetHeight);
  const fitting = Math.max(8, Math.min(40, Math.floor(size * scale)));
  if (fitting !== size) terminal.options.fontSize = fitting;
}
fitToWindow();
addEventListener('resize', fitToWindow);

// xterm.js keeps each cell's blink attribute but draws it steadily. A PC shows
// blinking text in its background colour, black in this game, half of the
// time: in that half a canvas over the screen covers the blinking cells. The
// timer runs only while something on the screen blinks.
const overlay = document.createElement('canvas');
overlay.className = 'blink-overlay';
screen.appendChild(overlay);
let blinkHidden = false;
let blinkTimer = null;

function blinkingCells() {
  const cells = [];
  const buffer = terminal.buffer.active;
  let cell;
  for (let y = 0; y < rows; ++y) {
    const line = buffer.getLine(buffer.viewportY + y);
    if (!line) continue;
    for (let x = 0; x < columns; ++x) {
      cell = line.getCell(x, cell);
      if (cell.isBlink() && cell.getChars().trim() !== '') cells.push([x, y]);
    }
  }
  return cells;
}

function drawBlink() {
  const cells = blinkingCells();
  if (cells.length > 0 && blinkTimer === null) {
    blinkTimer = setInterval(() => {
      blinkHidden = !blinkHidden;
      drawBlink();
    }, blinkPhase);
  } else if (cells.length === 0 && blinkTimer !== null) {
    clearInterval(blinkTimer);
    blinkTimer = null;
    blinkHidden = false;
  }

  const ratio = devicePixelRatio || 1;
  const width = Math.round(screen.clientWidth * ratio);
  const height = Math.round(screen.clientHeight * ratio);
  if (overlay.width !== width || overlay.height !== height) {
    overlay.width = width;
    overlay.height = height;
    overlay.style.width = `${screen.clientWidth}px`;
    overlay.style.height = `${screen.clientHeight}px`;
  }
  const context = overlay.getContext('2d');
  context.clearRect(0, 0, width, height);
  if (!blinkHidden) return;
  context.fillStyle = palette.black;
  for (const [x, y] of cells) {
    const left = Math.floor((x * width) / columns);
    const top = Math.floor((y * height) / rows);
    context.fillRect(left, top, Math.ceil(((x + 1) * width) / columns) - left, Math.ceil(((y + 1) * height) / rows) - top);
  }
}
terminal.onRender(drawBlink);

function showStatus(text) {
  terminal.write(`\x1b[0m\x1b[r\x1b[${statusRow};1H\x1b[2K\x1b[97m${text}\x1b[0m`);
}

const socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/play`);
socket.binaryType = 'arraybuffer';
// The game speaks UTF-8 and xterm.js decodes it across messages, so a
// character cut in two by the pipe still arrives whole.
socket.onmessage = (event) => terminal.write(new Uint8Array(event.data));
socket.onclose = (event) => {
  if (event.code === 1013) showStatus(event.reason);
  else if (event.code === 1000) showStatus('The game has ended. Reload the page to play again.');
  else showStatus('The connection to the game was lost. Reload the page to play again.');
};

// Keys arrive as xterm.js encodes them, the way a PC terminal program sends
// them: Enter is CR, Backspace DEL, arrows ESC [ A and so on, Alt plus a key
// ESC and the key; typed and pasted text is sent as UTF-8.
const encoder = new TextEncoder();
terminal.onData((text) => {
  if (socket.readyState !== WebSocket.OPEN) return;
  const bytes = encoder.encode(text);
  for (let start = 0; start < bytes.length; start += sendChunk) socket.send(bytes.subarray(start, start + sendChunk));
});
terminal.focus();

// For the curious and for the browser test.
window.terminal = terminal;
