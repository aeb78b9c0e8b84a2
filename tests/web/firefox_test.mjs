// The page in Debian's firefox-esr, headless, driven by puppeteer-core over
// WebDriver BiDi, playing into a PulseAudio null sink of the test's own. The
// pictures are checked against the capture tool's by hash, as in chromium;
// the sound is checked from outside the page: the sink's monitor is recorded
// and the capture tool's sound is found in it where each picture was shown.
// Run by ./web.sh test (after the page and the native build).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  PICTURES_PER_SECOND, assertPicturesMatch, capture, launchFirefox, pageRecorder, servePage, soundOffsets, startPulse,
  waitForExit, waitInPage,
} from './support.mjs';

const SEED = 4242;
const CLOSING_LINE = 'VORKA, a 64 kB intro by DEMO TEAM, released 2026';
const SOUND_LINE = 'Sound card detected successfully.';
// How far the sound heard may lie from the pictures shown.
const OFFSET_LIMIT_MS = 30;
const figures = [];

let origin;
let server;
let reference;  // the whole show, seed SEED, with its sound

before(async () => {
  ({ server, origin } = await servePage());
  reference = await capture({ seed: SEED, wav: true });
});

after(() => {
  server.close();
  reference?.remove();
  if (figures.length > 0) console.log(`\nfigures (firefox-esr):\n${figures.map((f) => `  ${f}`).join('\n')}`);
});

async function openPage(browser, query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.evaluateOnNewDocument(pageRecorder, [], false);
  await page.goto(`${origin}/index.html${query}`);
  await waitInPage(page, () => typeof vorkaStats === 'function' && typeof Module !== 'undefined' && Module.calledRun &&
    vorkaStats().audio.ready, 20000);
  return { page, errors };
}

const shows = (page) => page.evaluate(() => window.__vorka.shows);
const stats = (page) => page.evaluate(() => vorkaStats());

async function waitForPicture(page, n, showIndex = 0) {
  await waitInPage(page, (m, i) => {
    const s = window.__vorka.shows[i];
    return s !== undefined && s.numbers.length > 0 && s.numbers[s.numbers.length - 1] >= m;
  }, 60000, n, showIndex);
}

// The sound's offset from the pictures at the show times given.
function measureOffsets(recording, show, sound, timesS, label) {
  const pictureTimes = show.numbers.map((n, i) => ({ n, t: show.times[i] }));
  const offsets = soundOffsets(recording, sound, pictureTimes, timesS);
  assert.equal(offsets.length, timesS.length, `${label}: every time measured`);
  for (const o of offsets) {
    assert.ok(o.match > 0.9, `${label}: at ${o.atS} s the recording holds the capture's sound (match ${o.match.toFixed(3)})`);
  }
  return { offsets, line: offsets.map((o) => `${o.offsetMs.toFixed(1)} ms at ${o.atS} s`).join(', ') };
}

function assertWithinLimit({ offsets, line }, label) {
  for (const o of offsets) assert.ok(Math.abs(o.offsetMs) <= OFFSET_LIMIT_MS, `${label}: the sound against the pictures: ${line}`);
}

// Now and then, on a busy machine, Firefox takes more than the page's 2 s
// to start its sound output; the page then plays a silent show, as it must
// (that fallback has a test of its own). Such a run says nothing of what
// these tests check, so it is run once more with a fresh browser and sink.
// (Most such runs were the page's fault: it took Firefox's output for no
// card when the output's first block came before the context's state said
// it runs. The page now waits for both, and the browser test's "state
// behind the output" case holds it to that.)
const NO_OUTPUT = Symbol('no sound output');

async function soundStarted(page) {
  await waitInPage(page, () => vorkaStats().sound !== null, 10000);
  return (await stats(page)).sound === 'running';
}

async function inFirefox(label, pulseOptions, body) {
  for (let attempt = 1; ; ++attempt) {
    const pulse = await startPulse(pulseOptions);
    const { browser, close } = await launchFirefox(pulse.env);
    try {
      if ((await body(browser, pulse)) !== NO_OUTPUT) return;
    } finally {
      await close();
      pulse.stop();
    }
    assert.ok(attempt < 2, `${label}: firefox did not start its sound output within 2 s of the click, twice`);
    figures.push(`${label}: firefox did not start its sound output within 2 s of the click; run again`);
  }
}

