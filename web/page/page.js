// The page's terminal: xterm.js set up as a PC text screen (80 by 25 cells,
// the PC palette, blinking text), fitted to any window from a phone's to a
// desktop's, and joined to one game over a WebSocket. Binary messages carry
// the game's bytes both ways; text messages from the bridge are JSON that
// say where the page is in the queue and why a game ended.
import { Terminal } from '/xterm.mjs';

const columns = 80;
const rows = 25;
// The largest piece of typed or pasted text sent at once; the bridge refuses
// messages over 4096 bytes.
const sendChunk = 1024;
// A PC's text blinks about twice a second.
const blinkPhase = 267;
// Below this cell height text is not legible on a phone held sideways, which
// then draws the screen at this height and pans it rather than shrink it
// further. Font sizes are CSS pixels, so the browser's zoom scales this
// floor and the cap below with everything else.
const legibleCellHeight = 12;
const smallestFont = 6;
const largestFont = 40;
// Retries after a lost connection wait 1 s, 2 s, 4 s ... up to 30 s, each
// times a random 0.5 to 1.5 so that pages that lost the bridge together do
// not all come back at once.
const firstRetry = 1000;
const lastRetry = 30000;
// Where the browser remembers the player's choice of the screen-reader mode.
const readerSetting = 'knuckleboondock.screenReader';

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
const statusLine = document.getElementById('status');
const againButton = document.getElementById('again');
const helpButton = document.getElementById('help-button');
const helpPanel = document.getElementById('help');
const readerButton = document.getElementById('reader');
const fullScreenButton = document.getElementById('fullscreen');

function remembered(name) {
  try {
    return localStorage.getItem(name);
  } catch {
    return null;
  }
}
function remember(name, value) {
  try {
    localStorage.setItem(name, value);
  } catch {
    // A browser that keeps nothing for the page forgets the choice.
  }
}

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
  screenReaderMode: remembered(readerSetting) === 'on',
  theme: { ...palette, background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000' },
});
terminal.open(holder);
const screen = terminal.element.querySelector('.xterm-screen');

// The WebGL renderer draws box and block characters itself, pixel-exact;
// where the browser has no WebGL, or loses it, the DOM renderer leaves them
// to the font. Setting it up holds the page up for a while (its shaders are
// compiled), so the DOM renderer draws the first screen and the WebGL one
// takes over once that is on show, or after a second without one. Its code
// is fetched only then, off the way to the first screen.
let renderer = 'dom';
let webglAsked = false;
async function drawWithWebgl() {
  if (webglAsked) return;
  webglAsked = true;
  let webgl;
  try {
    const { WebglAddon } = await import('/addon-webgl.mjs');
    webgl = new WebglAddon();
    terminal.loadAddon(webgl);
    renderer = 'webgl';
  } catch {
    webgl?.dispose();
    renderer = 'dom';
    fit();
    return;
  }
  // The addon reports a lost context only after waiting 3 s for it to come
  // back, showing a broken canvas meanwhile; the DOM renderer takes over as
  // soon as the canvas says it is lost, with the screen as it was.
  const lost = () => {
    if (renderer !== 'webgl') return;
    renderer = 'dom';
    setTimeout(() => {
      webgl.dispose();
      fit();
      terminal.refresh(0, rows - 1);
    }, 0);
  };
  for (const canvas of screen.querySelectorAll('canvas')) {
    if (canvas !== overlay) canvas.addEventListener('webglcontextlost', lost);
  }
  webgl.onContextLoss(lost);
  fit();
}
function drawWithWebglAfterPaint() {
  requestAnimationFrame(() => setTimeout(drawWithWebgl, 0));
}

// The screen is the largest that shows it whole. A touch screen held
// sideways never gets cells under the legible height, though: with the
// phone's keyboard up the screen is then larger than the stage and pans with
// the cursor. Held upright it shows all 80 columns, legible or not, and the
// player zooms in with two fingers. A desktop window shows it whole at any
// size; its browser's zoom enlarges it.
const touchScreen = matchMedia('(pointer: coarse)');
function upright() {
  return innerHeight > innerWidth;
}
function legibleOnly() {
  return touchScreen.matches && !upright();
}

