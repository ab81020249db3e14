// The page's terminal: xterm.js set up as a PC text screen (80 by 25 cells,
// the PC palette, blinking text), fitted to any window from a phone's to a
// desktop's, and joined to one game over a WebSocket. Binary messages carry
// the game's bytes both ways; text messages from the bridge are JSON that
// say where the page is in the queue and why a game ended.
import { Terminal } from '/xterm.mjs';
import { WebglAddon } from '/addon-webgl.mjs';

const columns = 80;
const rows = 25;
// The game writes nothing to row 25, so the page says its own few words there.
const statusRow = 25;
// The largest piece of typed or pasted text sent at once; the bridge refuses
// messages over 4096 bytes.
const sendChunk = 1024;
// A PC's text blinks about twice a second.
const blinkPhase = 267;
// Below this cell height text is not legible on a phone; the screen is then
// drawn at this height and panned rather than shrunk further.
const legibleCellHeight = 12;
const smallestFont = 6;
const largestFont = 40;
// Cells are widened by at most three quarters of a letter to fill a wide
// window, enough for a phone held sideways; wider looks like another font.
const widestSpacing = 0.75;
// Retries after a lost connection wait 1 s, 2 s, 4 s ... up to 30 s, each
// times a random 0.5 to 1.5 so that pages that lost the bridge together do
// not all come back at once.
const firstRetry = 1000;
const lastRetry = 30000;

// The bytes each key of the key bar sends: what a keyboard sends for the
// same key in a UTF-8 terminal.
const keyBytes = {
  enter: '\r',
  escape: '\x1b',
  backspace: '\x7f',
  space: ' ',
  omega: '\u03a9',
  sigma: '\u03a3',
  florin: '\u0192',
};

// The sixteen colours of the PC text palette in ANSI order: colour 6 of the
// PC, ANSI's yellow, is brown.
const palette = {
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
};

const stage = document.getElementById('stage');
const holder = document.getElementById('terminal');
const turnNotice = document.getElementById('turn');
const againButton = document.getElementById('again');
const helpButton = document.getElementById('help-button');
const helpPanel = document.getElementById('help');
const fullScreenButton = document.getElementById('fullscreen');