test('whole show in firefox: every picture as captured, the sound on the pictures, the loop with the fixed seed', { timeout: 600000 }, () => inFirefox('whole show', { running: true }, async (browser, pulse) => {
    const { page, errors } = await openPage(browser, `?seed=${SEED}&loop=1`);
    assert.equal((await stats(page)).audio.state, 'suspended', 'only the click may start the sound');
    const stopRecording = pulse.record();
    await new Promise((r) => setTimeout(r, 300));
    await page.mouse.click(400, 250);
    if (!(await soundStarted(page))) return NO_OUTPUT;
    await waitForExit(page, 200000);
    const recording = await stopRecording();
    const [show] = await shows(page);
    const end = await stats(page);
    assert.deepEqual(errors, []);

    assert.equal(show.exit, 0);
    assert.deepEqual(show.lines, [SOUND_LINE, CLOSING_LINE]);
    const m = assertPicturesMatch(show, reference, 'whole show');
    const total = reference.hashes.length;
    assert.equal(show.numbers[show.numbers.length - 1], total, 'the last picture has the capture\'s last number');
    const skipped = total - show.numbers.length;
    assert.ok(skipped <= 0.01 * total, `${skipped} of ${total} boundaries skipped`);
    assert.equal(end.audio.stream.underruns, 0, `${end.audio.stream.underrunFrames} frames missing`);
    assert.equal(end.soundSkippedMs, 0, 'music left out');
    const start = measureOffsets(recording, show, reference.sound(), [5, 20], 'whole show');
    assertWithinLimit(start, 'the show\'s start');
    const later = measureOffsets(recording, show, reference.sound(), [40, 60, 80, 100, 112], 'whole show');
    // The null sink plays about 200 ppm faster than performance.now() runs
    // (parec's frames against the clock): the show clock has to follow the
    // sound's rate for the sound to stay on the pictures to the end.
    assertWithinLimit(later, 'the rest of the show');

    // The loop: the next show 5 s later, with the seed of the query again.
    await waitForPicture(page, 120, 1);
    const next = await stats(page);
    const pauseMs = next.clickAt - end.exitAt;
    assert.ok(pauseMs >= 4990 && pauseMs < 6000, `the next show began ${pauseMs.toFixed(0)} ms after the end`);
    assert.equal(next.seed, SEED);
    const second = (await shows(page))[1];
    assertPicturesMatch(second, reference, 'the next show');
    await page.keyboard.press('KeyN');
    await waitForExit(page, 30000, 1);
    assert.equal(await page.$eval('#loop', (e) => e.checked), false, 'an early end switches the loop off');

    figures.push(`whole show: click to exit ${((end.exitAt - end.clickAt) / 1000).toFixed(3)} s ` +
      `(capture: ${(reference.exitMs / 1000).toFixed(3)} s); ${show.numbers.length} pictures, ${m.exact} as captured, ` +
      `${m.near} within 3 numbers, ${skipped} boundaries skipped`);
    figures.push(`sink running at the click: first picture ${(end.firstPictureAt - end.clickAt).toFixed(0)} ms after it, ` +
      `anchored by ${end.anchor}; the sound heard against the pictures shown (sink's monitor): ${start.line}, ${later.line}; ` +
      `the page's own figure at the end ${end.avOffsetLastMs.toFixed(1)} ms, at most ${end.avOffsetMaxMs.toFixed(1)} ms`);
}));

test('firefox with the sink idle at the click: the sound on the pictures; a key ends the show through its closing effect', { timeout: 240000 }, () => inFirefox('sink idle', { running: false }, async (browser, pulse) => {
    const { page, errors } = await openPage(browser, `?seed=${SEED}`);
    const stopRecording = pulse.record();
    await new Promise((r) => setTimeout(r, 1500));
    await page.mouse.click(400, 250);
    if (!(await soundStarted(page))) return NO_OUTPUT;
    await waitForPicture(page, Math.ceil(12 * PICTURES_PER_SECOND));
    await page.keyboard.press('KeyK');
    await waitForExit(page, 30000);
    const recording = await stopRecording();
    const [show] = await shows(page);
    const s = await stats(page);
    assert.deepEqual(errors, []);
    assert.equal(show.exit, 0);
    assert.deepEqual(show.lines, [SOUND_LINE, CLOSING_LINE]);
    const keyed = await capture({ seed: SEED, keyAt: s.keyPicture, wav: true });
    try {
      assertPicturesMatch(show, keyed, 'show ended by a key');
      assert.equal(show.numbers[show.numbers.length - 1], keyed.hashes.length, 'it ended through the closing effect');
      const offsets = measureOffsets(recording, show, keyed.sound(), [2, 6, 10], 'idle sink');
      figures.push(`sink idle at the click: first picture ${(s.firstPictureAt - s.clickAt).toFixed(0)} ms after it, ` +
        `anchored by ${s.anchor}; the sound heard against the pictures shown: ${offsets.line}`);
      assertWithinLimit(offsets, 'sink idle at the click');
    } finally {
      keyed.remove();
    }
}));
