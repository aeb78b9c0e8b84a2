// The page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core. Every picture the page presents is checked against the
// capture tool's picture of the same number for the same seed; the sound,
// the keys, the hidden tab and the way the show ends are checked through the
// page's hooks. Run by ./web.sh test (after the page and the native build).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { gzipSync } from 'node:zlib';
import { readFileSync } from 'node:fs';
import path from 'node:path';

import {
  PICTURES_PER_SECOND, assertPicturesMatch, capture, cpuBetween, creditLines, decodeKept, differingPixels, launchBrowser,
  pageDir, pageRecorder, removeScratchScreens, runNative, screenshotPath, servePage, sharpScalingFault, SOUND_RATE, startPulse,
  startXvfb, treeCpu, waitForExit, waitInPage,
} from './support.mjs';

const SEED = 4242;
const PAGE_FILES = ['index.html', 'vorka.js', 'vorka.wasm', 'vorka-audio.js', 'poster.png', 'icon.png'];
const CLOSING_LINE = 'VORKA, a 64 kB intro by DEMO TEAM, released 2026';
const PICTURE_MS = 1000 / PICTURES_PER_SECOND;
const figures = [];

// Where the scenes lie, in pictures (from their starting times in seconds).
const SCENES = [
  ['opening', 0, 19.8], ['palette morph', 19.8, 24.3], ['star field', 24.3, 42.8],
  ['big letters', 42.8, 48.3], ['curtain', 48.3, 62.5], ['globe', 62.5, 70.7],
  ['sine dots', 70.7, 92.1], ['ring of eggs', 92.1, 99.2], ['end scroller', 99.2, 116.4],
].map(([name, from, to]) => ({ name, first: Math.ceil(from * PICTURES_PER_SECOND) + 1, last: Math.floor(to * PICTURES_PER_SECOND) }));

// Four pictures inside each scene, compared pixel for pixel.
const KEPT = SCENES.flatMap((s) => [1, 3, 5, 7].map((k) => Math.round(s.first + (s.last - s.first) * k / 8)));

let origin;
let server;
let reference;  // the whole show, seed SEED, with sound

before(async () => {
  ({ server, origin } = await servePage());
  reference = await capture({ seed: SEED });
});

after(() => {
  server.close();
  reference?.remove();
  removeScratchScreens();
  if (figures.length > 0) console.log(`\nfigures:\n${figures.map((f) => `  ${f}`).join('\n')}`);
});

async function openPage(browser, { query = `?seed=${SEED}`, keep = [], keepLast = false, before: setUp } = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (setUp) await page.evaluateOnNewDocument(setUp);
  await page.evaluateOnNewDocument(pageRecorder, keep, keepLast);
  await page.goto(`${origin}/index.html${query}`);
  await waitInPage(page, () => typeof vorkaStats === 'function' && typeof Module !== 'undefined' && Module.calledRun, 20000);
  // A 640x480 picture, the native window's size in the figures.
  const panel = await page.$eval('#panel', (e) => Math.ceil(e.getBoundingClientRect().height));
  await page.setViewport({ width: 640, height: 480 + panel });
  await waitInPage(page, () => document.getElementById('screen').width === 640, 5000);
  return { page, errors };
}

// The show's state as the page records it.
const shows = (page) => page.evaluate(() => window.__vorka.shows);
const stats = (page) => page.evaluate(() => vorkaStats());

async function startByClick(page) {
  await page.mouse.click(400, 250);
  await waitInPage(page, () => window.__vorka.shows[window.__vorka.shows.length - 1].numbers.length > 0, 5000);
}

async function waitForPicture(page, n) {
  await waitInPage(page, (m) => {
    const s = window.__vorka.shows[window.__vorka.shows.length - 1];
    return s.numbers.length > 0 && s.numbers[s.numbers.length - 1] >= m;
  }, 60000, n);
}

