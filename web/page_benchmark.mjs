// The page's weight and speed, as figures for the README (not a test): the
// bytes on the wire (headers and bodies, as Chromium's network log counts
// them) of a first visit, a second visit and a reload, and the time from
// asking for the page to the game's title on its screen, on loopback and
// under DevTools' "Fast 3G" link (562.5 ms latency, 180 kB/s down, 84 kB/s
// up), each the median of five fresh visits.
//
//   node page_benchmark.mjs KNUCKLEBOONDOCK_WEB NODE_MODULES
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { findBrowser, launchBrowser, waitForText } from './browser_helpers.mjs';

const [bridgeProgram, nodeModules] = process.argv.slice(2);
const runs = 5;
const fast3g = { offline: false, latency: 562.5, downloadThroughput: 180000, uploadThroughput: 84375 };

const directory = mkdtempSync(path.join(tmpdir(), 'kb_page_benchmark_'));
const bridge = spawn(bridgeProgram, [], {
  env: { ...process.env, KNUCKLEBOONDOCK_WEB_PORT: '0', KNUCKLEBOONDOCK_WEB_GAMES: '4', KNUCKLEBOONDOCK_WEB_DIRECTORY: directory },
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

// A page whose network log sums the bytes each HTTP response took on the
// wire; the WebSocket's frames are the game's, not the page's.
async function watched(context, conditions) {
  const page = await context.newPage();
  const session = await context.newCDPSession(page);
  await session.send('Network.enable');
  if (conditions) await session.send('Network.emulateNetworkConditions', conditions);
  page.bytes = 0;
  page.requests = 0;
  // Responses from the browser's cache took no bytes and are not counted.
  session.on('Network.loadingFinished', ({ encodedDataLength }) => {
    page.bytes += encodedDataLength;
    if (encodedDataLength > 0) page.requests += 1;
  });
  return page;
}

async function toTitle(page, go) {
  const started = performance.now();
  await go();
  await waitForText(page, '(Press Return To Continue)');
  return performance.now() - started;
}

// After the title, the WebGL renderer's code and anything else the page
// fetches by itself within a second and a half.
async function settled(page, go) {
  await toTitle(page, go);
  await new Promise((resolve) => setTimeout(resolve, 1500));
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await watched(context);
  await settled(page, () => page.goto(address));
  const first = [page.bytes, page.requests];
  page.bytes = page.requests = 0;
  await page.close();
  const again = await watched(context);
  await settled(again, () => again.goto(address));
  const second = [again.bytes, again.requests];
  again.bytes = again.requests = 0;
  await settled(again, () => again.reload());
  const reload = [again.bytes, again.requests];
  await context.close();
  console.log(`bytes on the wire: first visit ${first[0]} (${first[1]} responses), second visit ${second[0]} (${second[1]}), reload ${reload[0]} (${reload[1]})`);

  for (const [name, conditions] of [['loopback', null], ['Fast 3G', fast3g]]) {
    const firstTimes = [];
    const reloadTimes = [];
    for (let run = 0; run < runs; ++run) {
      const fresh = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const visit = await watched(fresh, conditions);
      firstTimes.push(await toTitle(visit, () => visit.goto(address)));
      reloadTimes.push(await toTitle(visit, () => visit.reload()));
      await fresh.close();
    }
    console.log(`time to the title, ${name}: first visit ${median(firstTimes).toFixed(0)} ms, reload ${median(reloadTimes).toFixed(0)} ms (median of ${runs})`);
  }
} finally {
  await browser.close();
  bridge.kill('SIGTERM');
  await new Promise((resolve) => bridge.on('exit', resolve));
  rmSync(directory, { recursive: true, force: true });
}