const terminal = new Terminal({
  cols: columns,
  rows,
  scrollback: 0,
  // Fonts whose box-drawing glyphs fill the whole cell, so the lines join
  // where the font draws them (the WebGL renderer draws them itself).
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
terminal.open(holder);
const screen = terminal.element.querySelector('.xterm-screen');

// The WebGL renderer draws box and block characters itself, pixel-exact;
// where the browser has no WebGL, or loses it, the DOM renderer leaves them
// to the font. Setting it up holds the page up for a while (its shaders are
// compiled), so the DOM renderer draws the first screen and the WebGL one
// takes over once that is on show, or after a second without one.
let renderer = 'dom';
let webglAsked = false;
function drawWithWebgl() {
  if (webglAsked) return;
  webglAsked = true;
  try {
    const webgl = new WebglAddon();
    webgl.onContextLoss(() => {
      webgl.dispose();
      renderer = 'dom';
      fit();
    });
    terminal.loadAddon(webgl);
    renderer = 'webgl';
  } catch {
    renderer = 'dom';
  }
  fit();
}
function drawWithWebglAfterPaint() {
  requestAnimationFrame(() => setTimeout(drawWithWebgl, 0));
}

// The largest font at which the whole screen fits the stage, but never one
// whose cells are under the legible height: then the screen is larger than
// the stage and pans. Where the font leaves room at the sides, the cells are
// widened to fill it: by spacing in the WebGL renderer, whose box lines fill
// the spaced cell, and by stretching in the DOM renderer, whose box lines are
// the font's and would break at the spaces.
function fit() {
  const width = stage.clientWidth;
  const height = stage.clientHeight;
  if (width === 0 || height === 0) return;
  holder.style.transform = '';
  if (terminal.options.letterSpacing !== 0) terminal.options.letterSpacing = 0;
  const cellWidth = () => screen.offsetWidth / columns;
  const cellHeight = () => screen.offsetHeight / rows;
  const setFont = (size) => {
    if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
  };
  let size = terminal.options.fontSize;
  for (let tries = 0; tries < 4; ++tries) {
    const scale = Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
    const next = Math.max(smallestFont, Math.min(largestFont, Math.floor(size * scale)));
    if (next === size) break;
    setFont((size = next));
  }
  while (size > smallestFont && (screen.offsetWidth > width || screen.offsetHeight > height)) setFont(--size);
  while (size < largestFont && cellHeight() < legibleCellHeight) setFont(++size);

  const spare = width / columns - cellWidth();
  if (spare >= 1) {
    if (renderer === 'webgl') {
      // xterm.js adds the spacing to each cell in device pixels.
      const ratio = devicePixelRatio || 1;
      terminal.options.letterSpacing = Math.floor(Math.min(spare, cellWidth() * widestSpacing) * ratio);
    } else {
      holder.style.transform = `scaleX(${Math.min(width / screen.offsetWidth, 1 + widestSpacing)})`;
    }
  }
  // The notice takes a line of the window, and the stage's new size fits
  // the screen again.
  turnNotice.hidden = !(screen.offsetWidth > width && innerHeight > innerWidth);
  drawBlink();
  keepCursorInView();
}
new ResizeObserver(() => fit()).observe(stage);

// With a phone's keyboard up only part of the page is in view (the visual
// viewport); the row being typed on is kept in it, as is the cursor's cell
// of a screen larger than the stage.
const cursorMark = document.createElement('div');
cursorMark.id = 'cursor-mark';
holder.appendChild(cursorMark);
function keepCursorInView() {
  const width = screen.offsetWidth / columns;
  const height = screen.offsetHeight / rows;
  const buffer = terminal.buffer.active;
  Object.assign(cursorMark.style, {
    left: `${buffer.cursorX * width}px`,
    top: `${buffer.cursorY * height}px`,
    width: `${width}px`,
    height: `${height}px`,
  });
  const mark = cursorMark.getBoundingClientRect();
  const view = window.visualViewport;
  const stageBox = stage.getBoundingClientRect();
  const top = Math.max(stageBox.top, view ? view.offsetTop : 0);
  const bottom = Math.min(stageBox.bottom, view ? view.offsetTop + view.height : innerHeight);
  const left = Math.max(stageBox.left, view ? view.offsetLeft : 0);
  const right = Math.min(stageBox.right, view ? view.offsetLeft + view.width : innerWidth);
  if (mark.top < top || mark.bottom > bottom || mark.left < left || mark.right > right) {
    cursorMark.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }
}
terminal.onCursorMove(keepCursorInView);
// Browsers that leave the page its size under the keyboard get the page cut
// to the part in view, so that the key bar stays above the keyboard; a
// pinch that zooms in (on a desktop's touchpad) changes nothing.
window.visualViewport?.addEventListener('resize', () => {
  const view = window.visualViewport;
  document.body.style.height = view.scale === 1 ? `${view.height}px` : '';
  keepCursorInView();
});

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
  const width = Math.round(screen.offsetWidth * ratio);
  const height = Math.round(screen.offsetHeight * ratio);
  if (overlay.width !== width || overlay.height !== height) {
    overlay.width = width;
    overlay.height = height;
    overlay.style.width = `${screen.offsetWidth}px`;
    overlay.style.height = `${screen.offsetHeight}px`;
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

// A few lines in the middle of an empty screen, the first in bright cyan,
// without the cursor; a game's start resets the terminal and brings it back.
function showNotice(lines) {
  let text = '\x1b[0m\x1b[2J\x1b[?25l';
  lines.forEach((line, index) => {
    const column = Math.max(1, Math.floor((columns - line.length) / 2) + 1);
    text += `\x1b[${11 + 2 * index};${column}H\x1b[${index === 0 ? 96 : 37}m${line}`;
  });
  terminal.write(`${text}\x1b[0m`);
}

// The page's life with the bridge: connecting, waiting in the queue, playing,
// ended (a new game is offered) and retrying (after a lost connection, a full
// queue or a stopping bridge, by itself after a while).
let phase = 'connecting';
let socket = null;
let endReason = null;
let retries = 0;
let retryTimer = null;

function connect() {
  clearTimeout(retryTimer);
  retryTimer = null;
  phase = 'connecting';
  endReason = null;
  againButton.hidden = true;
  socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/play`);
  socket.binaryType = 'arraybuffer';
  socket.onmessage = (event) => {
    if (typeof event.data === 'string') {
      control(event.data);
      return;
    }
    // A bridge that sends no "started" starts the game at once.
    if (phase !== 'playing') start();
    // The game speaks UTF-8 and xterm.js decodes it across messages, so a
    // character cut in two by the pipe still arrives whole.
    terminal.write(new Uint8Array(event.data), webglAsked ? undefined : drawWithWebglAfterPaint);
  };
  socket.onclose = closed;
}

function start() {
  phase = 'playing';
  retries = 0;
  terminal.reset();
}

function control(text) {
  let message;
  try {
    message = JSON.parse(text);
  } catch {
    return;
  }
  if (message.type === 'queued') {
    phase = 'waiting';
    retries = 0;
    const place = Number(message.place);
    const where = place === 1 ? 'next' : `number ${place}`;
    terminal.reset();
    showNotice(['Every game is in use.', `You are ${where} in line: your game starts by itself when one is free.`]);
  } else if (message.type === 'started') {
    start();
  } else if (message.type === 'ended') {
    endReason = String(message.reason);
  }
}

const endings = {
  game: 'The game is over.',
  idle: 'The game has ended: no key came for too long.',
  error: 'The game could not go on.',
};
// Close codes after which the page waits for the player rather than trying
// again: a game that ended, too many games from this address and a message
// too large. Anything else (a lost connection, 1013 for a full queue, 1001 for
// a bridge that stops) is tried again after a while.
const finalCodes = new Set([1000, 1008, 1009]);

function closed(event) {
  socket = null;
  if (!finalCodes.has(event.code) || endReason === 'stopping') {
    const delay = Math.min(lastRetry, firstRetry * 2 ** retries) * (0.5 + Math.random());
    retries += 1;
    const why =
      event.code === 1001 || endReason === 'stopping'
        ? 'The server is stopping.'
        : event.code === 1013
          ? 'Every game is in use.'
          : 'The connection to the game was lost.';
    phase = 'retrying';
    showStatus(`${why} Trying again in ${Math.max(1, Math.round(delay / 1000))} s.`);
    retryTimer = setTimeout(connect, delay);
    offer('Try now');
    return;
  }
  const why =
    event.code === 1008
      ? 'Too many games from your address.'
      : event.code === 1009
        ? 'The game has ended: too much was sent at once.'
        : endings[endReason] || endings.game;
  phase = 'ended';
  showStatus(`${why} Press Enter for a new game.`);
  offer('New game');
}

function offer(label) {
  againButton.textContent = label;
  againButton.hidden = false;
}

function newGame() {
  retries = 0;
  connect();
}
againButton.addEventListener('click', newGame);

// Keys arrive as xterm.js encodes them, the way a PC terminal program sends
// them: Enter is CR, Backspace DEL, arrows ESC [ A and so on, Alt plus a key
// ESC and the key; typed and pasted text is sent as UTF-8. Once a game has
// ended, Enter starts the next one.
const encoder = new TextEncoder();
function send(text) {
  if ((phase === 'ended' || phase === 'retrying') && text === '\r') {
    newGame();
    return;
  }
  if (!socket || socket.readyState !== WebSocket.OPEN || phase === 'waiting') return;
  const bytes = encoder.encode(text);
  for (let start = 0; start < bytes.length; start += sendChunk) socket.send(bytes.subarray(start, start + sendChunk));
}
terminal.onData(send);

// The bar's buttons never take the focus from the terminal, so that typing
// goes on where it was and a phone's keyboard stays up.
for (const button of document.querySelectorAll('#bar button')) {
  const keep = (event) => event.preventDefault();
  button.addEventListener('pointerdown', keep);
  button.addEventListener('mousedown', keep);
}
for (const button of document.querySelectorAll('#bar button[data-key]')) {
  button.addEventListener('click', () => send(keyBytes[button.dataset.key]));
}

// A tap on the screen gives the terminal the focus, which raises a phone's
// keyboard; a drag that pans the screen does not.
let tapStart = null;
stage.addEventListener('pointerdown', (event) => {
  tapStart = event.pointerType === 'mouse' ? null : [event.clientX, event.clientY];
});
stage.addEventListener('pointerup', (event) => {
  if (tapStart && Math.hypot(event.clientX - tapStart[0], event.clientY - tapStart[1]) < 10) terminal.focus();
  tapStart = null;
});

// How to play, beside or under the screen so that it covers none of it; the
// words are the README's, made into help.html by the build.
let helpLoaded = false;
helpButton.addEventListener('click', async () => {
  helpPanel.hidden = !helpPanel.hidden;
  helpButton.setAttribute('aria-expanded', String(!helpPanel.hidden));
  if (!helpPanel.hidden && !helpLoaded) {
    try {
      const response = await fetch('/help.html');
      if (!response.ok) throw new Error(response.statusText);
      helpPanel.innerHTML = await response.text();
      helpLoaded = true;
    } catch {
      helpPanel.textContent = 'The help could not be loaded; press Help again to try once more.';
    }
  }
});

// Full screen where the browser offers it to a page; the stage's size change
// refits the screen, as it does for the browser's own full-screen key.
if (document.fullscreenEnabled) {
  fullScreenButton.hidden = false;
  fullScreenButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  });
  document.addEventListener('fullscreenchange', () => {
    fullScreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });
}

fit();
connect();
setTimeout(drawWithWebgl, 1000);
terminal.focus();

// For the curious and for the browser test.
window.terminal = terminal;
window.page = { renderer: () => renderer, phase: () => phase };
