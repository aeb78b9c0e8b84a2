// The page's cost beside the native program's, side by side in one run:
// headless chromium playing the page (all its processes) and `vorka` in a
// virtual X server, started together and measured over the same seconds, at
// 640x480 and 1440x1080, with the software canvas (--disable-gpu) and with
// the accelerated canvas on SwiftShader. Also the page's own work per
// refresh (its display-frame callbacks: the show's steps, the sound, the
// drawing) and the display frames it missed. Not part of CI: a measurement.
//
//   node bench/page_vs_native.mjs [SECONDS]   (default: the whole show)
//
// Needs the page (./web.sh), the native build (build/vorka) and the browser
// tests' packages (./web.sh test installs them).
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

import {
  chromiumFlags, chromiumPath, cpuBetween, nativeProgram, root, servePage, startXvfb, tempDir, treeCpu, waitInPage,
} from '../tests/web/support.mjs';

const puppeteer = createRequire(path.join(root, 'tests/web/package.json'))('puppeteer-core');

const seconds = Number(process.argv[2] || 0);

// The native program under /usr/bin/time, which reports its CPU however it ends.
function startNative(display, width, height, dir) {
  const time = spawn('/usr/bin/time', ['-f', 'cpu %U %S %e', nativeProgram, '--window', `${width}x${height}`], {
    cwd: dir, env: { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy' }, stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  time.stderr.on('data', (d) => { stderr += d; });
  const done = new Promise((resolve) => time.on('exit', () => {
    const m = /cpu ([\d.]+) ([\d.]+) ([\d.]+)/.exec(stderr);
    resolve(m ? { cpu: Number(m[1]) + Number(m[2]), wall: Number(m[3]) } : null);
  }));
  // Ends the program itself (time passes its own signals on to nobody).
  const stop = () => {
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === time.pid) process.kill(Number(entry), 'SIGTERM');
      } catch {
        // gone meanwhile
      }
    }
  };
  return { done, stop };
}
const SIZES = [[640, 480], [1440, 1080]];
const CANVASES = [
  { name: 'software canvas (--disable-gpu)', flags: (f) => f },
  {
    name: 'accelerated canvas (SwiftShader)',
    flags: (f) => f.filter((x) => x !== '--disable-gpu').concat(['--use-angle=swiftshader', '--enable-unsafe-swiftshader']),
  },
];

async function measure(origin, xvfb, [width, height], canvas) {
  const profile = tempDir('vorka-bench-chromium-');
  const flags = canvas.flags(chromiumFlags(profile)).map((f) => (f.startsWith('--window-size=') ? `--window-size=${width},${height + 200}` : f));
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), ignoreDefaultArgs: true, args: flags, headless: true,
    defaultViewport: null, protocolTimeout: 300000,
  });
  const dir = tempDir('vorka-bench-native-');
  let native = null;
  let nativeResult = null;
  try {
    const page = await browser.newPage();
    await page.goto(`${origin}/index.html`);
    await waitInPage(page, () => typeof vorkaStats === 'function' && Module.calledRun && vorkaStats().audio.ready, 20000);
    const panel = await page.$eval('#panel', (e) => Math.ceil(e.getBoundingClientRect().height));
    await page.setViewport({ width, height: height + panel });
    await waitInPage(page, (w) => document.getElementById('screen').width === w, 5000, width);
    // What chromium says of its 2D canvas: 'enabled' is the accelerated one.
    const system = await (await browser.target().createCDPSession()).send('SystemInfo.getInfo');
    const gpu = system.gpu.featureStatus?.['2d_canvas'] ?? 'unknown';

    native = startNative(xvfb.display, width, height, dir);
    const pid = browser.process().pid;
    const before = { browser: treeCpu(pid), at: performance.now() };
    await page.mouse.click(width / 2, height / 2);
    if (seconds > 0) {
      await new Promise((r) => setTimeout(r, seconds * 1000));
    } else {
      await waitInPage(page, () => vorkaStats().exitCode !== null, 200000);
    }
    const after = { browser: treeCpu(pid), at: performance.now() };
    const s = await page.evaluate(() => vorkaStats());
    const wall = (after.at - before.at) / 1000;
    const browserCpu = cpuBetween(before.browser, after.browser);
    if (seconds > 0) native.stop();
    nativeResult = await native.done;
    if (nativeResult === null) throw new Error('native vorka gave no CPU figure');
    return {
      size: `${width}x${height}`, canvas: canvas.name, gpu, wall,
      browserPercent: (100 * browserCpu) / wall, nativePercent: (100 * nativeResult.cpu) / nativeResult.wall,
      ownMsPerRefresh: s.busyMs / Math.max(1, s.pictures + s.skipped),
      pictures: s.pictures, skipped: s.skipped, superseded: s.superseded, draws: s.draws, frames: s.frames,
      missedFrames: s.missedFrames,
    };
  } finally {
    if (native !== null && nativeResult === null) {
      native.stop();
      await native.done;
    }
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
    rmSync(dir, { recursive: true, force: true });
  }
}

const { server, origin } = await servePage();
const xvfb = await startXvfb('1920x1200');
process.on('SIGINT', () => {
  xvfb.stop();
  process.exit(130);
});
try {
  console.log(`side by side over ${seconds > 0 ? `${seconds} s` : 'the whole show'} (${path.relative(process.cwd(), nativeProgram)} in Xvfb, SDL_AUDIODRIVER=dummy)`);
  for (const size of SIZES) {
    for (const canvas of CANVASES) {
      const r = await measure(origin, xvfb, size, canvas);
      console.log(`${r.size} ${r.canvas} [2d_canvas: ${r.gpu}]: chromium ${r.browserPercent.toFixed(1)} % of a core, ` +
        `native ${r.nativePercent.toFixed(2)} % (${(r.browserPercent / r.nativePercent).toFixed(1)}x); ` +
        `page's own work ${r.ownMsPerRefresh.toFixed(3)} ms per refresh; ${r.pictures} pictures, ${r.skipped} skipped, ` +
        `${r.superseded} replaced within a display frame, ${r.draws} draws in ${r.frames} display frames, ` +
        `${r.missedFrames} display frames missed`);
    }
  }
} finally {
  xvfb.stop();
  server.close();
}