test('whole show: every picture as captured, sound without a gap, ends with the closing line on time', { timeout: 240000 }, async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page, errors } = await openPage(browser, { keep: KEPT });
    await waitInPage(page, () => vorkaStats().audio.ready, 10000);
    const initial = await stats(page);
    assert.equal(initial.audio.kind, 'worklet');
    assert.equal(initial.audio.state, 'suspended', 'only the click may start the sound');
    assert.equal(await page.$eval('#card', (e) => !e.hidden && e.textContent.includes('click, tap or press a key to start')), true);

    await startByClick(page);
    const states = new Set();
    for (;;) {
      const s = await stats(page);
      states.add(s.audio.state);
      if (s.exitCode !== null) break;
      await new Promise((r) => setTimeout(r, 2000));
    }
    const [show] = await shows(page);
    const end = await stats(page);
    assert.deepEqual(errors, []);

    // The end: exit code 0 and the two console lines, on time.
    assert.equal(show.exit, 0);
    assert.deepEqual(show.lines, ['Sound card detected successfully.', CLOSING_LINE]);
    // The end card: the credits as the end scroller prints them, and "play again".
    assert.equal(await page.$eval('#end', (e) => !e.hidden), true, 'the end card is shown');
    assert.deepEqual((await page.$eval('#credits', (e) => e.textContent)).split('\n'), creditLines());
    assert.equal(await page.$eval('#again', (e) => e.checkVisibility()), true, '"play again" is shown');
    const wallMs = end.exitAt - end.clickAt;
    assert.ok(Math.abs(wallMs - reference.exitMs) <= 0.005 * reference.exitMs,
      `click to exit took ${wallMs.toFixed(0)} ms, the show ${reference.exitMs.toFixed(0)} ms`);

    // The pictures: all of them, by number.
    const m = assertPicturesMatch(show, reference, 'whole show');
    const total = reference.hashes.length;
    assert.equal(show.numbers[show.numbers.length - 1], total, 'the last picture has the capture\'s last number');
    const skipped = total - show.numbers.length;
    assert.ok(skipped <= 0.01 * total, `${skipped} of ${total} boundaries skipped`);
    assert.equal(skipped, end.skipped);
    assert.ok(show.numbers.every((n, i) => i === 0 || n > show.numbers[i - 1]), 'numbers only grow');

    // At least 30 pictures over every scene, pixel for pixel.
    const compared = Object.keys(show.kept).map(Number);
    assert.ok(compared.length >= 30, `${compared.length} pictures kept`);
    for (const scene of SCENES) {
      assert.ok(compared.filter((n) => n >= scene.first && n <= scene.last).length >= 2, `pictures of the ${scene.name}`);
    }
    for (const n of compared) {
      assert.equal(differingPixels(decodeKept(show.kept[n]), reference.picture(n)), 0, `picture ${n}: differing pixels`);
    }

    // The sound: the context ran, played the music and never ran dry; the
    // show's clock stayed on the sound's.
    assert.deepEqual([...states], ['running']);
    const stream = end.audio.stream;
    assert.ok(stream.nonSilent > 0.9 * (reference.exitMs - 1500) / 1000 * 44100, `${stream.nonSilent} frames of sound`);
    assert.equal(stream.underruns, 0, `${stream.underrunFrames} frames missing`);
    assert.equal(end.soundSkippedMs, 0, 'music left out');
    assert.equal(end.anchor, 'audio');
    assert.equal(end.sound, 'running');
    // Anchored on the output's first, unsettled timestamps, the pictures ran
    // a buffer or two ahead of the sound for the show's first seconds.
    assert.ok(end.avOffsetMaxMs < PICTURE_MS / 2, `the sound drifted ${end.avOffsetMaxMs.toFixed(1)} ms from the pictures`);

    figures.push(`whole show: click to exit ${(wallMs / 1000).toFixed(3)} s (capture: ${(reference.exitMs / 1000).toFixed(3)} s); ` +
      `${show.numbers.length} pictures, ${m.exact} as captured, ${m.near} within 3 numbers, ${skipped} boundaries skipped, ` +
      `${end.superseded} replaced by the next within a display frame`);
    figures.push(`the page's own work: ${(end.busyMs / total).toFixed(3)} ms per refresh in ${end.frames} display frames ` +
      `(${end.draws} draws), ${end.missedFrames} display frames missed`);
    figures.push(`first picture ${(end.firstPictureAt - end.clickAt).toFixed(0)} ms after the click, on the canvas after ` +
      `${(end.firstDrawAt - end.clickAt).toFixed(0)} ms; the sound output ran ${end.outputStartMs.toFixed(0)} ms after the click; ` +
      `sound anchored by ${end.anchor}, largest drift from the pictures ` +
      `${end.avOffsetMaxMs.toFixed(2)} ms; output latency reported ${(end.audio.baseLatency * 1000).toFixed(0)} + ` +
      `${(end.audio.outputLatency * 1000).toFixed(0)} ms`);
  } finally {
    await close();
  }
});

