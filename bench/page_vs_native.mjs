// The page's cost beside the native program's, side by side in one run:
// headless chromium playing the page (all its processes) and `vorka` in a
// virtual X server, started together and measured over the same seconds, at
// 640x480 and 1440x1080, with the software canvas (--disable-gpu) and with
// the accelerated canvas on SwiftShader. Both play their sound into one
// private PulseAudio null sink, as they would into a desktop's sound server;
// beside them runs the native program without a sound device as well, the
// figure of earlier rounds. Also the page's own work per
// refresh (its display-frame callbacks: the show's steps, the sound, the
// drawing) and the display frames it missed. Beside it, in the same browser
// with the same flags and size, its peer: a minimal page doing what any page
// that shows a 70 Hz picture with sound must do (a display-frame loop that
// puts an ImageData of the canvas's width, as many rows a display frame as
// the show put on average, and an AudioWorklet playing a quiet tone), measured
// for as long. With PARTS=1, also the peer's parts on their own, for as
// long each: a page at rest, the sound alone, the display-frame loop alone,
// and the loop putting its rows without sound. For the page and its peer it
// also says where chromium's time went, by thread (`threadParts`). Not part
// of CI: a measurement.
//
//   node bench/page_vs_native.mjs [SECONDS] [SIZE] [CANVAS]
//     SECONDS: default the whole show; SIZE: 640x480 or 1440x1080 (default
//     both); CANVAS: software or accelerated (default both)
//
// Needs the page (./web.sh), the native build (build/vorka) and the browser
// tests' packages (./web.sh test installs them).
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';

import {
  cpuBetween, launchChromiumSized, nativeProgram, openPageSized, procStat, servePage, startPulse, startXvfb, tempDir,
  treeCpu, waitInPage,
} from '../tests/web/support.mjs';

const seconds = Number(process.argv[2] || 0);
const onlySize = process.argv[3] || '';
const onlyCanvas = process.argv[4] || '';

// Chromium's CPU by the part of the browser that spent it, from its threads'
// names: the page's own thread (script, layout, the canvas), the renderer's
// compositor, the renderer's sound threads (the worklet and the output
// device), the display compositor (the GPU process, which composites even
// with the software canvas), the audio service and the rest. Seconds by
// part; threads that ended between two readings are left out.
const THREAD_PARTS = [
  ['page thread', (type, thread) => type === 'renderer' && thread === 'chromium'],
  ['renderer compositor', (type, thread) => type === 'renderer' && thread === 'Compositor'],
  ['renderer sound', (type, thread) => type === 'renderer' && /^(Realtime Audio|AudioOutputDevi)/.test(thread)],
  ['display compositor', (type) => type === 'gpu-process'],
  ['audio service', (type, thread, sub) => sub === 'AudioService'],
  ['rest', () => true],
];

function threadCpu(pid) {
  const result = new Map();
  for (const [p] of treeCpu(pid)) {
    let type = 'browser', sub = '', threads = [];
    try {
      const args = readFileSync(`/proc/${p}/cmdline`, 'utf8').split(/[\0 ]/);
      type = (args.find((a) => a.startsWith('--type=')) || '--type=browser').slice(7);
      sub = (args.find((a) => a.startsWith('--utility-sub-type=')) || '').split('.').pop();
      threads = readdirSync(`/proc/${p}/task`);
    } catch {
      continue;  // ended meanwhile
    }
    for (const t of threads) {
      const stat = procStat(`/proc/${p}/task/${t}`);
      if (stat === null) continue;  // ended meanwhile
      const part = THREAD_PARTS.find(([, matches]) => matches(type, stat.name, sub))[0];
      result.set(`${p}/${t}`, { part, seconds: stat.seconds });
    }
  }
  return result;
}

// "page thread 4.1, renderer compositor 2.5, ..." in % of a core.
function threadParts(before, after, wall) {
  const sums = new Map(THREAD_PARTS.map(([part]) => [part, 0]));
  for (const [key, { part, seconds }] of after) sums.set(part, sums.get(part) + seconds - (before.get(key)?.seconds || 0));
  return [...sums].map(([part, seconds]) => `${part} ${((100 * seconds) / wall).toFixed(1)}`).join(', ');
}

