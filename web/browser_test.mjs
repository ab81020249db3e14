// The page in a real browser: headless Chromium plays as a player would on a
// desktop, a tablet and a phone held either way (touch and the viewport
// emulated, the device's pixel ratio real: a Chromium of its own for each),
// in the WebGL renderer and in the DOM renderer it falls back to.
// Screenshots are checked for joined box lines, the PC colours and blinking;
// keys are typed as a PC keyboard, a phone's keyboard and the page's key bar
// give them; a page waits its turn when every game is in use, plays again
// after a game ends, and tabs closed mid-game end their games.
//
//   node browser_test.mjs KNUCKLEBOONDOCK_WEB NODE_MODULES [SCREENSHOTS] [--only NAME]
//   node browser_test.mjs --list
//
// Each behaviour is a test of its own (node:test), and every one runs even
// when another fails; --only runs the one named, as CTest does for each name
// that --list prints. Exits 77 (skipped) when chromium or the npm packages
// are missing. Leaves its screenshots in SCREENSHOTS (the working directory
// unless given) for a look.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import {
  check,
  eventually,
  findBrowser,
  patience,
  screenRows,
  toFirstMenu,
  waitForText,
} from './browser_helpers.mjs';

// The behaviours, by the names CTest knows them by.
const behaviours = [
  'pictures-webgl', 'pictures-dom', 'devices-webgl', 'devices-dom', 'keyboard', 'copy-paste', 'keyboard-only',
  'stays-put-webgl', 'stays-put-dom', 'upright', 'context-loss', 'wire', 'touch', 'play-again', 'protocol', 'queue',
  'tabs',
];
if (process.argv[2] === '--list') {
  console.log(behaviours.join('\n'));
  process.exit(0);
}
const onlyAt = process.argv.indexOf('--only');
const only = onlyAt > 0 ? process.argv[onlyAt + 1] : null;
if (only !== null && !behaviours.includes(only)) {
  console.log(`no behaviour is called "${only}"; --list names them`);
  process.exit(2);
}

const [bridgeProgram, nodeModules, screenshots = '.'] = process.argv.slice(2, onlyAt > 0 ? onlyAt : undefined);
const gameLimit = 3;
mkdirSync(screenshots, { recursive: true });

const { chromium, executablePath: chromiumPath } = findBrowser(nodeModules);

// The bridge's games, counted as the kernel lists its children.
function gamesOf(pid) {
  let count = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    count += readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).length;
  }
  return count;
}

function shows(page, text, limit = patience) {
  return eventually(async () => (await screenRows(page)).some((row) => row.includes(text)), limit);
}

// The page's own message under the screen, as page text.
function statusText(page) {
  return page.evaluate(() => {
    const status = document.getElementById('status');
    return status.hidden ? '' : status.textContent;
  });
}
function says(page, text, limit = patience) {
  return eventually(async () => (await statusText(page)).includes(text), limit);
}

// A screenshot of the terminal's 80 by 25 cells as RGB pixels. The browser
// decodes its own PNG, on a blank page of its own: node has no decoder.
class Picture {
  constructor(width, height, rgba) {
    Object.assign(this, { width, height, rgba });
    this.cellWidth = width / 80;
    this.cellHeight = height / 25;
  }
  pixel(x, y) {
    const at = (Math.floor(y) * this.width + Math.floor(x)) * 4;
    return [this.rgba[at], this.rgba[at + 1], this.rgba[at + 2]];
  }
  // Pixels of one colour (within a little anti-aliasing) in a block of
  // cells; of any colour when `colour` is null.
  count(colour, firstColumn, firstRow, lastColumn, lastRow, tolerance = 24) {
    let found = 0;
    for (let y = Math.ceil(firstRow * this.cellHeight); y < (lastRow + 1) * this.cellHeight - 1; ++y) {
      for (let x = Math.ceil(firstColumn * this.cellWidth); x < (lastColumn + 1) * this.cellWidth - 1; ++x) {
        if (!colour || near(this.pixel(x, y), colour, tolerance)) ++found;
      }
    }
    return found;
  }
}