test('keys: the starting key, modifiers and F11 do not count; a key in the opening ends through the closing effect; play again', { timeout: 120000 }, async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page, errors } = await openPage(browser);
    await waitInPage(page, () => vorkaStats().audio.ready, 10000);
    // Start with a key held down long enough to repeat.
    await page.keyboard.down('KeyA');
    await waitInPage(page, () => window.__vorka.shows[0].numbers.length > 0, 5000);
    for (let i = 0; i < 5; ++i) await page.keyboard.down('KeyA');
    await page.keyboard.up('KeyA');
    for (const key of ['Shift', 'Control', 'Alt', 'CapsLock', 'F11', 'F11']) await page.keyboard.press(key);
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await waitForPicture(page, 300);
    assert.equal((await stats(page)).keyPicture, null, 'no key counted yet');

    await page.keyboard.press('KeyX');
    await waitForExit(page, 30000);
    const first = (await shows(page))[0];
    const s = await stats(page);
    assert.deepEqual(errors, []);
    assert.equal(first.exit, 0);
    assert.deepEqual(first.lines, ['Sound card detected successfully.', CLOSING_LINE]);
    assert.ok(s.keyPicture > 300 && s.keyPicture < 1387, `key seen at picture ${s.keyPicture}, in the opening`);
    // The same show as the capture tool's with the key after that picture:
    // the closing effect and the shutdown, picture for picture.
    const keyed = await capture({ seed: SEED, keyAt: s.keyPicture });
    try {
      assertPicturesMatch(first, keyed, 'show ended by a key');
      assert.equal(first.numbers[first.numbers.length - 1], keyed.hashes.length);
      assert.ok(keyed.hashes.length - s.keyPicture >= 259, 'the closing effect ran');
    } finally {
      keyed.remove();
    }

    // On the end card Tab reaches the loop switch and Space turns it, without starting a show.
    for (let i = 0; i < 6 && await page.evaluate(() => document.activeElement.id) !== 'loop'; ++i) {
      await page.keyboard.press('Tab');
    }
    assert.equal(await page.evaluate(() => document.activeElement.id), 'loop', 'Tab reaches the loop switch');
    await page.keyboard.press('Space');
    assert.equal(await page.$eval('#loop', (e) => e.checked), true, 'Space turns the focused switch on');
    await page.keyboard.press('Space');
    assert.equal(await page.$eval('#loop', (e) => e.checked), false, 'and off');
    assert.equal((await stats(page)).state, 'ended', 'no show started');

    // Play again: the same seed from the query, the same show from its start.
    await page.click('#again');
    await waitForPicture(page, 100);
    await page.keyboard.press('Space');
    await waitForExit(page, 30000, 1);
    const second = (await shows(page))[1];
    assert.equal(second.exit, 0);
    assert.deepEqual(second.lines, ['Sound card detected successfully.', CLOSING_LINE]);
    assert.equal(second.numbers[0] <= 2, true, 'numbered afresh');
    assertPicturesMatch({ numbers: second.numbers.slice(0, 90), hashes: second.hashes.slice(0, 90) }, reference, 'second show');
  } finally {
    await close();
  }
});

// The box a selector's element takes on the page, in CSS pixels.
const box = (page, selector) => page.$eval(selector, (e) => {
  const r = e.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
});