// The native program under /usr/bin/time, which reports its CPU however it
// ends: playing into the PulseAudio server of `soundEnv`, or with no sound
// device when that is null.
function startNative(display, width, height, dir, soundEnv) {
  const sound = soundEnv === null ? { SDL_AUDIODRIVER: 'dummy' } : { ...soundEnv, SDL_AUDIODRIVER: 'pulseaudio' };
  const time = spawn('/usr/bin/time', ['-f', 'cpu %U %S %e', nativeProgram, '--window', `${width}x${height}`], {
    cwd: dir, env: { ...process.env, DISPLAY: display, ...sound }, stdio: ['ignore', 'ignore', 'pipe'],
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
      if (!/^\d+$/.test(entry) || procStat(`/proc/${entry}`)?.ppid !== time.pid) continue;
      try {
        process.kill(Number(entry), 'SIGTERM');
      } catch {
        // gone meanwhile
      }
    }
  };
  return { done, stop };
}
const SIZES = [[640, 480], [1440, 1080]].filter(([w, h]) => onlySize === '' || onlySize === `${w}x${h}`);
const CANVASES = [
  { key: 'software', name: 'software canvas (--disable-gpu)', flags: (f) => f },
  {
    key: 'accelerated',
    name: 'accelerated canvas (SwiftShader)',
    flags: (f) => f.filter((x) => x !== '--disable-gpu').concat(['--use-angle=swiftshader', '--enable-unsafe-swiftshader']),
  },
].filter((c) => onlyCanvas === '' || onlyCanvas === c.key);

// Each page is started a while after it has loaded, as a viewer starts it
// once the poster is up: in its first half second after loading and being
// sized, the accelerated canvas misses a few display frames whatever the page
// does (the peer as much as the show), and the page at rest shows what a
// page costs that does nothing only once its loading is over.
const SETTLE_MS = 2000;
const settle = () => new Promise((r) => setTimeout(r, SETTLE_MS));

// The peer: the least a page showing a 70 Hz picture with sound does. Its
// query names the canvas's size and the rows to put a display frame, and
// for its parts whether it plays sound and runs the display-frame loop.
const PEER_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><style>html, body { margin: 0; background: #000; } canvas { display: block; }</style></head>
<body><canvas id="c"></canvas><script>
const q = new URLSearchParams(location.search);
const canvas = document.getElementById('c');
canvas.width = Number(q.get('w'));
canvas.height = Number(q.get('h'));
const rowsPerFrame = Number(q.get('rows'));
const context2d = canvas.getContext('2d', { alpha: false });
const image = new ImageData(canvas.width, canvas.height);
for (let i = 0; i < image.data.length; i += 4) {
  image.data[i] = i % 251; image.data[i + 1] = (i >> 8) % 253; image.data[i + 2] = (i >> 16) % 255; image.data[i + 3] = 255;
}
const withSound = q.get('sound') !== '0';
const withFrames = q.get('frames') !== '0';
const audio = withSound ? new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' }) : null;
// A quiet tone, not silence: chromium stops an output that renders only
// zeros for a few seconds and renders it on a timer instead, cheaper than
// any page whose sound is heard.
const tone = 'registerProcessor("tone", class extends AudioWorkletProcessor {' +
  ' constructor() { super(); this.phase = 0; }' +
  ' process(inputs, outputs) { const [left, right] = outputs[0];' +
  ' for (let i = 0; i < left.length; ++i) { left[i] = right[i] = Math.sin(this.phase) / 256; this.phase = (this.phase + 0.0313) % 6.2832; }' +
  ' return true; } });';
window.peer = { ready: !withSound, running: false, frames: 0, busyMs: 0, missedFrames: 0 };
if (withSound) {
  audio.audioWorklet.addModule(URL.createObjectURL(new Blob([tone], { type: 'text/javascript' }))).then(() => {
    new AudioWorkletNode(audio, 'tone', { numberOfInputs: 0, outputChannelCount: [2] }).connect(audio.destination);
    peer.ready = true;
  });
}
let owed = 0, row = 0, last = null, interval = 1000 / 60;
function frame(t) {
  const began = performance.now();
  requestAnimationFrame(frame);
  if (last !== null) {
    interval = Math.min(interval, Math.max(4, t - last));
    peer.missedFrames += Math.max(0, Math.round((t - last) / interval) - 1);
  }
  last = t;
  owed += rowsPerFrame;
  const rows = Math.min(canvas.height, Math.floor(owed));
  owed -= rows;
  if (rows > 0) {
    if (row + rows > canvas.height) row = 0;
    context2d.putImageData(image, 0, 0, 0, row, canvas.width, rows);
    row += rows;
  }
  ++peer.frames;
  peer.busyMs += performance.now() - began;
}
document.addEventListener('click', () => {
  if (audio) audio.resume();
  if (!peer.running) { peer.running = true; if (withFrames) requestAnimationFrame(frame); }
});
</script></body></html>`;

async function measurePeer(peerOrigin, [width, height], canvas, rows, wall, parts = {}) {
  const { browser, close } = await launchChromiumSized(width, height, canvas.flags, pulse.env);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width, height });
    await page.goto(`${peerOrigin}/peer.html?${new URLSearchParams({ w: width, h: height, rows, ...parts })}`);
    await waitInPage(page, () => window.peer && window.peer.ready, 20000);
    await settle();
    const pid = browser.process().pid;
    const before = { browser: treeCpu(pid), threads: threadCpu(pid), at: performance.now() };
    await page.mouse.click(width / 2, height / 2);
    await new Promise((r) => setTimeout(r, wall * 1000));
    const after = { browser: treeCpu(pid), threads: threadCpu(pid), at: performance.now() };
    const s = await page.evaluate(() => Object.assign({ audio: audio ? audio.state : 'none' }, window.peer));
    if (parts.sound !== 0 && (s.audio !== 'running' || sinkInputs() < 1)) {
      throw new Error(`the peer's sound did not play into the sink to the end (its context ${s.audio})`);
    }
    return {
      percent: (100 * cpuBetween(before.browser, after.browser)) / ((after.at - before.at) / 1000),
      parts: threadParts(before.threads, after.threads, (after.at - before.at) / 1000),
      msPerFrame: s.busyMs / Math.max(1, s.frames), frames: s.frames, missedFrames: s.missedFrames,
    };
  } finally {
    await close();
  }
}

