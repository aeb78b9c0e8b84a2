import { capture, launchFirefox, pageRecorder, servePage, soundOffsets, startPulse, waitInPage } from './support.mjs';
const running = process.argv[2] === 'running';
const pulse = await startPulse({ running });
const { server, origin } = await servePage();
const ref = await capture({ seed: 1, wav: true });
const { browser, close } = await launchFirefox(pulse.env);
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.log('pageerror:', e.message));
  await page.evaluateOnNewDocument(pageRecorder, [], false);
  await page.goto(`${origin}/index.html?seed=1`);
  await waitInPage(page, () => typeof Module !== 'undefined' && Module.calledRun, 20000);
  await new Promise((r) => setTimeout(r, 1500));
  const stopRec = pulse.record();
  await new Promise((r) => setTimeout(r, 300));
  await page.mouse.click(400, 250);
  await waitInPage(page, () => window.__vorka.shows[0].numbers.at(-1) > 25 * 70.086, 60000);
  const rec = await stopRec();
  const show = await page.evaluate(() => window.__vorka.shows[0]);
  const s = await page.evaluate(() => vorkaStats());
  console.log('anchor', s.anchor, 'firstPicture', s.firstPictureAt - s.clickAt, 'avOffsetLast', s.avOffsetLastMs, 'lat', s.audio.outputLatency);
  const times = show.numbers.map((n, i) => ({ n, t: show.times[i] }));
  console.log(JSON.stringify(soundOffsets(rec, ref.sound(), times, [3, 8, 14, 20, 24])));
  await page.keyboard.press('KeyX');
  await waitInPage(page, () => vorkaStats().exitCode !== null, 30000);
} finally { await close(); server.close(); pulse.stop(); ref.remove(); }