// The largest font at which the whole screen fits the stage. Cells are the
// font's own, never spaced out or stretched: a wide window leaves black at
// the sides rather than letters set apart.
function fit() {
  const width = stage.clientWidth;
  const height = stage.clientHeight;
  if (width === 0 || height === 0) return;
  const cellHeight = () => screen.offsetHeight / rows;
  const setFont = (size) => {
    if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
  };
  const before = terminal.options.fontSize;
  let size = before;
  for (let tries = 0; tries < 4; ++tries) {
    const scale = Math.min(width / screen.offsetWidth, height / screen.offsetHeight);
    const next = Math.max(smallestFont, Math.min(largestFont, Math.floor(size * scale)));
    if (next === size) break;
    setFont((size = next));
  }
  while (size > smallestFont && (screen.offsetWidth > width || screen.offsetHeight > height)) setFont(--size);
  if (legibleOnly()) while (size < largestFont && cellHeight() < legibleCellHeight) setFont(++size);
  // The notice takes a line of the window, and the stage's new size fits
  // the screen again.
  turnNotice.hidden = !(upright() && touchScreen.matches && cellHeight() < legibleCellHeight);
  drawBlink();
  settle();
  // A renderer may take the new font's measure a frame later; the screen
  // is fitted again then, until the font stays as it is.
  if (size !== before) requestAnimationFrame(fit);
}
new ResizeObserver(() => fit()).observe(stage);
addEventListener('resize', () => fit());

// After any change of size the screen's first row is the game's row 1, at
// the top of the stage: nothing of the page is left scrolled, and the stage
// is scrolled only as far as the cursor needs when the screen is larger.
function settle() {
  const page = document.scrollingElement;
  if (page) page.scrollTop = page.scrollLeft = 0;
  const viewport = terminal.element.querySelector('.xterm-viewport');
  if (viewport) viewport.scrollTop = 0;
  if (screen.offsetWidth <= stage.clientWidth) stage.scrollLeft = 0;
  if (screen.offsetHeight <= stage.clientHeight) stage.scrollTop = 0;
  keepCursorInView();
}