// How many sound streams play into the sink now.
function sinkInputs() {
  const r = spawnSync('pactl', ['list', 'short', 'sink-inputs'], { env: { ...process.env, ...pulse.env }, encoding: 'utf8' });
  return r.status === 0 ? r.stdout.split('\n').filter((line) => line.trim() !== '').length : 0;
}

async function measure(origin, xvfb, [width, height], canvas) {
  const { browser, close } = await launchChromiumSized(width, height, canvas.flags, pulse.env);
  const dirs = [tempDir('vorka-bench-native-'), tempDir('vorka-bench-native-')];
  let natives = [];
  let results = null;
  try {
    const page = await openPageSized(browser, origin, width, height);
    await settle();
    // What chromium says of its 2D canvas: 'enabled' is the accelerated one.
    const system = await (await browser.target().createCDPSession()).send('SystemInfo.getInfo');
    const gpu = system.gpu.featureStatus?.['2d_canvas'] ?? 'unknown';

    natives = [startNative(xvfb.display, width, height, dirs[0], pulse.env),
      startNative(xvfb.display, width, height, dirs[1], null)];
    const pid = browser.process().pid;
    const before = { browser: treeCpu(pid), threads: threadCpu(pid), at: performance.now() };
    await page.mouse.click(width / 2, height / 2);
    // The page's stream and the native program's, once both play.
    const streams = new Promise((resolve) => setTimeout(() => resolve(sinkInputs()), 3000));
    if (seconds > 0) {
      await new Promise((r) => setTimeout(r, seconds * 1000));
    } else {
      await waitInPage(page, () => vorkaStats().exitCode !== null, 200000);
    }
    const after = { browser: treeCpu(pid), threads: threadCpu(pid), at: performance.now() };
    const s = await page.evaluate(() => vorkaStats());
    const wall = (after.at - before.at) / 1000;
    const browserCpu = cpuBetween(before.browser, after.browser);
    if (seconds > 0) for (const n of natives) n.stop();
    results = await Promise.all(natives.map((n) => n.done));
    if (results.includes(null)) throw new Error('native vorka gave no CPU figure');
    const playing = await streams;
    if (playing < 2) throw new Error(`${playing} sound streams in the sink: the page's or the native program's sound did not play`);
    const percent = (r) => (100 * r.cpu) / r.wall;
    return {
      size: `${width}x${height}`, canvas: canvas.name, gpu, wall,
      browserPercent: (100 * browserCpu) / wall, browserParts: threadParts(before.threads, after.threads, wall),
      nativePercent: percent(results[0]), silentNativePercent: percent(results[1]),
      ownMsPerRefresh: s.busyMs / Math.max(1, s.pictures + s.skipped),
      stepsMsPerRefresh: s.stepsMs / Math.max(1, s.pictures + s.skipped),
      drawMsPerRefresh: s.drawMs / Math.max(1, s.pictures + s.skipped),
      putMsPerRefresh: s.putMs / Math.max(1, s.pictures + s.skipped),
      rowsPerFrame: s.rowsPut / Math.max(1, s.frames),
      pictures: s.pictures, skipped: s.skipped, superseded: s.superseded, draws: s.draws, frames: s.frames,
      missedFrames: s.missedFrames, firstPictureMs: s.firstPictureAt - s.clickAt, anchor: s.anchor,
    };
  } finally {
    if (results === null) {
      for (const n of natives) n.stop();
      await Promise.all(natives.map((n) => n.done));
    }
    await close();
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  }
}