function rgb(hex) {
  return [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
}
function near(pixel, colour, tolerance = 24) {
  return pixel.every((value, channel) => Math.abs(value - colour[channel]) <= tolerance);
}
// Part of a line drawn in `colour`, anti-aliased edges included.
function lit(pixel, colour) {
  return pixel.every((value, channel) => (colour[channel] > 0 ? value >= colour[channel] * 0.4 : value <= 100));
}

// The window as the device's own pixels show it. Playwright's screenshot
// counts in the pixels of the ratio it emulates (none here), so Chromium is
// asked directly.
async function capture(page, name) {
  const session = await page.context().newCDPSession(page);
  const { data } = await session.send('Page.captureScreenshot', { format: 'png' });
  await session.detach();
  const png = Buffer.from(data, 'base64');
  if (name) writeFileSync(name, png);
  return png;
}

// The terminal's cells cut out of the window's pixels.
async function grab(page, decoder, name) {
  const box = await page.locator('.xterm-screen').boundingBox();
  const ratio = await page.evaluate(() => devicePixelRatio);
  const png = await capture(page);
  const clip = [box.x, box.y, box.width, box.height].map((value) => Math.round(value * ratio));
  const { width, height, rgba } = await decoder.evaluate(async ({ base64, clip: [left, top, width, height] }) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    context.drawImage(image, -left, -top);
    const data = context.getImageData(0, 0, width, height).data;
    let binary = '';
    for (let at = 0; at < data.length; at += 0x8000) binary += String.fromCharCode(...data.subarray(at, at + 0x8000));
    return { width, height, rgba: btoa(binary) };
  }, { base64: png.toString('base64'), clip });
  if (name) {
    const cut = await decoder.evaluate(async ({ base64, clip: [left, top, width, height] }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${base64}`;
      await image.decode();
      const canvas = new OffscreenCanvas(width, height);
      canvas.getContext('2d').drawImage(image, -left, -top);
      const blob = await canvas.convertToBlob({ type: 'image/png' });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let binary = '';
      for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
      return btoa(binary);
    }, { base64: png.toString('base64'), clip });
    writeFileSync(name, Buffer.from(cut, 'base64'));
  }
  return new Picture(width, height, Buffer.from(rgba, 'base64'));
}

// Box lines join when one run of pixels in the line's colour crosses every
// cell of it: a row of pixels along a horizontal line, a column down a
// vertical one.
function horizontalLineJoins(picture, row, firstColumn, lastColumn, colour) {
  const left = Math.ceil(firstColumn * picture.cellWidth);
  const right = Math.floor((lastColumn + 1) * picture.cellWidth) - 1;
  for (let y = Math.ceil(row * picture.cellHeight); y < (row + 1) * picture.cellHeight; ++y) {
    let joined = true;
    for (let x = left; x <= right && joined; ++x) joined = lit(picture.pixel(x, y), colour);
    if (joined) return true;
  }
  return false;
}
function verticalLineJoins(picture, column, firstRow, lastRow, colour) {
  const top = Math.ceil(firstRow * picture.cellHeight);
  const bottom = Math.floor((lastRow + 1) * picture.cellHeight) - 1;
  for (let x = Math.ceil(column * picture.cellWidth); x < (column + 1) * picture.cellWidth; ++x) {
    let joined = true;
    for (let y = top; y <= bottom && joined; ++y) joined = lit(picture.pixel(x, y), colour);
    if (joined) return true;
  }
  return false;
}

const lightGreen = rgb('#55ff55');
const lightCyan = rgb('#55ffff');
const cyan = rgb('#00aaaa');
const lightGrey = rgb('#aaaaaa');
const black = rgb('#000000');

async function openGame(context) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.errors = errors;
  // WebSocket connections the page opened: one, unless it tried again.
  page.sockets = 0;
  page.on('websocket', () => ++page.sockets);
  const { width, height } = page.viewportSize();
  await resize(page, width, height);
  await page.goto(context.address);
  return page;
}

function shot(name) {
  return path.join(screenshots, name);
}

// A bridge of its own for each part of the test, with its own game limit.
const directory = mkdtempSync(path.join(tmpdir(), 'kb_browser_'));
const bridges = [];
async function startBridge(games, extra = {}) {
  const bridge = spawn(bridgeProgram, [], {
    env: {
      ...process.env,
      KNUCKLEBOONDOCK_WEB_PORT: '0',
      KNUCKLEBOONDOCK_WEB_GAMES: String(games),
      KNUCKLEBOONDOCK_WEB_DIRECTORY: directory,
      // Every page of the test comes from the one address.
      KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS: '100',
      KNUCKLEBOONDOCK_WEB_WAITING_PER_ADDRESS: '100',
      ...extra,
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  bridge.exited = new Promise((resolve) => bridge.on('exit', (code) => resolve(code)));
  bridges.push(bridge);
  bridge.address = await new Promise((resolve, reject) => {
    let text = '';
    bridge.stdout.on('data', (data) => {
      text += data;
      const found = text.match(/http:\/\/\S+\//);
      if (found) resolve(found[0]);
    });
    bridge.on('exit', () => reject(new Error(`knuckleboondock-web ended at start: ${text}`)));
  });
  return bridge;
}

// Chromium with WebGL (SwiftShader draws it without a GPU) and without, at a
// device pixel ratio of its own. An emulated ratio is not enough: the WebGL
// renderer then sizes its canvas by pixels the browser does not have and
// draws part of the screen magnified.
async function launch(renderer, scale) {
  const flags = ['--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', `--force-device-scale-factor=${scale}`];
  flags.push(...(renderer === 'webgl' ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : ['--disable-gpu', '--disable-webgl']));
  // Chromium's sandbox cannot run as root; as anyone else it stays on.
  if (process.getuid() === 0) flags.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath, headless: true, args: flags });
}

// A browser context as a device: its window and touch screen, at the pixel
// ratio its browser was launched with.
async function device(browser, bridge, { width, height, touch = false }) {
  const context = await browser.newContext({
    viewport: { width, height },
    hasTouch: touch,
    isMobile: touch,
  });
  context.address = bridge.address;
  context.touch = touch;
  return context;
}

// Playwright emulates a pixel ratio of 1 with every viewport it sets; a ratio
// of 0 leaves the browser's own. The session stays open: an override ends
// with the session that set it.
async function resize(page, width, height) {
  page.metrics ??= await page.context().newCDPSession(page);
  const mobile = page.context().touch === true;
  await page.metrics.send('Emulation.setDeviceMetricsOverride', {
    width, height, deviceScaleFactor: 0, mobile,
    screenOrientation: mobile && height > width ? { angle: 0, type: 'portraitPrimary' } : { angle: 90, type: 'landscapePrimary' },
  });
}

// Where the screen, the key bar and the stage are, in CSS pixels.
function layout(page) {
  return page.evaluate(() => {
    const box = (selector) => {
      const { left, top, right, bottom, width, height } = document.querySelector(selector).getBoundingClientRect();
      return { left, top, right, bottom, width, height };
    };
    const stage = document.getElementById('stage');
    return {
      screen: box('.xterm-screen'),
      bar: box('#bar'),
      pans: stage.scrollWidth > stage.clientWidth + 1,
      turnNotice: !document.getElementById('turn').hidden,
      window: { width: innerWidth, height: innerHeight },
      zoom: window.visualViewport.scale,
      renderer: window.page.renderer(),
    };
  });
}

// The WebGL renderer takes over from the DOM one once the first screen is
// drawn.
function drawnWith(page, renderer) {
  return eventually(() => page.evaluate((expected) => window.page.renderer() === expected, renderer));
}

function focusedOnTerminal(page) {
  return page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea') ?? false);
}

// Whether the cursor's cell lies in the part of the stage the player sees.
function cursorInView(page) {
  return page.evaluate(() => {
    const mark = document.getElementById('cursor-mark').getBoundingClientRect();
    const stage = document.getElementById('stage').getBoundingClientRect();
    const view = window.visualViewport;
    return mark.top >= Math.max(stage.top, view.offsetTop) - 1 && mark.bottom <= Math.min(stage.bottom, view.offsetTop + view.height) + 1
      && mark.left >= Math.max(stage.left, view.offsetLeft) - 1 && mark.right <= Math.min(stage.right, view.offsetLeft + view.width) + 1;
  });
}

// A finger dragged across the page by `dx` CSS pixels.
async function drag(page, x, y, dx) {
  const touch = await page.context().newCDPSession(page);
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  for (let step = 1; step <= 10; ++step) {
    await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: x + (dx * step) / 10, y }] });
  }
  await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await touch.detach();
}

async function pressButton(page, key, how) {
  const button = page.locator(`#bar button[data-key="${key}"]`);
  if (how === 'tap') {
    const box = await button.boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  } else {
    await button.click();
  }
}

async function promptLine(page, prompt) {
  const rows = await screenRows(page);
  return rows.findLast((row) => row.startsWith(prompt)) ?? null;
}

// Typed keys reach the line at `prompt`: a table of steps, each a way of
// typing and the line that shows after it.
async function typedLines(page, prompt, steps) {
  for (const [keys, expected, what] of steps) {
    await keys();
    // Rows are read without their trailing blanks.
    const line = () => promptLine(page, prompt.trimEnd());
    const arrived = await eventually(async () => (await line()) === `${prompt}${expected}`.trimEnd());
    check(arrived, `${what}${arrived ? '' : ` (the line shows "${await line()}")`}`);
  }
}

// The pictures the renderer draws: box lines that join, the PC's colours and
// blinking. The same checks hold for the WebGL renderer and the DOM one.
async function checkPictures(browser, renderer) {
  const bridge = await startBridge(1);
  const context = await device(browser, bridge, { width: 1280, height: 800 });
  const decoder = await context.newPage();
  const openedAt = Date.now();
  const page = await openGame(context);
  await waitForText(page, '(Press Return To Continue)');
  console.log(`(the title was on the screen ${Date.now() - openedAt} ms after the page was asked for)`);
  check(await drawnWith(page, renderer), `the page draws with the ${renderer} renderer`);
  await toFirstMenu(page);
  const size = await page.evaluate(() => [window.terminal.cols, window.terminal.rows]);
  check(size[0] === 80 && size[1] === 25, 'the terminal has 80 by 25 cells');
  const menu = await grab(page, decoder, shot(`${renderer}-first-menu.png`));
  const rows = await screenRows(page);
  const boxTop = rows.findIndex((row) => row.includes('╔══════════════════╦'));
  const boxLeft = rows[boxTop].indexOf('╔');
  const firstJoint = rows[boxTop].indexOf('╦');
  const boxRight = rows[boxTop].lastIndexOf('╗');
  const boxBottom = rows.findIndex((row) => row.includes('╚══════════════════╩'));
  check(boxTop > 0 && boxBottom > boxTop + 2, 'the first menu draws its box');
  check(
    horizontalLineJoins(menu, boxTop, boxLeft + 1, firstJoint - 1, lightCyan),
    'the box\'s top line is one unbroken line across its cells',
  );
  for (const [column, side] of [[boxLeft, 'left'], [boxRight, 'right']]) {
    check(verticalLineJoins(menu, column, boxTop + 1, boxBottom - 1, lightCyan), `the box's ${side} side is one unbroken line down its rows`);
  }
  check(menu.count(lightCyan, boxLeft, boxTop, boxLeft + 60, boxBottom) > 500, 'the box is light cyan (colour 11)');
  check(menu.count(lightGreen, 32, 0, 48, 4) > 200, 'the title box is light green (colour 10)');
  check(menu.count(black, 0, 20, 79, 24, 0) === menu.count(null, 0, 20, 79, 24), 'the empty rows are black');

  await page.keyboard.type('i');
  await page.keyboard.press('Enter');
  await waitForText(page, 'The instructions for this game is easy.');
  const instructions = await grab(page, decoder, shot(`${renderer}-instructions.png`));
  check(instructions.count(lightGrey, 0, 4, 79, 8) > 500, 'the instructions are light grey (colour 7)');
  // "(Press Any Key To Continue)" is in colour 19: cyan, blinking.
  const prompt = (await screenRows(page)).findIndex((row) => row.includes('(Press Any Key To Continue)'));
  // A screenshot waits for the page's next frame, and while nothing else on
  // the screen moves the frames come with the blink's own turns, so grabs
  // taken back to back can land on the same half every time. Each try first
  // waits a different part of a blink (a phase is 267 ms).
  const seen = new Set();
  let tries = 0;
  await eventually(async () => {
    await new Promise((resolve) => setTimeout(resolve, (tries++ * 89) % 534));
    const picture = await grab(page, decoder);
    seen.add(picture.count(cyan, 25, prompt, 52, prompt) > 100 ? 'shown' : 'hidden');
    return seen.size === 2;
  });
  check(seen.has('shown') && seen.has('hidden'), 'the blinking prompt is cyan half of the time and black the other half');
  await page.keyboard.press('Space');
  await waitForText(page, 'Well:)');

  // The sixteen colours as the game sends them in UTF-8 (SGR 30-37, 90-97),
  // drawn as blocks into the page's terminal.
  const palette = ['#000000', '#aa0000', '#00aa00', '#aa5500', '#0000aa', '#aa00aa', '#00aaaa', '#aaaaaa',
    '#555555', '#ff5555', '#55ff55', '#ffff55', '#5555ff', '#ff55ff', '#55ffff', '#ffffff'];
  await page.evaluate(() => {
    let chart = '\x1b[2J\x1b[H';
    for (let index = 0; index < 16; ++index) chart += `\x1b[${index < 8 ? 30 + index : 82 + index}m\u2588\u2588\u2588\u2588`;
    return new Promise((resolve) => window.terminal.write(chart, resolve));
  });
  await new Promise((resolve) => setTimeout(resolve, 100));
  const chart = await grab(page, decoder, shot(`${renderer}-palette.png`));
  const wrong = palette.filter((hex, index) => !near(chart.pixel((index * 4 + 1.5) * chart.cellWidth, chart.cellHeight / 2), rgb(hex), 2));
  check(wrong.length === 0, `the sixteen colours are the PC palette, colour 6 brown ${wrong.join(' ')}`);
  check(page.errors.length === 0, `the page reports no errors ${page.errors.join('; ')}`);

  // The first screen of a page opened in a browser already running, as a
  // figure to read: the title box drawn by the renderer.
  await page.close();
  const again = await context.newPage();
  const askedAt = Date.now();
  await again.goto(bridge.address);
  await waitForText(again, '(Press Return To Continue)');
  console.log(`(${renderer}: a page opened in a running browser had its title ${Date.now() - askedAt} ms after it was asked for)`);
  await context.close();
}

function words(text) {
  return text.replace(/\s+/g, ' ').trim();
}

// The paragraphs and list items of the page's help source, web/page/help.md,
// as plain text, which the page's help must show: Markdown's marks removed.
function helpSource() {
  const source = readFileSync(new URL('page/help.md', import.meta.url), 'utf8');
  return source
    .split(/\n\s*\n|\n(?=\s*[-*] )|\n(?=#)/)
    .map((block) => words(block.replace(/^#+ /, '').replace(/^\s*[-*] /, '').replace(/[`*_]/g, '').replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')))
    .filter(Boolean);
}

// Keys as a PC keyboard gives them, and the key bar clicked with a mouse,
// at the first menu's typed line.
async function checkKeyboard(browser) {
  const bridge = await startBridge(1);
  const context = await device(browser, bridge, { width: 1280, height: 800 });
  const page = await openGame(context);
  await toFirstMenu(page);
  const keyboard = page.keyboard;
  await typedLines(page, 'Well:)', [
    [() => keyboard.insertText('Ω'), 'Ω', 'typed UTF-8 "Ω" arrives as Ω'],
    [() => keyboard.press('Backspace'), '', 'Backspace erases it'],
    [() => keyboard.insertText('Σƒ'), 'Σƒ', 'pasted "Σƒ" arrives whole'],
    [() => keyboard.press('Escape'), '', 'Esc erases the line'],
    [async () => { for (const digit of '234') await keyboard.press(`Alt+${digit}`); }, 'Ω', 'Alt plus 2, 3, 4 types Ω'],
    [async () => { await keyboard.press('Escape'); await keyboard.type('ac'); await keyboard.press('ArrowLeft'); await keyboard.type('b'); },
      'abc', 'the arrows move within the line'],
    [() => pressButton(page, 'escape', 'click'), '', 'the key bar\'s Esc, clicked, erases the line'],
    [async () => { for (const key of ['florin', 'space', 'sigma', 'omega']) await pressButton(page, key, 'click'); },
      'ƒ ΣΩ', 'the key bar\'s ƒ, Space, Σ and Ω, clicked, type "ƒ ΣΩ"'],
    [() => pressButton(page, 'backspace', 'click'), 'ƒ Σ', 'the key bar\'s Backspace erases the last'],
    [() => keyboard.type('x'), 'ƒ Σx', 'typing goes on in the terminal after the buttons'],
  ]);
  check(await focusedOnTerminal(page), 'clicking the key bar leaves the focus on the terminal');

  // How to play, made from the help's own source, beside the screen and
  // covering none of it.
  await page.locator('#help-button').click();
  const said = helpSource();
  const helpText = async () => words(await page.locator('#help').innerText());
  await eventually(async () => (await helpText()).includes(said[0]));
  const help = await helpText();
  const missing = said.filter((block) => !help.includes(block));
  check(said.length > 2 && help.startsWith('How to play') && missing.length === 0,
    `the help says what its source says, every heading, paragraph and item of it ${missing.join(' | ')}`);
  // The screen is fitted again once the help takes its room, a moment later
  // on a busy machine.
  const besideHelp = await eventually(async () => {
    const helpBox = await page.locator('#help').boundingBox();
    const withHelp = await layout(page);
    return helpBox !== null && withHelp.screen.right <= helpBox.x + 1 && !withHelp.pans;
  });
  check(besideHelp, 'the help sits beside the whole screen, covering none of it');
  await page.screenshot({ path: shot('desktop-help.png') });
  check(await focusedOnTerminal(page), 'opening the help leaves the focus on the terminal');
  await page.locator('#help-button').click();
  check(await page.locator('#help').isHidden(), 'the help button closes the help again');

  // Every resize fits the screen again, the browser's own full screen included.
  for (const [width, height] of [[800, 500], [1600, 1000]]) {
    await page.setViewportSize({ width, height });
    const fits = await eventually(async () => {
      const { screen, bar } = await layout(page);
      // Letters are never stretched, so the screen fills the width or the
      // height, whichever is the tighter, within a font size's step.
      return screen.bottom <= bar.top + 1 && screen.right <= width && (screen.width >= width * 0.85 || screen.height >= bar.top * 0.85);
    });
    check(fits, `at ${width}x${height} the screen is fitted again to the window ${JSON.stringify(await layout(page))}`);
  }
  const fullScreen = page.locator('#fullscreen');
  check(await fullScreen.isVisible(), 'a desktop browser gets the full-screen button');
  await fullScreen.click();
  check(await eventually(() => page.evaluate(() => document.fullscreenElement !== null)), 'the full-screen button makes the page full screen');
  await fullScreen.click();
  check(await eventually(() => page.evaluate(() => document.fullscreenElement === null)), 'and back');
  check(page.errors.length === 0, `the page reports no errors ${page.errors.join('; ')}`);
  await context.close();
}

// Each device as a player holds it: the whole screen in view, its cells
// legible where the window lies sideways, all 80 columns across an upright
// phone (which the player zooms into), and the key bar under it.
const devices = [
  { name: 'phone-sideways', width: 844, height: 390, scale: 3, touch: true, smallestCell: 12 },
  { name: 'phone-upright', width: 390, height: 844, scale: 3, touch: true, upright: true, smallestCell: 9 },
  { name: 'small-phone-upright', width: 360, height: 640, scale: 3, touch: true, upright: true, smallestCell: 8 },
  { name: 'tablet-sideways', width: 1180, height: 820, scale: 2, touch: true, smallestCell: 20 },
  { name: 'tablet-upright', width: 820, height: 1180, scale: 2, touch: true, upright: true, smallestCell: 16 },
  { name: 'desktop', width: 1280, height: 800, scale: 1, smallestCell: 24 },
];

// The widest a letter of the terminal's font is at its size, in CSS pixels,
// against the cell the renderer gives it: a cell more than a device pixel
// wider than its letter spaces the letters out, a transform stretches them.
function letterFit(page) {
  return page.evaluate(() => {
    const { fontFamily, fontSize, letterSpacing } = window.terminal.options;
    const context = document.createElement('canvas').getContext('2d');
    context.font = `${fontSize}px ${fontFamily}`;
    const advance = context.measureText('W').width;
    const screen = document.querySelector('.xterm-screen');
    let stretched = false;
    for (let element = screen; element; element = element.parentElement) {
      if (getComputedStyle(element).transform !== 'none') stretched = true;
    }
    return { advance, cell: screen.getBoundingClientRect().width / 80, letterSpacing, stretched, ratio: devicePixelRatio };
  });
}

// The keys of the key bar, each a box in CSS pixels.
function keyBoxes(page) {
  return page.evaluate(() => [...document.querySelectorAll('#keys button')].map((button) => {
    const { top, bottom, left, right, height } = button.getBoundingClientRect();
    return { top, bottom, left, right, height };
  }));
}

async function checkDevices(renderer) {
  const bridge = await startBridge(1);
  const decoder = await (await (await browserFor('dom')).newContext()).newPage();
  for (const sizes of devices) {
    const browser = await browserFor(renderer, sizes.scale);
    const context = await device(browser, bridge, sizes);
    const page = await openGame(context);
    await toFirstMenu(page);
    check(await drawnWith(page, renderer), `${sizes.name}: the page draws with the ${renderer} renderer`);
    await new Promise((resolve) => setTimeout(resolve, 200));
    const { screen, bar, pans, turnNotice } = await layout(page);
    await capture(page, shot(`${sizes.name}-${renderer}.png`));
    const what = `${sizes.name} (${sizes.width}x${sizes.height} at ${sizes.scale}x, ${renderer})`;
    check(await page.evaluate(() => devicePixelRatio) === sizes.scale, `${what}: the page has the device's pixel ratio`);
    // The cells are drawn where the terminal has them, at the device's
    // pixels.
    const picture = await grab(page, decoder, shot(`${sizes.name}-${renderer}-screen.png`));
    const rows = await screenRows(page);
    const boxTop = rows.findIndex((row) => row.includes('╔══════════════════╦'));
    const boxLeft = rows[boxTop].indexOf('╔');
    const boxBottom = rows.findIndex((row) => row.includes('╚══════════════════╩'));
    check(picture.width >= screen.width * sizes.scale - 1 && horizontalLineJoins(picture, boxTop, boxLeft + 1, boxLeft + 18, lightCyan)
      && picture.count(lightGreen, 32, 0, 48, 4) > 200, `${what}: the first menu's box and title are drawn whole, lines joined`);
    check(verticalLineJoins(picture, boxLeft, boxTop + 1, boxBottom - 1, lightCyan),
      `${what}: the box's double side is one unbroken line down its rows`);
    const cell = screen.height / 25;
    console.log(`(${what}: cells of ${(screen.width / 80).toFixed(1)} by ${cell.toFixed(1)} px)`);
    check(cell >= sizes.smallestCell, `${what}: the cells are ${sizes.smallestCell} px high or more`);
    check(bar.bottom <= sizes.height + 1 && bar.top >= 0, `${what}: the key bar is in view`);
    check(!pans && screen.top >= 0 && screen.bottom <= bar.top + 1 && screen.left >= 0 && screen.right <= sizes.width + 1,
      `${what}: the whole screen, all 80 columns, is in view above the key bar`);
    check(turnNotice === (sizes.upright === true && cell < 12),
      `${what}: the page ${turnNotice ? 'says' : 'does not say'} to turn the phone`);
    const fit = await letterFit(page);
    check(fit.letterSpacing === 0 && !fit.stretched && fit.cell <= fit.advance + 1 / fit.ratio + 0.01,
      `${what}: the letters are neither spaced out nor stretched (cells ${fit.cell.toFixed(2)} px for letters ${fit.advance.toFixed(2)} px)`);
    const keys = await keyBoxes(page);
    check(keys.every((key) => key.top === keys[0].top && key.height >= 44) && keys.at(-1).right <= sizes.width,
      `${what}: the seven keys are on one row, each 44 px high or more (${keys[0].height.toFixed(0)} px)`);
    check(page.errors.length === 0, `${what}: the page reports no errors ${page.errors.join('; ')}`);
    await context.close();
  }
}

// A phone held sideways, played by touch alone: a tap raises the keyboard,
// whose text, Enter and Backspace reach the game, and the key bar's buttons
// make a character's way to the main menu's Ω.
async function checkTouch(browser) {
  const bridge = await startBridge(1);
  const context = await device(browser, bridge, devices[0]);
  // A phone whose browser has no full screen for a page, as on iPhones.
  await context.addInitScript(() => Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false }));
  const page = await openGame(context);
  await waitForText(page, '(Press Return To Continue)');
  check(await page.locator('#fullscreen').isHidden(), 'a browser without full screen for a page gets no full-screen button');
  await page.evaluate(() => document.activeElement?.blur());
  const screenBox = await page.locator('.xterm-screen').boundingBox();
  await page.touchscreen.tap(screenBox.x + screenBox.width / 2, screenBox.y + screenBox.height / 2);
  check(await focusedOnTerminal(page), 'a tap on the screen gives the terminal the focus, which raises a phone\'s keyboard');
  const fontSize = await page.evaluate(() => parseFloat(getComputedStyle(document.activeElement).fontSize));
  check(fontSize >= 16, `the terminal's text field is ${fontSize} px, so that a phone does not zoom into it`);

  const tap = (key) => pressButton(page, key, 'tap');
  await tap('enter');
  await waitForText(page, 'Well:)');
  // The phone's keyboard sends text as input, not as key presses.
  await typedLines(page, 'Well:)', [
    [() => page.keyboard.insertText('x'), 'x', 'text from the phone\'s keyboard arrives'],
    [() => page.keyboard.press('Backspace'), '', 'the phone\'s keyboard\'s Backspace erases it'],
    [() => page.keyboard.insertText('N'), 'N', 'and the N for a new player arrives'],
  ]);
  await page.keyboard.press('Enter');
  await waitForText(page, 'Are you (M/F)?');
  await page.keyboard.insertText('m');
  await waitForText(page, 'What is your name:');
  await page.keyboard.insertText('Tapper');
  await tap('enter');
  await waitForText(page, 'Well.... (Y/N)?');
  await page.keyboard.insertText('y');
  await waitForText(page, 'What is your password:');
  await page.keyboard.insertText('pin');
  await tap('enter');
  await waitForText(page, 'Could you repeat that:');
  await page.keyboard.insertText('pin');
  await tap('enter');
  await waitForText(page, '<Press any key to Continue>');
  await tap('space');
  await waitForText(page, '[N]ag The Master');
  await typedLines(page, 'Well:) ', [
    [async () => { for (const key of ['sigma', 'space', 'florin']) await tap(key); }, 'Σ ƒ', 'the key bar\'s Σ, Space and ƒ, tapped, type "Σ ƒ"'],
    [() => tap('backspace'), 'Σ ', 'the key bar\'s Backspace, tapped, erases the last'],
    [() => tap('escape'), '', 'the key bar\'s Esc, tapped, erases the line'],
    [() => tap('omega'), 'Ω', 'the key bar\'s Ω, tapped, types Ω'],
  ]);
  await tap('enter');
  check(await shows(page, "You aren't strong enough to face god!!!"), 'Ω and Enter from the key bar reach God\'s refusal at level 1');
  check(await focusedOnTerminal(page), 'tapping the key bar leaves the focus on the terminal');
  const { zoom } = await layout(page);
  check(zoom === 1, 'nothing zoomed the page while playing by touch');
  await page.screenshot({ path: shot('phone-sideways-god.png') });

  // A phone's keyboard that takes the lower part of the window (as browsers
  // that shrink the page for it do) leaves the typed row in view, legible.
  await page.keyboard.insertText('x');
  await resize(page, 844, 170);
  check(await eventually(() => cursorInView(page)), 'with the keyboard up the row with the cursor is in view');
  const { screen } = await layout(page);
  check(screen.height / 25 >= 12, `and its cells stay legible (${(screen.height / 25).toFixed(1)} px high)`);
  await page.screenshot({ path: shot('phone-sideways-keyboard-up.png') });

  check(page.errors.length === 0, `the page reports no errors ${page.errors.join('; ')}`);
  await context.close();
}

// What the page sends its game, message by message, as the bytes' text.
async function recordSent(context) {
  await context.addInitScript(() => {
    window.sent = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function record(data) {
      window.sent.push(new TextDecoder().decode(data));
      return send.call(this, data);
    };
  });
}
const sent = (page) => page.evaluate(() => window.sent.join(''));

// The cell (column, row from 0) under the mouse, in CSS pixels.
async function cellPoint(page, column, row) {
  const box = await page.locator('.xterm-screen').boundingBox();
  return [box.x + ((column + 0.5) * box.width) / 80, box.y + ((row + 0.5) * box.height) / 25];
}

// Copy and paste as in desktop terminal programs: a selection is copied by
// Ctrl+C and its like and sends nothing, Ctrl+C without one is the game's,
// and every way of pasting types the clipboard's text into the game.
async function checkCopyPaste(browser) {
  const bridge = await startBridge(1);
  const context = await device(browser, bridge, { width: 1280, height: 800 });
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await recordSent(context);
  const page = await openGame(context);
  await toFirstMenu(page);
  const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
  const rows = await screenRows(page);
  const row = rows.findIndex((line) => line.includes('Main Options'));
  const column = rows[row].indexOf('Main Options');
  for (const keys of ['Control+C', 'Control+Shift+C', 'Control+Insert']) {
    await page.evaluate(() => navigator.clipboard.writeText('nothing yet'));
    await page.mouse.move(...(await cellPoint(page, column, row)));
    await page.mouse.down();
    // To the right half of the last letter, which xterm.js counts in.
    await page.mouse.move(...(await cellPoint(page, column + 'Main Options'.length - 0.7, row)), { steps: 5 });
    await page.mouse.up();
    const selected = await page.evaluate(() => window.terminal.getSelection());
    const before = await sent(page);
    await page.keyboard.press(keys);
    const copied = await eventually(async () => (await clipboard()) === 'Main Options');
    check(selected === 'Main Options' && copied && (await sent(page)) === before && (await page.evaluate(() => window.page.phase())) === 'playing',
      `${keys} with "${selected}" selected copies it and sends the game nothing`);
  }
  await page.screenshot({ path: shot('copy-selection.png') });
  await page.evaluate(() => window.terminal.clearSelection());

  const paste = {
    'Control+V': () => page.keyboard.press('Control+V'),
    'Control+Shift+V': () => page.keyboard.press('Control+Shift+V'),
    'Shift+Insert': () => page.keyboard.press('Shift+Insert'),
    // The browser's own paste (its menu's, say) is a paste event on the
    // focused text field.
    'the browser\'s paste': () => page.evaluate(async () => {
      const data = new DataTransfer();
      data.setData('text/plain', await navigator.clipboard.readText());
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }),
  };
  const pasteSteps = Object.entries(paste).flatMap(([how, keys]) => [
    [async () => { await page.evaluate(() => navigator.clipboard.writeText('ΩΣƒ')); await keys(); }, 'ΩΣƒ', `${how} pastes "ΩΣƒ" into the game`],
    [() => page.keyboard.press('Escape'), '', 'and Esc erases it'],
  ]);
  await typedLines(page, 'Well:)', pasteSteps);

  await page.keyboard.press('Control+C');
  check(await says(page, 'The game is over.'), 'Ctrl+C without a selection reaches the game, which it ends');
  check(page.errors.length === 0, `the page reports no errors ${page.errors.join('; ')}`);
  await context.close();
}

// After each change of the window's size, the browser's zoom, the help or
// full screen, and then a key, the screen's first row is the game's row 1 at
// the top of the stage, and nothing of the page is scrolled.
async function checkStaysPut(browser, renderer) {
  const bridge = await startBridge(1);
  const changes = [
    { name: '1280x800 to 500x400', from: [1280, 800], change: (page) => page.setViewportSize({ width: 500, height: 400 }) },
    { name: '1920x1080 to 800x600', from: [1920, 1080], change: (page) => page.setViewportSize({ width: 800, height: 600 }) },
    // The browser's zoom halves the window in CSS pixels and doubles the
    // pixel ratio.
    { name: '100% to 200% zoom', from: [1280, 800], change: async (page) => {
      const session = await page.context().newCDPSession(page);
      await session.send('Emulation.setDeviceMetricsOverride', { width: 640, height: 400, deviceScaleFactor: 2, mobile: false });
    } },
    { name: 'a phone turned upright', from: [844, 390], touch: true, change: (page) => page.setViewportSize({ width: 390, height: 844 }) },
    { name: 'the help opened', from: [1280, 800], change: (page) => page.locator('#help-button').click() },
    { name: 'full screen', from: [1280, 800], change: (page) => page.locator('#fullscreen').click() },
  ];
  for (const { name, from, touch = false, change } of changes) {
    const context = await device(browser, bridge, { width: from[0], height: from[1], touch });
    const page = await openGame(context);
    await toFirstMenu(page);
    await drawnWith(page, renderer);
    await change(page);
    await new Promise((resolve) => setTimeout(resolve, 300));
    await page.keyboard.insertText('x');
    await waitForText(page, 'Well:)x');
    const look = () => page.evaluate(() => {
      const stage = document.getElementById('stage');
      const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
      const stageBox = stage.getBoundingClientRect();
      return {
        pageScrolled: document.scrollingElement.scrollTop + document.scrollingElement.scrollLeft + scrollX + scrollY,
        terminalScrolled: document.querySelector('.xterm-viewport').scrollTop + window.terminal.buffer.active.viewportY,
        top: screen.top - stageBox.top,
        fits: screen.height <= stageBox.height + 1,
        bottom: screen.bottom - stageBox.bottom,
      };
    });
    // A busy machine may take a few frames to fit the screen again.
    const put = ({ pageScrolled, terminalScrolled, top, fits }) => pageScrolled === 0 && terminalScrolled === 0 && Math.abs(top) <= 1 && fits;
    await eventually(async () => put(await look()));
    const view = await look();
    await page.screenshot({ path: shot(`stays-put-${name.replace(/\W+/g, '-')}-${renderer}.png`) });
    check(view.pageScrolled === 0 && view.terminalScrolled === 0 && Math.abs(view.top) <= 1 && view.fits,
      `${name} (${renderer}): then a key, row 1 is at the top of the stage and all 25 rows are in view ${JSON.stringify(view)}`);
    await context.close();
  }
}

// An upright phone: all 80 columns at load, the page's own messages whole
// as page text, and two fingers zoom into the screen.
async function checkUpright(browser) {
  const bridge = await startBridge(1);
  for (const [width, height] of [[390, 844], [360, 640]]) {
    const context = await device(browser, bridge, { width, height, touch: true });
    const messages = [
      [{ type: 'queued', place: 2 }, 'Every game is in use. You are number 2 in line: your game starts by itself when one is free.'],
      [{ type: 'ended', reason: 'idle' }, 'The game has ended: no key came for too long. Press Enter for a new game.'],
    ];
    for (const [message, words] of messages) {
      const page = await standIn(context, (socket) => {
        socket.send(JSON.stringify({ type: 'started' }));
        socket.send(title);
        socket.send(JSON.stringify(message));
        if (message.type === 'ended') socket.close({ code: 1000 });
      });
      check(await says(page, words), `${width}x${height}: the page says "${words}"`);
      const whole = await page.evaluate(() => {
        const status = document.getElementById('status');
        const box = status.getBoundingClientRect();
        return box.left >= 0 && box.right <= innerWidth && box.top >= 0 && box.bottom <= innerHeight
          && status.scrollWidth <= status.clientWidth && status.innerText.replace(/\s+/g, ' ').trim() === status.textContent;
      });
      check(whole, `${width}x${height}: and the words are whole, wrapped inside the window`);
      await page.screenshot({ path: shot(`upright-${width}-${message.type}.png`) });
      await page.close();
    }
    const page = await openGame(context);
    await waitForText(page, '(Press Return To Continue)');
    const { screen } = await layout(page);
    check(screen.left >= 0 && screen.right <= width + 0.5, `${width}x${height}: all 80 columns are inside the window at load`);
    // Headless Chromium zooms no page for CDP's synthesized pinch, not even
    // a bare one, so what is checked is what lets a real pinch zoom: the
    // viewport allows it, and nothing from the screen up refuses it.
    const zoomable = await page.evaluate(() => {
      const viewport = document.querySelector('meta[name="viewport"]').content;
      const refusing = [];
      for (let element = document.querySelector('.xterm-screen'); element; element = element.parentElement) {
        const action = getComputedStyle(element).touchAction;
        if (!['auto', 'manipulation'].includes(action) && !action.includes('pinch-zoom')) refusing.push(`${element.tagName}: ${action}`);
      }
      return { viewport, refusing };
    });
    check(!/user-scalable\s*=\s*(no|0)|maximum-scale/.test(zoomable.viewport) && zoomable.refusing.length === 0,
      `${width}x${height}: two fingers may zoom into the screen ${JSON.stringify(zoomable)}`);
    await page.screenshot({ path: shot(`upright-${width}.png`) });
    await context.close();
  }
}

// A player with a keyboard alone: Tab goes from the screen to the page's
// controls and Shift+Tab back, with a mark where the focus is, and never
// reaches the game; the screen-reader control puts the screen's text in the
// accessibility tree and is remembered.
async function checkKeyboardOnly(browser) {
  const bridge = await startBridge(1);
  const context = await device(browser, bridge, { width: 1280, height: 800 });
  await recordSent(context);
  const page = await openGame(context);
  await waitForText(page, '(Press Return To Continue)');
  const focused = () => page.evaluate(() => {
    const element = document.activeElement;
    if (element?.classList.contains('xterm-helper-textarea')) return 'screen';
    return element?.id || element?.dataset?.key || element?.tagName;
  });
  const tabTo = async (target, key) => {
    for (let presses = 0; presses < 20 && (await focused()) !== target; ++presses) await page.keyboard.press(key);
    return (await focused()) === target;
  };
  check(await tabTo('help-button', 'Tab'), 'Tab reaches the Help button');
  const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
  check(outline !== 'none', `the focused button is marked (outline ${outline})`);
  await page.keyboard.press('Enter');
  check(await eventually(() => page.locator('#help').isVisible()), 'Enter on it opens the help');
  await page.screenshot({ path: shot('keyboard-help.png') });
  check(await tabTo('screen', 'Shift+Tab'), 'Shift+Tab comes back to the screen');
  check(!(await sent(page)).includes('\t'), 'the game never got a Tab');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Well:)');
  check(await tabTo('reader', 'Tab'), 'Tab reaches the screen-reader control');
  await page.keyboard.press('Space');
  check((await page.locator('#reader').getAttribute('aria-pressed')) === 'true', 'Space turns the screen reader on');
  const tree = async () => page.locator('body').ariaSnapshot();
  const menu = (await screenRows(page)).find((row) => row.includes('Main Options')).trim().split(/\s*║\s*/).filter(Boolean);
  check(await eventually(async () => {
    const text = await tree();
    return menu.every((words) => text.includes(words));
  }),
    `the accessibility tree holds the screen's text (${menu.join(', ')})`);
  const named = await tree();
  const names = ['Omega', 'Sigma', 'f with hook'].filter((name) => !named.includes(`button "${name}"`));
  check(names.length === 0, `Ω, Σ and ƒ have spoken names ${names.join(' ')}`);
  await page.reload();
  await waitForText(page, '(Press Return To Continue)');
  check((await page.locator('#reader').getAttribute('aria-pressed')) === 'true'
    && (await page.evaluate(() => window.terminal.options.screenReaderMode)), 'the browser remembers the screen reader');
  check(page.errors.length === 0, `the page reports no errors ${page.errors.join('; ')}`);
  await context.close();
}

// A lost WebGL context hands over to the DOM renderer at once, with the
// screen as it was.
async function checkContextLoss(browser) {
  const bridge = await startBridge(1);
  const context = await device(browser, bridge, { width: 1280, height: 800 });
  const page = await openGame(context);
  await toFirstMenu(page);
  check(await drawnWith(page, 'webgl'), 'the page draws with the WebGL renderer');
  const lostAt = Date.now();
  const lost = await page.evaluate(() => {
    // The renderer's canvas is the one with a WebGL 2 context; asking the
    // others for one gives nothing, for they have 2D ones.
    const extension = [...document.querySelectorAll('.xterm-screen canvas')]
      .map((canvas) => canvas.getContext('webgl2')?.getExtension('WEBGL_lose_context'))
      .find(Boolean);
    extension?.loseContext();
    return Boolean(extension);
  });
  const rows = await screenRows(page);
  const domRows = () => page.evaluate(() => [...document.querySelectorAll('.xterm-rows > div')].map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd()));
  const handedOver = await eventually(async () => (await page.evaluate(() => window.page.renderer())) === 'dom'
    && JSON.stringify(await domRows()) === JSON.stringify(rows), 2000);
  console.log(`(the DOM renderer had the screen ${Date.now() - lostAt} ms after the context was lost)`);
  await page.screenshot({ path: shot('context-lost.png') });
  check(lost && handedOver, 'a lost WebGL context: the DOM renderer shows the same rows within 2 s');
  await page.keyboard.type('x');
  check(await shows(page, 'Well:)x'), 'and the game goes on');
  await context.close();
}

// What a visit takes over the network: on the first, every file of the page
// compressed; on a second visit and on a reload, only the index is asked
// again and it is answered "not modified": the rest comes from the cache.
async function checkWire(browser) {
  const bridge = await startBridge(1);
  const context = await device(browser, bridge, { width: 1280, height: 800 });
  const page = await context.newPage();
  const session = await context.newCDPSession(page);
  await session.send('Network.enable');
  let fetched = new Map();
  const urls = new Map();
  session.on('Network.requestWillBeSent', ({ requestId, request }) => urls.set(requestId, new URL(request.url).pathname));
  // What came over the wire, as it came (a 304 included): a response from
  // the cache has no such report.
  session.on('Network.responseReceivedExtraInfo', ({ requestId, statusCode, headers: raw }) => {
    const headers = Object.fromEntries(Object.entries(raw).map(([name, value]) => [name.toLowerCase(), value]));
    fetched.set(requestId, { status: statusCode, encoding: headers['content-encoding'] ?? '', vary: headers.vary ?? '' });
  });
  // The browser's own asking for an icon is no request of the page's and
  // is reported without one. Reports come in any order and may come a
  // moment after the response itself, so each is named by its request when
  // read, once as many as expected are in, and a moment later for any more.
  const came = () => [...fetched.entries()]
    .map(([requestId, response]) => ({ path: urls.get(requestId), ...response }))
    .filter(({ path }) => path !== undefined && path !== '/play' && path !== '/favicon.ico');
  const visit = async (go, expected) => {
    fetched = new Map();
    await go();
    await waitForText(page, '(Press Return To Continue)');
    await drawnWith(page, 'webgl');
    // The help too, which the page fetches only when it is opened.
    await page.locator('#help-button').click();
    await eventually(async () => (await page.locator('#help').innerText()).includes('How to play'));
    await page.locator('#help-button').click();
    await eventually(() => came().length >= expected);
    await new Promise((resolve) => setTimeout(resolve, 300));
    return came();
  };
  const first = await visit(() => page.goto(bridge.address), 6);
  const plain = first.filter(({ status, encoding, vary }) => status !== 200 || encoding !== 'br' || vary !== 'Accept-Encoding');
  check(first.length === 6 && plain.length === 0,
    `a first visit fetches the page's six files, each brotli-compressed and varying by Accept-Encoding ${JSON.stringify(first)}`);
  for (const [name, go] of [['a second visit', () => page.goto(bridge.address)], ['a reload', () => page.reload()]]) {
    const again = await visit(go, 1);
    check(again.length === 1 && again[0].path === '/' && again[0].status === 304,
      `${name} asks only for the index again, which has not changed ${JSON.stringify(again)}`);
  }
  await context.close();
}

// A game that ends offers another: Enter or the button starts it, without a
// reload.
async function checkPlayAgain(browser) {
  const bridge = await startBridge(1);
  const context = await device(browser, bridge, { width: 1280, height: 800 });
  const page = await openGame(context);
  for (const how of ['Enter', 'the button']) {
    await toFirstMenu(page);
    await page.keyboard.type('q');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Are you sure (Y/N)?');
    await page.keyboard.type('y');
    await page.keyboard.press('Enter');
    check(await says(page, 'The game is over. Press Enter for a new game.'), 'a quit game says it is over, as page text');
    check(await page.locator('#again').isVisible(), 'an ended game offers a new game');
    await page.screenshot({ path: shot('game-over.png') });
    if (how === 'Enter') await page.keyboard.press('Enter');
    else await page.locator('#again').click();
    await waitForText(page, '(Press Return To Continue)');
    check(await page.locator('#again').isHidden(), `${how} starts a new game on the same page`);
  }
  check(await focusedOnTerminal(page), 'the new game has the focus');
  check(page.errors.length === 0, `the page reports no errors ${page.errors.join('; ')}`);
  await context.close();
}

// Pages past the game limit wait in line, first come first served, at no
// game's cost; a page whose turn comes gets its game at once on the same
// connection, and one past the queue's own cap tries again by itself.
async function checkQueue(browser) {
  const bridge = await startBridge(1, { KNUCKLEBOONDOCK_WEB_QUEUE: '2' });
  const context = await device(browser, bridge, { width: 1280, height: 800 });
  const first = await openGame(context);
  await toFirstMenu(first);
  const waiting = [];
  for (const place of ['next', 'number 2']) {
    const page = await openGame(context);
    check(await says(page, `You are ${place} in line`), `a page past the limit waits in line, ${place}`);
    waiting.push(page);
  }
  check(gamesOf(bridge.pid) === 1, 'the waiting pages start no game');
  const late = await openGame(context);
  check(await says(late, 'Every game is in use. Trying again in'), 'a page past the queue\'s cap says it will try again by itself');

  await first.keyboard.type('q');
  await first.keyboard.press('Enter');
  await waitForText(first, 'Are you sure (Y/N)?');
  await first.keyboard.type('y');
  const quitAt = Date.now();
  await first.keyboard.press('Enter');
  // Let in by the bridge on the connection it waited on, not by a retry of
  // its own (checked below); how soon is printed, not judged.
  check(await shows(waiting[0], '(Press Return To Continue)'), 'when the game ends the next page gets the title');
  console.log(`(the next page had the title ${Date.now() - quitAt} ms after the quit)`);
  check(waiting[0].sockets === 1, 'on the connection it waited on, without a reload');
  check(await says(waiting[1], 'You are next in line'), 'the page behind it moves up');
  await waiting[0].screenshot({ path: shot('queue-turn.png') });
  await waiting[1].screenshot({ path: shot('queue-waiting.png') });

  await waiting[0].close();
  check(await shows(waiting[1], '(Press Return To Continue)'), 'and gets the next game');
  check(await says(late, 'You are next in line', 4 * patience), 'the page turned away comes back into line by itself');
  check(late.sockets > 1, 'on a connection of its own');
  await waiting[1].close();
  check(await shows(late, '(Press Return To Continue)'), 'and gets its game in turn');
  await context.close();
}

// The page's side of the protocol against a stand-in for the bridge: what
// it shows for each way a game ends, what it sends for each key of the key
// bar, that text and binary messages are never taken for each other, and how
// long it waits before trying again.
const title = Buffer.from('\x1b[2J\x1b[H\x1b[92mA stand-in game\r\n');
async function standIn(context, script) {
  const page = await context.newPage();
  page.connections = [];
  page.received = [];
  await page.routeWebSocket(/\/play$/, (socket) => {
    page.connections.push(socket);
    socket.onMessage((message) => page.received.push(message));
    script(socket, page.connections.length);
  });
  await page.goto(context.address);
  return page;
}

async function checkProtocol(browser) {
  const bridge = await startBridge(1);
  const context = await device(browser, bridge, { width: 1280, height: 800 });
  const ended = (reason) => JSON.stringify({ type: 'ended', reason });
  // What the bridge sends, the close code, what the page says and what the
  // button then offers: a new game for the player to ask for, or a retry the
  // page makes by itself.
  const endings = [
    [[ended('game')], 1000, 'The game is over. Press Enter for a new game.', 'New game'],
    [[ended('idle')], 1000, 'The game has ended: no key came for too long. Press Enter for a new game.', 'New game'],
    [[ended('unplayed')], 1000, 'The game has ended: no key came after it started. Press Enter for a new game.', 'New game'],
    [[ended('shared')], 1000, 'The game has ended: your address had another, and someone else was waiting. Press Enter for a new game.', 'New game'],
    [[ended('error')], 1000, 'The game could not go on. Press Enter for a new game.', 'New game'],
    [[], 1000, 'The game is over. Press Enter for a new game.', 'New game'],
    [[], 1008, 'Too many games from your address. Press Enter for a new game.', 'New game'],
    [[], 1009, 'The game has ended: too much was sent at once. Press Enter for a new game.', 'New game'],
    [[ended('stopping')], 1001, 'The server is stopping. Trying again in', 'Try now'],
    [[], 1013, 'Every game is in use. Trying again in', 'Try now'],
    [[], 1011, 'The connection to the game was lost. Trying again in', 'Try now'],
  ];
  const pages = [];
  for (const [messages, code] of endings) {
    pages.push(await standIn(context, (socket, connection) => {
      if (connection > 1) return;
      socket.send(JSON.stringify({ type: 'started' }));
      socket.send(title);
      for (const message of messages) socket.send(message);
      socket.close({ code, reason: 'A reason the page does not show' });
    }));
  }
  for (const [index, [messages, code, words, offered]] of endings.entries()) {
    const page = pages[index];
    const what = `${messages.join(' ') || 'no word'} and close code ${code}`;
    check(await says(page, words), `${what}: the page says "${words}"`);
    check((await page.locator('#again').innerText()) === offered, `${what}: and offers "${offered}"`);
  }
  // Retries come by themselves after 1.5 s at most (later still on a busy
  // machine); the others wait for the player, still after that time.
  await new Promise((resolve) => setTimeout(resolve, 2000));
  for (const [index, [, code, , offered]] of endings.entries()) {
    const retrying = () => pages[index].connections.length > 1;
    const tried = offered === 'Try now' ? await eventually(retrying) : retrying();
    check(tried === (offered === 'Try now'), `close code ${code}: the page ${tried ? 'tried again by itself' : 'waits for the player'}`);
  }
  const waitsForPlayer = pages[0];
  await waitsForPlayer.keyboard.press('Enter');
  check(await eventually(() => waitsForPlayer.connections.length === 2), 'Enter after an ended game asks for a new one');
  for (const page of pages) await page.close();

  // The key bar sends what a keyboard sends, as binary messages; the bridge's
  // text is never drawn and its binary bytes are never read as its word.
  const keys = await standIn(context, (socket) => {
    socket.send(JSON.stringify({ type: 'started' }));
    socket.send(title);
    socket.send('{"type":"notice","text":"NOT FOR THE SCREEN"}');
    socket.send('NOT FOR THE SCREEN EITHER');
    socket.send(Buffer.from('{"type":"queued","place":7}\r\n'));
  });
  check(await shows(keys, '{"type":"queued","place":7}'), 'binary bytes are the game\'s, drawn even when they look like JSON');
  const rows = (await screenRows(keys)).join('\n');
  check(!rows.includes('NOT FOR THE SCREEN') && !(await statusText(keys)).includes('in line'), 'text messages are never drawn, binary ones never obeyed');
  const expected = [
    ['enter', [0x0d]], ['escape', [0x1b]], ['backspace', [0x7f]], ['space', [0x20]],
    ['omega', [0xce, 0xa9]], ['sigma', [0xce, 0xa3]], ['florin', [0xc6, 0x92]],
  ];
  for (const [key, bytes] of expected) {
    keys.received.length = 0;
    await pressButton(keys, key, 'click');
    const arrived = await eventually(async () => keys.received.length === 1);
    const message = keys.received[0];
    check(arrived && Buffer.isBuffer(message) && message.equals(Buffer.from(bytes)),
      `the key bar's ${key} sends ${Buffer.from(bytes).toString('hex')} as a binary message${arrived ? '' : ' (nothing came)'}`);
  }
  for (const [typed, key] of [['Ω', 'omega'], ['Σ', 'sigma'], ['ƒ', 'florin']]) {
    keys.received.length = 0;
    await keys.keyboard.insertText(typed);
    await eventually(async () => keys.received.length === 1);
    const bytes = expected.find(([name]) => name === key)[1];
    check(Buffer.from(bytes).equals(keys.received[0] ?? Buffer.alloc(0)), `typing ${typed} sends the same bytes as its button`);
  }
  await keys.close();

  // Waits before trying again: 1, 2, 4 ... 30 s, each times 0.5 to 1.5, on
  // the page's own clock, which the test runs forward. Each wait is from the
  // close to the next connection, as the page's clock tells them.
  const busy = await context.newPage();
  await busy.clock.install();
  busy.connections = [];
  await busy.routeWebSocket(/\/play$/, (socket) => {
    busy.connections.push(socket);
    socket.close({ code: 1013, reason: 'Every game is in use' });
  });
  await busy.addInitScript(() => {
    const Socket = window.WebSocket;
    window.socketTimes = [];
    window.WebSocket = class extends Socket {
      constructor(...options) {
        super(...options);
        window.socketTimes.push(['open', Date.now()]);
        this.addEventListener('close', () => window.socketTimes.push(['close', Date.now()]));
      }
    };
  });
  await busy.goto(bridge.address);
  const tries = 8;
  for (let step = 0; step < 200 && busy.connections.length < tries; ++step) {
    await new Promise((resolve) => setTimeout(resolve, 20));
    await busy.clock.runFor(2000);
  }
  const times = await busy.evaluate(() => window.socketTimes);
  const waits = [];
  for (let at = 1; at + 1 < times.length; at += 2) {
    if (times[at][0] === 'close' && times[at + 1][0] === 'open') waits.push(times[at + 1][1] - times[at][1]);
  }
  console.log(`(waits before trying again: ${waits.map((wait) => (wait / 1000).toFixed(1)).join(', ')} s)`);
  check(waits.length >= tries - 1, `a page turned away with 1013 tries again by itself, ${waits.length} times here`);
  const outside = waits.filter((wait, attempt) => {
    const base = Math.min(30000, 1000 * 2 ** attempt);
    return wait < base * 0.5 || wait > base * 1.5;
  });
  check(outside.length === 0, `each wait is 1, 2, 4 ... 30 s times 0.5 to 1.5 ${outside.join(' ')}`);
  check(waits.at(-1) !== waits.at(-2), 'the waits are not all alike: they have a random part');
  await busy.close();
  await context.close();
}

// Several tabs at once, one past the limit, and tabs closed mid-game; the one
// past the limit gets a game by itself once one is free, and a bridge that
// stops leaves its pages trying again by themselves.
async function checkTabs(browser) {
  const bridge = await startBridge(gameLimit);
  const context = await device(browser, bridge, { width: 1280, height: 800 });
  const tabs = [];
  for (let tab = 0; tab < gameLimit; ++tab) {
    const page = await openGame(context);
    await toFirstMenu(page);
    tabs.push(page);
  }
  check(gamesOf(bridge.pid) === gameLimit, `${gameLimit} tabs play ${gameLimit} games`);
  const late = await openGame(context);
  check(await says(late, 'Every game is in use.'), 'a tab past the limit is told every game is in use');
  check(gamesOf(bridge.pid) === gameLimit, 'and starts no game');
  await tabs.pop().close();
  check(await shows(late, '(Press Return To Continue)', 4 * patience), 'once a game is free the waiting tab gets it by itself');
  tabs.push(late);

  const closedAt = Date.now();
  for (const page of tabs.slice(1)) await page.close();
  check(await eventually(async () => gamesOf(bridge.pid) === 1), 'closing tabs mid-game ends their games');
  console.log(`(their games were gone ${Date.now() - closedAt} ms after the tabs closed)`);

  bridge.kill('SIGTERM');
  check((await bridge.exited) === 0, 'the bridge stops with status 0');
  check(await says(tabs[0], 'Trying again in'), 'a page whose bridge stopped says it tries again by itself');
  await context.close();
}

// Each browser, a renderer at a pixel ratio, is launched once, by the first
// test that needs it.
const browsers = new Map();
function browserFor(renderer, scale = 1) {
  const key = `${renderer} ${scale}`;
  if (!browsers.has(key)) browsers.set(key, launch(renderer, scale));
  return browsers.get(key);
}

const runs = {
  'pictures-webgl': async () => checkPictures(await browserFor('webgl'), 'webgl'),
  'pictures-dom': async () => checkPictures(await browserFor('dom'), 'dom'),
  'devices-webgl': async () => checkDevices('webgl'),
  'devices-dom': async () => checkDevices('dom'),
  keyboard: async () => checkKeyboard(await browserFor('webgl')),
  'copy-paste': async () => checkCopyPaste(await browserFor('webgl')),
  'keyboard-only': async () => checkKeyboardOnly(await browserFor('webgl')),
  'stays-put-webgl': async () => checkStaysPut(await browserFor('webgl'), 'webgl'),
  'stays-put-dom': async () => checkStaysPut(await browserFor('dom'), 'dom'),
  upright: async () => checkUpright(await browserFor('webgl')),
  'context-loss': async () => checkContextLoss(await browserFor('webgl')),
  wire: async () => checkWire(await browserFor('webgl')),
  touch: async () => checkTouch(await browserFor('webgl', devices[0].scale)),
  'play-again': async () => checkPlayAgain(await browserFor('webgl')),
  protocol: async () => checkProtocol(await browserFor('webgl')),
  queue: async () => checkQueue(await browserFor('webgl')),
  tabs: async () => checkTabs(await browserFor('webgl')),
};
if (Object.keys(runs).join() !== behaviours.join()) throw new Error('the behaviours listed and those run differ');

for (const name of behaviours) {
  if (only === null || only === name) test(name, runs[name]);
}

// Every bridge must have stopped cleanly, whichever tests failed.
after(async () => {
  for (const browser of browsers.values()) await (await browser).close();
  for (const bridge of bridges) {
    if (bridge.exitCode === null) bridge.kill('SIGTERM');
    const code = await bridge.exited;
    if (code !== 0) {
      console.log(`failed: knuckleboondock-web ended with ${code}`);
      process.exitCode = 1;
    }
  }
  rmSync(directory, { recursive: true, force: true });
});