// With a phone's keyboard up only part of the screen may fit the stage; the
// row being typed on is kept in it, as is the cursor's cell of a screen
// larger than the stage. The stage alone is scrolled, by what it takes.
const cursorMark = document.createElement('div');
cursorMark.id = 'cursor-mark';
holder.appendChild(cursorMark);
function keepCursorInView() {
  const width = screen.offsetWidth / columns;
  const height = screen.offsetHeight / rows;
  const buffer = terminal.buffer.active;
  const left = buffer.cursorX * width;
  const top = buffer.cursorY * height;
  Object.assign(cursorMark.style, { left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` });
  const x = holder.offsetLeft - stage.offsetLeft + left;
  const y = holder.offsetTop - stage.offsetTop + top;
  if (x < stage.scrollLeft) stage.scrollLeft = x;
  else if (x + width > stage.scrollLeft + stage.clientWidth) stage.scrollLeft = x + width - stage.clientWidth;
  if (y < stage.scrollTop) stage.scrollTop = y;
  else if (y + height > stage.scrollTop + stage.clientHeight) stage.scrollTop = y + height - stage.clientHeight;
}
terminal.onCursorMove(keepCursorInView);
// Browsers that leave the page its size under the keyboard get the page cut
// to the part in view, so that the key bar stays above the keyboard; a
// pinch that zooms in changes nothing of the page, only what is in view.
window.visualViewport?.addEventListener('resize', () => {
  const view = window.visualViewport;
  if (view.scale > 1.01) return;
  document.body.style.height = view.height < innerHeight - 1 ? `${view.height}px` : '';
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

// The page's own words (its place in line, why a game ended, when it tries
// again) are page text under the screen, one message at a time, wrapped to
// the window and read out by a screen reader.
function say(text) {
  statusLine.textContent = text;
  statusLine.hidden = false;
}
function hush() {
  statusLine.hidden = true;
  statusLine.textContent = '';
}

// The page's life with the bridge: connecting, waiting in the queue, playing,
// ended (a new game is offered) and retrying (after a lost connection, a full
// queue or a stopping bridge, by itself after a while).
let phase = 'connecting';
let socket = null;
let endReason = null;
let retries = 0;
let retryTimer = null;
let countdownTimer = null;

function stopRetrying() {
  clearTimeout(retryTimer);
  clearTimeout(countdownTimer);
  retryTimer = countdownTimer = null;
}

function connect() {
  stopRetrying();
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
  hush();
  holder.classList.remove('gone');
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
    holder.classList.remove('gone');
    say(`Every game is in use. You are ${where} in line: your game starts by itself when one is free.`);
  } else if (message.type === 'started') {
    start();
  } else if (message.type === 'ended') {
    endReason = String(message.reason);
  }
}

const endings = {
  game: 'The game is over.',
  idle: 'The game has ended: no key came for too long.',
  unplayed: 'The game has ended: no key came after it started.',
  shared: 'The game has ended: your address had another, and someone else was waiting.',
  error: 'The game could not go on.',
};
// Close codes after which the page waits for the player rather than trying
// again: a game that ended, too many games from this address and a message
// too large. Anything else (a lost connection, 1013 for a full queue, 1001 for
// a bridge that stops) is tried again after a while.
const finalCodes = new Set([1000, 1008, 1009]);

function closed(event) {
  socket = null;
  // The game's screen stays for a look, dimmed: it no longer answers.
  if (phase === 'playing') holder.classList.add('gone');
  else terminal.reset();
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
    const due = performance.now() + delay;
    retryTimer = setTimeout(connect, delay);
    // The count goes down each whole second left, by one timer at a time.
    const count = () => {
      const left = due - performance.now();
      say(`${why} Trying again in ${Math.max(1, Math.ceil(left / 1000))} s.`);
      countdownTimer = left > 1000 ? setTimeout(count, left - Math.floor((left - 1) / 1000) * 1000) : null;
    };
    count();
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
  say(`${why} Press Enter for a new game.`);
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

// Copy and paste as in desktop terminal programs. With text selected,
// Ctrl+C, Ctrl+Shift+C and Ctrl+Insert copy it and send nothing; without a
// selection Ctrl+C is the game's, as on any terminal. Ctrl+V, Ctrl+Shift+V
// and Shift+Insert are left to the browser, whose paste xterm.js sends on as
// typed text. Tab and Shift+Tab are left to the browser too, to move between
// the screen and the page's controls: the game needs neither.
function copySelection() {
  const text = terminal.getSelection();
  // Without the clipboard's script interface (a page not served over https:
  // from another machine) the browser's own copy takes the selection.
  if (navigator.clipboard?.writeText) navigator.clipboard.writeText(text).catch(() => document.execCommand('copy'));
  else document.execCommand('copy');
}
terminal.attachCustomKeyEventHandler((event) => {
  const control = event.ctrlKey && !event.altKey && !event.metaKey;
  const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
  const letter = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (((control && letter === 'c') || (control && !event.shiftKey && letter === 'Insert')) && terminal.hasSelection()) {
    if (event.type === 'keydown') {
      event.preventDefault();
      copySelection();
    }
    return false;
  }
  if ((control && letter === 'v') || (plain && event.shiftKey && letter === 'Insert')) return false;
  if (letter === 'Tab' && plain) {
    document.body.classList.add('by-keys');
    return false;
  }
  return true;
});
// Tab among the page's controls shows where the focus is; a pointer hides
// the screen's mark again.
document.addEventListener('keydown', (event) => {
  if (event.key === 'Tab') document.body.classList.add('by-keys');
});
document.addEventListener('pointerdown', () => document.body.classList.remove('by-keys'));

// The bar's buttons never take the focus from the terminal when pressed by
// touch or mouse, so that typing goes on where it was and a phone's keyboard
// stays up; Tab still reaches them, and Enter or Space presses them.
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
// build makes help.html from the page's own help text.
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

// The screen-reader mode puts the screen's rows in the accessibility tree
// and has what the game prints announced; the browser remembers the choice.
function showReader() {
  readerButton.setAttribute('aria-pressed', String(terminal.options.screenReaderMode));
}
readerButton.addEventListener('click', () => {
  terminal.options.screenReaderMode = !terminal.options.screenReaderMode;
  remember(readerSetting, terminal.options.screenReaderMode ? 'on' : 'off');
  showReader();
});
showReader();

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
