import { launchBrowser, servePage, waitInPage } from './support.mjs';
const { server, origin } = await servePage();
const { browser, close } = await launchBrowser();
try {
  const page = await browser.newPage();
  page.on('console', (m) => console.log('console:', m.text()));
  page.on('pageerror', (e) => console.log('pageerror:', e.message));
  await page.setViewport({ width: 800, height: 640 });
  await page.goto(`${origin}/index.html?seed=1`);
  await waitInPage(page, () => typeof Module !== 'undefined' && Module.calledRun, 20000);
  await new Promise((r) => setTimeout(r, 500));
  await page.screenshot({ path: '/tmp/pglook/card.png' });
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
  await new Promise((r) => setTimeout(r, 500));
  console.log('coarse', await page.evaluate(() => matchMedia('(pointer: coarse)').matches));
  await page.screenshot({ path: '/tmp/pglook/portrait.png' });
  await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
  await new Promise((r) => setTimeout(r, 500));
  await page.screenshot({ path: '/tmp/pglook/landscape.png' });
  await page.setViewport({ width: 800, height: 640 });
  await page.mouse.click(400, 250);
  await new Promise((r) => setTimeout(r, 3000));
  await page.screenshot({ path: '/tmp/pglook/show.png' });
  await page.keyboard.press('KeyX');
  await waitInPage(page, () => vorkaStats().exitCode !== null, 30000);
  await new Promise((r) => setTimeout(r, 300));
  await page.screenshot({ path: '/tmp/pglook/end.png' });
} finally { await close(); server.close(); }