test('around the show: the poster and the card, mute, a click is no key and a tap is one, the end card; phone layouts', { timeout: 120000 }, async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page, errors } = await openPage(browser, { query: `?seed=${SEED}&loop=1` });
    await waitInPage(page, () => vorkaStats().audio.ready && document.getElementById('poster').dataset.drawn === '1', 10000);

    // The card over the poster, which lies on the picture's own 4:3 box and
    // shows the capture tool's picture there.
    const card = await page.$eval('#card', (e) => e.innerText.replace(/\s+/g, ' ').trim());
    assert.equal(card, 'VORKA by DEMO TEAM click, tap or press a key to start any key ends the show · F11 or the button: fullscreen');
    assert.deepEqual(await box(page, '#poster'), await box(page, '#screen'));
    const posterLit = await page.$eval('#poster', (c) => {
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let lit = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) ++lit;
      return lit / (d.length / 4);
    });
    assert.ok(posterLit > 0.1, `${(100 * posterLit).toFixed(1)} % of the poster lit`);
    // What a shared link and the tab show: relative paths to files the page has.
    const head = await page.evaluate(() => ({
      image: document.querySelector('meta[property="og:image"]').getAttribute('content'),
      title: document.querySelector('meta[property="og:title"]').getAttribute('content'),
      description: document.querySelector('meta[name="description"]').getAttribute('content'),
      icon: document.querySelector('link[rel="icon"]').getAttribute('href'),
    }));
    assert.equal(head.image, 'poster.png');
    assert.equal(head.title, 'VORKA by DEMO TEAM');
    assert.ok(head.description.length > 20);
    for (const file of [head.image, head.icon]) {
      const response = await fetch(`${origin}/${file}`);
      assert.equal(response.status, 200, file);
      assert.equal(Buffer.from(await response.arrayBuffer()).subarray(1, 4).toString(), 'PNG', file);
    }
    await page.screenshot({ path: screenshotPath('page-card.png') });

    await startByClick(page);
    await waitForPicture(page, 200);
    // Mute: the speakers get nothing they can play (a long mute, below),
    // the module plays on.
    await page.click('#mute');
    const muted = await page.evaluate(() => ({ s: vorkaStats(), label: document.getElementById('mute').textContent,
      pressed: document.getElementById('mute').getAttribute('aria-pressed') }));
    assert.deepEqual([muted.label, muted.pressed], ['sound off', 'true']);
    assert.ok(muted.s.outputGain < 2 ** -24, `muted, the output's gain is ${muted.s.outputGain}`);
    await waitForPicture(page, 1100);
    const stillPlaying = await stats(page);
    assert.ok(stillPlaying.audio.stream.nonSilent > muted.s.audio.stream.nonSilent + 44100, 'the module plays on while muted');
    await page.screenshot({ path: screenshotPath('page-show.png') });
    await page.click('#mute');
    assert.equal((await stats(page)).outputGain, 1);
    assert.equal(await page.$eval('#mute', (e) => e.textContent), 'sound on');

    // A mouse click on the picture is no key; a tap is.
    await page.mouse.click(320, 240);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal((await stats(page)).keyPicture, null, 'a click is no key');
    await page.touchscreen.tap(320, 240);
    await waitForExit(page, 30000);
    const [show] = await shows(page);
    const s = await stats(page);
    assert.deepEqual(errors, []);
    assert.equal(show.exit, 0);
    assert.ok(s.keyPicture !== null, 'the tap counted as a key');
    const keyed = await capture({ seed: SEED, keyAt: s.keyPicture });
    try {
      assertPicturesMatch(show, keyed, 'show ended by a tap');
      assert.equal(show.numbers[show.numbers.length - 1], keyed.hashes.length, 'it ended through the closing effect');
    } finally {
      keyed.remove();
    }
    // The tap ended the show early, so it also ended the loop.
    const end = await page.evaluate(() => ({ card: !document.getElementById('end').hidden,
      loop: document.getElementById('loop').checked, waiting: !document.getElementById('loop-line').hidden }));
    assert.deepEqual(end, { card: true, loop: false, waiting: false });
    await page.screenshot({ path: screenshotPath('page-end.png') });
  } finally {
    await close();
  }

  // A phone, upright and on its side: the picture fills the width, then the
  // height; the card says "tap"; every control takes at least 44 px.
  for (const { name, width, height, fills } of [
    { name: 'page-phone-portrait.png', width: 390, height: 844, fills: 'width' },
    { name: 'page-phone-landscape.png', width: 844, height: 390, fills: 'height' },
  ]) {
    const phone = await launchBrowser();
    try {
      const page = await phone.browser.newPage();
      await page.setViewport({ width, height, isMobile: true, hasTouch: true });
      await page.goto(`${origin}/index.html?seed=${SEED}`);
      await waitInPage(page, () => document.getElementById('poster').dataset.drawn === '1', 20000);
      // The emulated phone's size may reach the page after its first layout;
      // the page lays out again at the next display frame.
      const expected = fills === 'width' ? width : height;
      await waitInPage(page, (f, e) => Math.round(document.getElementById('screen').getBoundingClientRect()[f]) === e,
        5000, fills, expected).catch(() => {});
      const picture = await box(page, '#screen');
      assert.equal(Math.round(picture[fills]), expected, `${name}: the picture's ${fills}`);
      assert.ok(picture.x >= 0 && picture.y >= 0 && picture.x + picture.width <= width && picture.y + picture.height <= height,
        `${name}: the picture is on the screen`);
      assert.equal(await page.$eval('#start-line', (e) => e.textContent), 'tap to start');
      for (const control of ['#mute', '#fullscreen']) {
        const b = await box(page, control);
        assert.ok(b.width >= 44 && b.height >= 44 && b.y + b.height <= height, `${name}: ${control} is ${b.width}x${b.height} at ${b.y}`);
      }
      await page.screenshot({ path: screenshotPath(name) });
    } finally {
      await phone.close();
    }
  }
});

