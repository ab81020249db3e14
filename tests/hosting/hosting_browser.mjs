// Players in headless Chromium at the web front behind the SysOp guide's
// reverse proxy: each opens the https: page of the public name, plays over
// wss:, creates a character and waits at the quit question; then all quit at
// once.
//
//   node hosting_browser.mjs NODE_MODULES HOST PLAYERS
//
// HOST is the proxy's public name, which the browser finds on loopback.
// Exits 77 (skipped) when chromium or the npm packages are missing.
import {
  check, eventually, findBrowser, launchBrowser, toFirstMenu, waitForText,
} from '../../web/browser_helpers.mjs';

const [nodeModules, host, players] = process.argv.slice(2);
const browser = await launchBrowser(findBrowser(nodeModules), [`--host-resolver-rules=MAP ${host} 127.0.0.1`]);

let failed = false;
try {
  // The certificate is self-signed, as the guide's first try makes it.
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  const names = Array.from({ length: Number(players) }, (_, index) => `Web Player ${index + 1}`);

  const pages = await Promise.all(names.map(async (name) => {
    const page = await context.newPage();
    page.sockets = [];
    page.closed = 0;
    page.on('websocket', (socket) => {
      page.sockets.push(socket.url());
      socket.on('close', () => ++page.closed);
    });
    await page.goto(`https://${host}/`);
    await toFirstMenu(page);
    await page.keyboard.type('n');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Are you (M/F)?');
    await page.keyboard.type('f');
    await waitForText(page, 'What is your name:');
    await page.keyboard.type(name);
    await page.keyboard.press('Enter');
    await waitForText(page, 'Well.... (Y/N)?');
    await page.keyboard.type('y');
    for (const prompt of ['What is your password:', 'Could you repeat that:']) {
      await waitForText(page, prompt);
      await page.keyboard.type('secret');
      await page.keyboard.press('Enter');
    }
    await waitForText(page, '<Press any key to Continue>');
    await page.keyboard.press('Space');
    await waitForText(page, '[N]ag The Master');
    await page.keyboard.type('q');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Are you sure (Y/N)?');
    return page;
  }));
  check(pages.every((page) => page.url() === `https://${host}/`), 'every page came over https: from the public name');
  check(
    pages.every((page) => page.sockets.length === 1 && page.sockets[0] === `wss://${host}/play`),
    `every game plays over wss: ${pages.map((page) => page.sockets.join(' ')).join(', ')}`,
  );

  // Everyone quits at once.
  await Promise.all(pages.map(async (page) => {
    await page.keyboard.type('y');
    await page.keyboard.press('Enter');
  }));
  // The bridge closes each WebSocket once its game has ended, after the
  // entry is written.
  check(await eventually(async () => pages.every((page) => page.closed >= 1)), 'every game ended after its quit');
} catch (error) {
  console.log(error.stack || String(error));
  failed = true;
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
