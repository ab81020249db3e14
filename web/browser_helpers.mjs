// Helpers for tests in headless Chromium: finding Chromium and
// playwright-core, waiting without a fixed sleep, and reading the page's
// terminal as a player sees it.
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

export const skipped = 77;
// Generous bounds for what takes milliseconds, so a busy machine fails nothing.
export const patience = 10000;

export function findOnPath(names) {
  for (const directory of (process.env.PATH || '').split(':')) {
    for (const name of names) {
      const candidate = path.join(directory, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  return null;
}

// Chromium and playwright-core from `nodeModules`; exits as skipped when
// either is missing.
export function findBrowser(nodeModules) {
  const executablePath = findOnPath(['chromium', 'chromium-browser']);
  if (!executablePath) {
    console.log('SKIPPED: no chromium on PATH (apt-get install chromium)');
    process.exit(skipped);
  }
  try {
    const { chromium } = createRequire(import.meta.url)(path.resolve(nodeModules, 'playwright-core'));
    return { chromium, executablePath };
  } catch {
    console.log(`SKIPPED: no playwright-core in ${nodeModules} (npm ci)`);
    process.exit(skipped);
  }
}

// Headless Chromium with the given extra flags.
export function launchBrowser({ chromium, executablePath }, extraFlags = []) {
  const flags = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    ...extraFlags,
  ];
  // Chromium's sandbox cannot run as root; as anyone else it stays on.
  if (process.getuid() === 0) flags.push('--no-sandbox');
  return chromium.launch({ executablePath, headless: true, args: flags });
}

export function check(condition, what) {
  if (!condition) throw new Error(`failed: ${what}`);
  console.log(`ok: ${what}`);
}

export async function eventually(condition, limit = patience) {
  const deadline = Date.now() + limit;
  while (!(await condition())) {
    if (Date.now() > deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return true;
}

// The terminal's 25 rows as text, from xterm.js's own buffer, without the
// blanks at their ends (written blanks and erased cells look the same).
export function screenRows(page) {
  return page.evaluate(() => {
    const buffer = window.terminal.buffer.active;
    const lines = [];
    for (let y = 0; y < 25; ++y) lines.push((buffer.getLine(buffer.viewportY + y)?.translateToString() ?? '').trimEnd());
    return lines;
  });
}

export async function waitForText(page, text) {
  const found = await eventually(async () => (await screenRows(page)).some((row) => row.includes(text)));
  if (!found) throw new Error(`the screen never showed "${text}":\n${(await screenRows(page)).join('\n')}`);
}

export async function toFirstMenu(page) {
  await waitForText(page, '(Press Return To Continue)');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Well:)');
}
