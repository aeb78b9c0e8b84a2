// The page of the release's zip, served as its README.txt says, works:
// it loads, a click starts the show, pictures come and the console speaks.
//   node tests/web/release_page_check.mjs ORIGIN
import assert from 'node:assert/strict';

import { launchBrowser, pageRecorder, waitInPage } from './support.mjs';

const origin = process.argv[2];
assert.ok(origin, 'usage: node release_page_check.mjs ORIGIN');

const { browser, close } = await launchBrowser();
try {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.evaluateOnNewDocument(pageRecorder, [], false);
  const response = await page.goto(`${origin}/index.html?seed=1`);
  assert.equal(response.status(), 200, 'index.html is not served');
  await waitInPage(page, () => typeof Module !== 'undefined' && Module.calledRun, 20000);
  await page.mouse.click(400, 250);
  // Two seconds of the show.
  await waitInPage(page, () => {
    const numbers = window.__vorka.shows[0].numbers;
    return numbers.length > 0 && numbers[numbers.length - 1] >= 140;
  }, 30000);
  const lines = await page.evaluate(() => window.__vorka.shows[0].lines);
  assert.ok(lines.some((l) => l.startsWith('Sound card detected') || l === 'No sound card detected.'),
    `no detection line: ${JSON.stringify(lines)}`);
  assert.deepEqual(errors, [], 'the page reported errors');
  console.log('release page check passed');
} finally {
  await close();
}