test('hidden tab: pictures and music pause, then resume in sync; the canvas shows the picture sharply at 4:3', { timeout: 120000 }, async () => {
  const { browser, close } = await launchBrowser();
  try {
    const { page, errors } = await openPage(browser, { keepLast: true });
    await waitInPage(page, () => vorkaStats().audio.ready, 10000);
    await startByClick(page);
    await waitForPicture(page, 250);
    const setHidden = (hidden) => page.evaluate((h) => {
      if (h) {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      } else {
        delete document.visibilityState;
        delete document.hidden;
      }
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);

    await setHidden(true);
    await new Promise((r) => setTimeout(r, 300));
    const paused = await page.evaluate(() => ({ shown: window.__vorka.shows[0].numbers.length, stats: vorkaStats() }));
    await new Promise((r) => setTimeout(r, 2000));
    const stillPaused = await page.evaluate(() => ({ shown: window.__vorka.shows[0].numbers.length, stats: vorkaStats() }));
    assert.equal(stillPaused.shown, paused.shown, 'no picture while hidden');
    assert.equal(stillPaused.stats.audio.state, 'suspended');
    assert.equal(stillPaused.stats.audio.stream.position, paused.stats.audio.stream.position, 'no sound while hidden');

    // The canvas holds still meanwhile: it shows the last picture, scaled as the window scales it.
    const shown = await page.evaluate(() => {
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let text = '';
      for (let i = 0; i < d.length; i += 0x8000) text += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
      const last = window.__vorka.shows[0].last;
      let lastText = '';
      for (let i = 0; i < last.length; i += 0x8000) lastText += String.fromCharCode.apply(null, last.subarray(i, i + 0x8000));
      return { width: c.width, height: c.height, rgba: btoa(text), last: btoa(lastText) };
    });
    const fault = sharpScalingFault({ width: shown.width, height: shown.height, rgba: Buffer.from(shown.rgba, 'base64') },
      decodeKept(shown.last));
    assert.equal(fault, '', 'the canvas picture');

    await setHidden(false);
    await new Promise((r) => setTimeout(r, 2500));
    const resumed = await page.evaluate(() => ({ show: window.__vorka.shows[0], stats: vorkaStats() }));
    const numbers = resumed.show.numbers;
    // They go on where the sound goes on: the sound already on its way to
    // the speaker when the context was suspended is not heard, so the
    // pictures may skip that latency, nothing more.
    const gap = numbers[paused.shown] - numbers[paused.shown - 1];
    const latencyMs = 1000 * (paused.stats.audio.baseLatency + paused.stats.audio.outputLatency);
    assert.ok(gap <= 2 + Math.ceil(latencyMs / PICTURE_MS), `the pictures go on where they stopped (next number +${gap})`);
    assert.ok(numbers.length - paused.shown > 140, 'pictures again after the tab is shown');
    assert.equal(resumed.stats.audio.state, 'running');
    assert.equal(resumed.stats.audio.stream.underruns, 0);
    assert.equal(resumed.stats.soundSkippedMs, 0, 'music left out on resuming: the pictures wait for it');
    assert.ok(Math.abs(resumed.stats.avOffsetLastMs) < 2 * PICTURE_MS,
      `after the pause the sound is ${resumed.stats.avOffsetLastMs.toFixed(1)} ms off the pictures`);
    assertPicturesMatch(resumed.show, reference, 'paused show');

    await page.keyboard.press('KeyQ');
    await waitForExit(page, 30000);
    const s = await stats(page);
    assert.equal((await shows(page))[0].exit, 0);
    assert.deepEqual(errors, []);
    figures.push(`hidden tab: ${(stillPaused.stats.audio.contextTime - paused.stats.audio.contextTime).toFixed(3)} s of ` +
      `context time during 2 s hidden; ${gap - 1} boundaries skipped on resuming, drift after it ` +
      `${resumed.stats.avOffsetLastMs.toFixed(2)} ms; ${s.pauses} pause`);
  } finally {
    await close();
  }
});

test('sound fallbacks: ScriptProcessorNode without AudioWorklet; a context whose state comes after its output is a card; no Web Audio, or an output that never starts, is a silent show without a card', { timeout: 150000 }, async () => {
  const cases = [
    {
      name: 'ScriptProcessorNode', kind: 'script', line: 'Sound card detected successfully.', noSound: false,
      setUp: () => {
        delete window.AudioWorkletNode;
        Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });
      },
    },
    {
      name: 'no Web Audio', kind: null, line: 'No sound card detected.', noSound: true,
      setUp: () => {
        delete window.AudioContext;
        delete window.webkitAudioContext;
      },
    },
    {
      // As Firefox does in about one start in four: the output's first block
      // reaches the page before the context's state says it runs (here
      // 300 ms later). That is a card, not a silent show.
      name: 'state behind the output', kind: 'worklet', line: 'Sound card detected successfully.', noSound: false,
      setUp: () => {
        const state = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'state').get;
        const resume = AudioContext.prototype.resume;
        const behind = new WeakSet();
        Object.defineProperty(BaseAudioContext.prototype, 'state', {
          configurable: true, get() { return behind.has(this) ? 'suspended' : state.call(this); },
        });
        AudioContext.prototype.resume = function () {
          if (state.call(this) !== 'running' && !behind.has(this)) {
            behind.add(this);
            setTimeout(() => {
              behind.delete(this);
              this.dispatchEvent(new Event('statechange'));
            }, 300);
          }
          return resume.call(this);
        };
      },
    },
    {
      // As in a browser without a sound server: the context never runs.
      name: 'context stays suspended', kind: 'worklet', line: 'No sound card detected.', noSound: true,
      setUp: () => {
        AudioContext.prototype.resume = () => Promise.resolve();
      },
    },
  ];
  for (const c of cases) {
    const { browser, close } = await launchBrowser();
    try {
      const { page, errors } = await openPage(browser, { before: c.setUp });
      await startByClick(page);
      await waitForPicture(page, 280);
      await page.keyboard.press('Enter');
      await waitForExit(page, 30000);
      const [show] = await shows(page);
      const s = await stats(page);
      assert.deepEqual(errors, [], c.name);
      assert.equal(show.exit, 0, c.name);
      assert.deepEqual(show.lines, [c.line, CLOSING_LINE], c.name);
      assert.equal(s.audio.kind, c.kind, c.name);
      if (!c.noSound) {
        assert.ok(s.audio.stream.nonSilent > 44100, `${c.name}: sound played`);
        assert.equal(s.audio.stream.underruns, 0, `${c.name}: no gap`);
        assert.equal(typeof s.avOffsetLastMs, 'number', `${c.name}: the offset of the sound from the pictures`);
      } else {
        assert.equal(s.anchor, 'silent', c.name);
        assert.ok(s.firstPictureAt - s.clickAt <= 2500, `${c.name}: the first picture came ${s.firstPictureAt - s.clickAt} ms after the click`);
      }
      const keyed = await capture({ seed: SEED, keyAt: s.keyPicture, noSound: c.noSound });
      try {
        assertPicturesMatch(show, keyed, c.name);
      } finally {
        keyed.remove();
      }
    } finally {
      await close();
    }
  }
});

