// Two builds of the page side by side: for each, in turn and for as many
// rounds as asked, headless chromium (software canvas, 640x480) plays the
// show from its click, and all of chromium's processes are measured over
// SECONDS from SKIP seconds in, with the page's own figures beside them
// (its work per refresh, the largest drift of the sound from the pictures,
// the first picture after the click, underruns). For a change to the page
// measured against the build before it, in the same run. Not part of CI.
//
//   node bench/page_ab.mjs DIR_A DIR_B [SECONDS] [ROUNDS] [SKIP]
//     (defaults: 30, 2, 3; DIR_A and DIR_B are page folders as ./web.sh writes build-web/)
import path from 'node:path';

import { cpuBetween, launchChromiumSized, openPageSized, servePage, treeCpu } from '../tests/web/support.mjs';

const dirs = process.argv.slice(2, 4).map((d) => path.resolve(d));
if (dirs.length !== 2) {
  console.error('usage: node bench/page_ab.mjs DIR_A DIR_B [SECONDS] [ROUNDS] [SKIP]');
  process.exit(2);
}
const seconds = Number(process.argv[4] || 30);
const rounds = Number(process.argv[5] || 2);
const skip = Number(process.argv[6] ?? 3);

async function measure(dir) {
  const { server, origin } = await servePage(dir);
  const { browser, close } = await launchChromiumSized(640, 480);
  try {
    const page = await openPageSized(browser, origin, 640, 480);
    await page.mouse.click(320, 240);
    await new Promise((r) => setTimeout(r, skip * 1000));
    const pid = browser.process().pid;
    const before = { cpu: treeCpu(pid), at: performance.now(), stats: await page.evaluate(() => vorkaStats()) };
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const after = { cpu: treeCpu(pid), at: performance.now(), stats: await page.evaluate(() => vorkaStats()) };
    const s = after.stats;
    const refreshes = (s.pictures + s.skipped) - (before.stats.pictures + before.stats.skipped);
    return `chromium ${(100 * cpuBetween(before.cpu, after.cpu) / ((after.at - before.at) / 1000)).toFixed(2)} % of a core; ` +
      `own work ${((s.busyMs - before.stats.busyMs) / refreshes).toFixed(3)} ms per refresh; ` +
      `largest drift ${s.avOffsetMaxMs.toFixed(2)} ms; first picture ${(s.firstPictureAt - s.clickAt).toFixed(0)} ms after the click; ` +
      `output latency ${(1000 * s.audio.baseLatency).toFixed(0)} + ${(1000 * s.audio.outputLatency).toFixed(0)} ms; ` +
      `${s.audio.stream ? s.audio.stream.underruns : '?'} underruns`;
  } finally {
    await close();
    server.close();
  }
}

for (let round = 1; round <= rounds; ++round) {
  for (const [i, dir] of dirs.entries()) {
    console.log(`round ${round} ${'AB'[i]} (${path.relative(process.cwd(), dir) || '.'}): ${await measure(dir)}`);
  }
}
