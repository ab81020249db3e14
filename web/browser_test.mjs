// The page in a real browser: headless Chromium plays from the title into a
// screen, screenshots are checked for joined box lines, the PC colours and
// blinking, keys are typed as a PC keyboard gives them, and tabs closed
// mid-game end their games.
//
//   node browser_test.mjs KNUCKLEBOONDOCK_WEB NODE_MODULES
//
// Exits 77 (skipped) when chromium or the npm packages are missing. Leaves its
// screenshots in the working directory for a look.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

const skipped = 77;
const [bridgeProgram, nodeModules] = process.argv.slice(2);
// Generous bounds for what takes milliseconds, so a busy machine fails nothing.
const patience = 10000;
const gameLimit = 3;

function findOnPath(names) {
  for (const directory of (process.env.PATH || '').split(':')) {
    for (const name of names) {
      const candidate = path.join(directory, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  return null;
}

const chromiumPath = findOnPath(['chromium', 'chromium-browser']);
if (!chromiumPath) {
  console.log('SKIPPED: no chromium on PATH (apt-get install chromium)');
  process.exit(skipped);
}
let chromium;
try {
  ({ chromium } = createRequire(import.meta.url)(path.resolve(nodeModules, 'playwright-core')));
} catch {
  console.log(`SKIPPED: no playwright-core in ${nodeModules} (npm ci)`);
  process.exit(skipped);
}

function check(condition, what) {
  if (!condition) throw new Error(`failed: ${what}`);
  console.log(`ok: ${what}`);
}

async function eventually(condition, limit = patience) {
  const deadline = Date.now() + limit;
  while (!(await condition())) {
    if (Date.now() > deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return true;
}

// The bridge's games, counted as the kernel lists its children.
function gamesOf(pid) {
  let count = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    count += readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).length;
  }
  return count;
}

// The terminal's 25 rows as text, from xterm.js's own buffer, without the
// blanks at their ends (written blanks and erased cells look the same).
function screenRows(page) {
  return page.evaluate(() => {
    const buffer = window.terminal.buffer.active;
    const lines = [];
    for (let y = 0; y < 25; ++y) lines.push((buffer.getLine(buffer.viewportY + y)?.translateToString() ?? '').trimEnd());
    return lines;
  });
}

async function waitForText(page, text) {
  const found = await eventually(async () => (await screenRows(page)).some((row) => row.includes(text)));
  if (!found) throw new Error(`the screen never showed "${text}":\n${(await screenRows(page)).join('\n')}`);
}

async function rowText(page, row) {
  return (await screenRows(page))[row];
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

async function grab(page, decoder, name) {
  const box = await page.locator('.xterm-screen').boundingBox();
  const png = await page.screenshot({ clip: box });
  if (name) writeFileSync(name, png);
  const { width, height, rgba } = await decoder.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    let binary = '';
    for (let at = 0; at < data.length; at += 0x8000) binary += String.fromCharCode(...data.subarray(at, at + 0x8000));
    return { width: image.width, height: image.height, rgba: btoa(binary) };
  }, png.toString('base64'));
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
  await page.goto(address);
  return page;
}

async function toFirstMenu(page) {
  await waitForText(page, '(Press Return To Continue)');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Well:)');
}

const directory = mkdtempSync(path.join(tmpdir(), 'kb_browser_'));
const bridge = spawn(bridgeProgram, [], {
  env: {
    ...process.env,
    KNUCKLEBOONDOCK_WEB_PORT: '0',
    KNUCKLEBOONDOCK_WEB_GAMES: String(gameLimit),
    KNUCKLEBOONDOCK_WEB_QUEUE: '0',
    KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS: '100',
    KNUCKLEBOONDOCK_WEB_DIRECTORY: directory,
  },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const bridgeExit = new Promise((resolve) => bridge.on('exit', (code) => resolve(code)));
const address = await new Promise((resolve, reject) => {
  let text = '';
  bridge.stdout.on('data', (data) => {
    text += data;
    const found = text.match(/http:\/\/\S+\//);
    if (found) resolve(found[0]);
  });
  bridge.on('exit', () => reject(new Error(`knuckleboondock-web ended at start: ${text}`)));
});

const flags = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
// Chromium's sandbox cannot run as root; as anyone else it stays on.
if (process.getuid() === 0) flags.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: flags });

let failed = false;
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
  const decoder = await context.newPage();
  const page = await openGame(context);

  // From the title to the first menu, then into the instructions.
  await toFirstMenu(page);
  const size = await page.evaluate(() => [window.terminal.cols, window.terminal.rows]);
  check(size[0] === 80 && size[1] === 25, 'the terminal has 80 by 25 cells');
  const menu = await grab(page, decoder, 'browser-first-menu.png');
  const rows = await screenRows(page);
  const boxTop = rows.findIndex((row) => row.includes('╔══════════════════╦'));
  const boxLeft = rows[boxTop].indexOf('╔');
  const firstJoint = rows[boxTop].indexOf('╦');
  const boxBottom = rows.findIndex((row) => row.includes('╚══════════════════╩'));
  check(boxTop > 0 && boxBottom > boxTop + 2, 'the first menu draws its box');
  check(
    horizontalLineJoins(menu, boxTop, boxLeft + 1, firstJoint - 1, lightCyan),
    'the box\'s top line is one unbroken line across its cells',
  );
  check(
    verticalLineJoins(menu, boxLeft, boxTop + 1, boxBottom - 1, lightCyan),
    'the box\'s left side is one unbroken line down its rows',
  );
  check(menu.count(lightCyan, boxLeft, boxTop, boxLeft + 60, boxBottom) > 500, 'the box is light cyan (colour 11)');
  check(menu.count(lightGreen, 32, 0, 48, 4) > 200, 'the title box is light green (colour 10)');
  check(menu.count(black, 0, 20, 79, 24, 0) === menu.count(null, 0, 20, 79, 24), 'the empty rows are black');

  await page.keyboard.type('i');
  await page.keyboard.press('Enter');
  await waitForText(page, 'The instructions for this game is easy.');
  const instructions = await grab(page, decoder, 'browser-instructions.png');
  check(instructions.count(lightGrey, 0, 4, 79, 8) > 500, 'the instructions are light grey (colour 7)');
  // "(Press Any Key To Continue)" is in colour 19: cyan, blinking.
  const prompt = (await screenRows(page)).findIndex((row) => row.includes('(Press Any Key To Continue)'));
  const seen = new Set();
  await eventually(async () => {
    const picture = await grab(page, decoder);
    seen.add(picture.count(cyan, 25, prompt, 52, prompt) > 100 ? 'shown' : 'hidden');
    return seen.size === 2;
  });
  check(seen.has('shown') && seen.has('hidden'), 'the blinking prompt is cyan half of the time and black the other half');

  // Keys as a PC keyboard gives them, at the first menu's typed line.
  await page.keyboard.press('Space');
  await waitForText(page, 'Well:)');
  const promptRow = (await screenRows(page)).findIndex((row) => row.startsWith('Well:)'));
  const typed = async (keys, expected, what) => {
    await keys();
    const arrived = await eventually(async () => (await rowText(page, promptRow)) === `Well:)${expected}`);
    check(arrived, `${what}${arrived ? '' : ` (the line shows "${await rowText(page, promptRow)}")`}`);
  };
  await typed(() => page.keyboard.insertText('Ω'), 'Ω', 'typed UTF-8 "Ω" arrives as Ω');
  await typed(() => page.keyboard.press('Backspace'), '', 'Backspace erases it');
  await typed(() => page.keyboard.insertText('Σƒ'), 'Σƒ', 'pasted "Σƒ" arrives whole');
  await typed(() => page.keyboard.press('Escape'), '', 'Esc erases the line');
  await typed(
    async () => {
      for (const digit of '234') await page.keyboard.press(`Alt+${digit}`);
    },
    'Ω',
    'Alt plus 2, 3, 4 types Ω',
  );
  await typed(
    async () => {
      await page.keyboard.press('Escape');
      await page.keyboard.type('ac');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.type('b');
    },
    'abc',
    'the arrows move within the line',
  );
  check(page.errors.length === 0, `the page reports no errors ${page.errors.join('; ')}`);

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
  const chart = await grab(page, decoder, 'browser-palette.png');
  const wrong = palette.filter((hex, index) => !near(chart.pixel((index * 4 + 1.5) * chart.cellWidth, chart.cellHeight / 2), rgb(hex), 2));
  check(wrong.length === 0, `the sixteen colours are the PC palette, colour 6 brown ${wrong.join(' ')}`);

  // Several tabs at once, one past the limit, and tabs closed mid-game.
  const others = [];
  for (let tab = 1; tab < gameLimit; ++tab) {
    const other = await openGame(context);
    await toFirstMenu(other);
    others.push(other);
  }
  check(gamesOf(bridge.pid) === gameLimit, `${gameLimit} tabs play ${gameLimit} games`);
  const busy = await openGame(context);
  await waitForText(busy, 'Every game is in use');
  check(gamesOf(bridge.pid) === gameLimit, 'a tab past the limit is told to come back later and starts no game');
  await busy.close();

  const closedAt = Date.now();
  for (const other of others) await other.close();
  check(await eventually(async () => gamesOf(bridge.pid) === 1), 'closing tabs mid-game ends their games');
  console.log(`(their games were gone ${Date.now() - closedAt} ms after the tabs closed)`);
  await page.close();
  check(await eventually(async () => gamesOf(bridge.pid) === 0), 'closing the last tab leaves no game running');
} catch (error) {
  console.log(error.stack || String(error));
  failed = true;
} finally {
  await browser.close();
  bridge.kill('SIGTERM');
  const code = await bridgeExit;
  if (code !== 0) {
    console.log(`failed: knuckleboondock-web ended with ${code}`);
    failed = true;
  }
  rmSync(directory, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