test('late sound: into a PulseAudio server, whose first stream stalls, from an output that stalls 3 s, and from one that stands still in the show, the music is heard with the pictures', { timeout: 90000 }, async () => {
  // An output that has run a block and then stalls: everything the page
  // sends the output from the music's start on arrives 3 s late.
  const stall = () => {
    const post = MessagePort.prototype.postMessage;
    let held = null;
    MessagePort.prototype.postMessage = function (message, transfer) {
      if (held === null && message && message.type === 'begin') {
        held = [];
        setTimeout(() => {
          const queued = held;
          held = undefined;
          for (const [port, m, t] of queued) post.call(port, m, t);
        }, 3000);
      }
      if (Array.isArray(held)) {
        held.push([this, message, transfer]);
        return undefined;
      }
      return post.call(this, message, transfer);
    };
  };
  // The page's own context, for the test to stop its output in the show
  // behind the page's back, as a sound server or a device can.
  const keepContext = () => {
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
      constructor(...args) {
        super(...args);
        window.__testContext = this;
      }
    };
  };
  const standStill = async (page) => {
    await waitForPicture(page, 2 * PICTURES_PER_SECOND);
    await page.evaluate(async () => {
      await window.__testContext.suspend();
      await new Promise((r) => setTimeout(r, 1000));
      await window.__testContext.resume();
    });
  };
  const pulse = await startPulse();
  try {
    const cases = [
      // chromium's first stream into a PulseAudio server ran a block, then
      // stood still for 0.5 to 1.6 s: the clock waits for it.
      { name: 'PulseAudio', env: pulse.env, setUp: undefined, anchored: 'audio', skippedMs: [0, 0] },
      // The pictures start 2 s after the music's start, without it; the
      // music, 3 s after it, leaves out what they passed.
      { name: 'a 3 s stall', env: {}, setUp: stall, anchored: 'timeout', skippedMs: [700, 1300] },
      // The output stands still for 1 s two seconds into the show while the
      // pictures go on: the music leaves out that second once it plays on.
      { name: 'an output that stands still 1 s', env: {}, setUp: keepContext, during: standStill, anchored: 'audio', skippedMs: [900, 1200] },
    ];
    for (const c of cases) {
      const { browser, close } = await launchBrowser(c.env);
      try {
        const { page, errors } = await openPage(browser, { before: c.setUp });
        await startByClick(page);
        const early = await stats(page);
        if (c.during) await c.during(page);
        await waitForPicture(page, 6 * PICTURES_PER_SECOND);
        const s = await stats(page);
        assert.deepEqual(errors, [], c.name);
        assert.equal(early.anchor, c.anchored, `${c.name}: what the clock started on`);
        assert.equal(s.anchor, 'audio', `${c.name}: the clock follows the music once it plays`);
        assert.ok(s.soundSkippedMs >= c.skippedMs[0] && s.soundSkippedMs <= c.skippedMs[1], `${c.name}: ${s.soundSkippedMs} ms of music left out`);
        assert.ok(Math.abs(s.avOffsetLastMs) < PICTURE_MS / 2, `${c.name}: the sound ${s.avOffsetLastMs} ms from the pictures`);
        assert.equal(s.audio.stream.underruns, 0, `${c.name}: ${s.audio.stream.underrunFrames} frames missing`);
        figures.push(`late sound, ${c.name}: the first picture ${(s.firstPictureAt - s.clickAt).toFixed(0)} ms after the click; ` +
          `${s.soundSkippedMs.toFixed(1)} ms of music left out; the sound ${s.avOffsetLastMs.toFixed(2)} ms from the pictures at 6 s`);
      } finally {
        await close();
      }
    }
  } finally {
    pulse.stop();
  }
});

