// How much memory games take: starts the web front, opens one warm-up game,
// then COUNT games at the first menu in headless Chromium, and prints the
// average resident set (RSS), private pages and fair share (PSS) of a game
// and the web front's own growth per game, from /proc/PID/smaps_rollup.
//
//   node games_memory.mjs KNUCKLEBOONDOCK_WEB NODE_MODULES COUNT
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { findBrowser, launchBrowser, toFirstMenu } from '../../web/browser_helpers.mjs';

const [bridgeProgram, nodeModules, count] = process.argv.slice(2);

// Kilobytes, as the kernel counts them.
function memory(pid) {
  const fields = {};
  for (const line of readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').split('\n')) {
    const found = line.match(/^(Rss|Pss|Private_Clean|Private_Dirty):\s+(\d+) kB/);
    if (found) fields[found[1]] = Number(found[2]);
  }
  return { rss: fields.Rss, pss: fields.Pss, own: fields.Private_Clean + fields.Private_Dirty };
}

function games(pid) {
  return readdirSync(`/proc/${pid}/task`).flatMap((task) =>
    readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean));
}

const directory = mkdtempSync(path.join(tmpdir(), 'kb_memory_'));
const bridge = spawn(bridgeProgram, [], {
  env: {
    ...process.env,
    KNUCKLEBOONDOCK_WEB_PORT: '0',
    KNUCKLEBOONDOCK_WEB_GAMES: '1000',
    KNUCKLEBOONDOCK_WEB_GAMES_PER_ADDRESS: '1000',
    KNUCKLEBOONDOCK_WEB_DIRECTORY: directory,
  },
  stdio: ['ignore', 'pipe', 'ignore'],
});
const address = await new Promise((resolve) => {
  let text = '';
  bridge.stdout.on('data', (data) => {
    text += data;
    const found = text.match(/http:\/\/\S+\//);
    if (found) resolve(found[0]);
  });
});
const browser = await launchBrowser(findBrowser(nodeModules));
try {
  const context = await browser.newContext();
  // A first game, closed again, so the web front's one-time costs are paid.
  const warmUp = await context.newPage();
  await warmUp.goto(address);
  await toFirstMenu(warmUp);
  await warmUp.close();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const before = memory(bridge.pid);
  for (let game = 0; game < Number(count); ++game) {
    const page = await context.newPage();
    await page.goto(address);
    await toFirstMenu(page);
  }
  const after = memory(bridge.pid);
  const each = games(bridge.pid).map(memory);
  const average = (key) => Math.round(each.reduce((sum, game) => sum + game[key], 0) / each.length);
  console.log(`${each.length} games: a game's RSS ${average('rss')} kB, own ${average('own')} kB, PSS ${average('pss')} kB;`
    + ` the web front ${before.rss} kB RSS before, ${after.rss} kB with them`
    + ` (${Math.round((after.rss - before.rss) / each.length)} kB a game)`);
} finally {
  await browser.close();
  bridge.kill('SIGTERM');
  rmSync(directory, { recursive: true, force: true });
}