const { server, origin } = await servePage();
const peerServer = createServer((request, response) => {
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(PEER_PAGE);
});
const peerOrigin = await new Promise((resolve) => {
  peerServer.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${peerServer.address().port}`));
});
const xvfb = await startXvfb('1920x1200');
const pulse = await startPulse();
process.on('SIGINT', () => {
  xvfb.stop();
  pulse.stop();
  process.exit(130);
});
try {
  console.log(`side by side over ${seconds > 0 ? `${seconds} s` : 'the whole show'} (${path.relative(process.cwd(), nativeProgram)} in Xvfb; ` +
    'chromium and the native program playing into one PulseAudio null sink, and the native program again with no sound device)');
  for (const size of SIZES) {
    for (const canvas of CANVASES) {
      const r = await measure(origin, xvfb, size, canvas);
      const p = await measurePeer(peerOrigin, size, canvas, r.rowsPerFrame.toFixed(1), r.wall);
      console.log(`${r.size} ${r.canvas} [2d_canvas: ${r.gpu}]: chromium ${r.browserPercent.toFixed(1)} % of a core, ` +
        `native ${r.nativePercent.toFixed(2)} % (${(r.browserPercent / r.nativePercent).toFixed(1)}x; ` +
        `with no sound device ${r.silentNativePercent.toFixed(2)} %, ${(r.browserPercent / r.silentNativePercent).toFixed(1)}x); ` +
        `the peer ${p.percent.toFixed(1)} % (page/peer ${(r.browserPercent / p.percent).toFixed(2)}x, ` +
        `peer/native ${(p.percent / r.nativePercent).toFixed(1)}x; its own work ${p.msPerFrame.toFixed(3)} ms a display frame, ` +
        `${p.missedFrames} of ${p.frames} display frames missed); ` +
        `page's own work ${r.ownMsPerRefresh.toFixed(3)} ms per refresh (steps ${r.stepsMsPerRefresh.toFixed(3)}, ` +
        `drawing ${r.drawMsPerRefresh.toFixed(3)}, of it putImageData ${r.putMsPerRefresh.toFixed(3)}; ` +
        `${r.rowsPerFrame.toFixed(0)} rows put a display frame); ${r.pictures} pictures, ${r.skipped} skipped, ` +
        `${r.superseded} replaced within a display frame, ${r.draws} draws in ${r.frames} display frames, ` +
        `${r.missedFrames} display frames missed; the first picture ${r.firstPictureMs.toFixed(0)} ms after the click, ` +
        `the clock anchored by ${r.anchor}`);
      console.log(`  by thread, % of a core: the page ${r.browserParts}; the peer ${p.parts}`);
      if (process.env.PARTS === '1') {
        const part = async (query) => (await measurePeer(peerOrigin, size, canvas, r.rowsPerFrame.toFixed(1), r.wall, query)).percent;
        const rest = await part({ sound: 0, frames: 0 });
        const sound = await part({ frames: 0 });
        const frames = await part({ sound: 0, rows: 0 });
        const put = await part({ sound: 0 });
        const ofNative = (x) => `${x.toFixed(1)} % (${(x / r.nativePercent).toFixed(1)}x native)`;
        console.log(`  the peer's parts: a page at rest ${ofNative(rest)}; the sound alone ${ofNative(sound)}; ` +
          `the display-frame loop alone ${ofNative(frames)}; the loop putting its rows ${ofNative(put)}`);
      }
    }
  }
} finally {
  xvfb.stop();
  pulse.stop();
  server.close();
  peerServer.close();
}