test('a long mute: into a PulseAudio server, the sink hears nothing, and the music comes back with the pictures', { timeout: 120000 }, async () => {
  // Chromium stops an output that renders only zeros for half a minute;
  // into PulseAudio it then took 1.9 s to play again, and the music came
  // back that far behind the pictures.
  const MUTE_MS = 40000;
  const pulse = await startPulse();
  const { browser, close } = await launchBrowser(pulse.env);
  try {
    const { page, errors } = await openPage(browser);
    await startByClick(page);
    await waitForPicture(page, 3 * PICTURES_PER_SECOND);
    await page.click('#mute');
    await new Promise((r) => setTimeout(r, 1000));  // what was on its way when muted
    const stopRecording = pulse.record();
    await new Promise((r) => setTimeout(r, MUTE_MS));
    const { samples } = await stopRecording();
    await page.click('#mute');
    const unmutedAt = (await shows(page)).at(-1).numbers.at(-1);
    await waitForPicture(page, unmutedAt + 3 * PICTURES_PER_SECOND);
    const s = await stats(page);
    assert.deepEqual(errors, []);
    assert.ok(samples.length >= 2 * SOUND_RATE * (MUTE_MS / 1000 - 1), `${samples.length / 2} frames recorded while muted`);
    assert.equal(samples.findIndex((v) => v !== 0), -1, 'the sink heard the music while muted');
    assert.equal(s.anchor, 'audio');
    assert.ok(Math.abs(s.avOffsetLastMs) < PICTURE_MS / 2, `3 s after the mute ended: the sound ${s.avOffsetLastMs} ms from the pictures`);
    assert.equal(s.audio.stream.underruns, 0, `${s.audio.stream.underrunFrames} frames missing`);
    figures.push(`a long mute: ${samples.length / 2} frames of the sink's monitor muted, none heard; ` +
      `the sound ${s.avOffsetLastMs.toFixed(2)} ms from the pictures 3 s after it, the largest drift ${s.avOffsetMaxMs.toFixed(2)} ms`);
  } finally {
    await close();
    pulse.stop();
  }
});

test('a page that cannot start says why in one sentence on the card, and nothing in the console box', { timeout: 60000 }, async () => {
  const cases = [
    {
      name: 'opened as a file', url: () => `file://${pageDir}/index.html`,
      line: 'This page cannot start from a file: serve the folder (./web.sh serve, or python3 -m http.server ' +
        'in the folder) and open it from there.',
    },
    {
      // As a browser without WebAssembly SIMD fails: the module does not compile.
      name: 'no WebAssembly SIMD', url: () => `${origin}/index.html`,
      line: 'This browser cannot play the show: it needs WebAssembly with SIMD.',
      setUp: () => {
        const refuse = () => Promise.reject(new WebAssembly.CompileError('WebAssembly.instantiate(): invalid simd opcode'));
        WebAssembly.instantiateStreaming = refuse;
        WebAssembly.instantiate = refuse;
        WebAssembly.compile = refuse;
      },
    },
  ];
  for (const c of cases) {
    const { browser, close } = await launchBrowser();
    try {
      const page = await browser.newPage();
      if (c.setUp) await page.evaluateOnNewDocument(c.setUp);
      await page.goto(c.url());
      await waitInPage(page, () => document.getElementById('how-line').hidden, 20000);
      await new Promise((r) => setTimeout(r, 300));
      const shown = await page.evaluate(() => ({ line: document.getElementById('start-line').textContent,
        console: document.getElementById('console').value }));
      assert.deepEqual(shown, { line: c.line, console: '' }, c.name);
    } finally {
      await close();
    }
  }
});

test('figures: page size, and CPU of the browser beside the native program in the same run; the loop goes on with a new seed', { timeout: 240000 }, async () => {
  let gzipped = 0;
  for (const f of PAGE_FILES) gzipped += gzipSync(readFileSync(path.join(pageDir, f)), { level: 9 }).length;
  assert.ok(gzipped <= 350 * 1024, `${gzipped} bytes gzipped`);
  figures.push(`page transfer: ${(gzipped / 1024).toFixed(0)} KB gzipped (${PAGE_FILES.join(', ')})`);

  const xvfb = await startXvfb();
  const { browser, close } = await launchBrowser();
  try {
    const { page } = await openPage(browser, { query: '?loop=1' });
    await waitInPage(page, () => vorkaStats().audio.ready, 10000);
    const pid = browser.process().pid;
    const native = runNative(xvfb.display);
    const cpuBefore = treeCpu(pid);
    await startByClick(page);
    await waitForExit(page, 150000);
    const cpuAfter = treeCpu(pid);
    const s = await stats(page);
    const nativeCpu = await native;
    const wall = (s.exitAt - s.clickAt) / 1000;
    const browserCpu = cpuBetween(cpuBefore, cpuAfter);
    assert.equal(s.exitCode, 0);
    figures.push(`CPU while playing the whole show: headless chromium ${browserCpu.toFixed(1)} s in ${wall.toFixed(1)} s ` +
      `(${(100 * browserCpu / wall).toFixed(1)} % of one core, all its processes); native vorka beside it ` +
      `${(nativeCpu.user + nativeCpu.system).toFixed(1)} s in ${nativeCpu.wall.toFixed(1)} s ` +
      `(${(100 * (nativeCpu.user + nativeCpu.system) / nativeCpu.wall).toFixed(1)} %), window 640x480 in Xvfb`);

    // The show ended by itself: with the loop on, the next one comes 5 s
    // later with a new seed; a key ends it early, and that ends the loop.
    assert.equal(await page.$eval('#loop-line', (e) => !e.hidden && e.textContent.startsWith('the next show starts in')), true);
    await waitInPage(page, () => vorkaStats().shows === 2 && vorkaStats().firstPictureAt !== null, 10000);
    const next = await stats(page);
    const pauseMs = next.clickAt - s.exitAt;
    assert.ok(pauseMs >= 4990 && pauseMs < 6000, `the next show began ${pauseMs.toFixed(0)} ms after the end`);
    assert.notEqual(next.seed, s.seed, 'a new seed');
    await page.keyboard.press('KeyL');
    await waitForExit(page, 30000, 1);
    assert.equal(await page.$eval('#loop', (e) => e.checked), false, 'an early end switches the loop off');
    await new Promise((r) => setTimeout(r, 6000));
    assert.equal((await stats(page)).shows, 2, 'no show after an early end');
  } finally {
    await close();
    xvfb.stop();
  }
});
