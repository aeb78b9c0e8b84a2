// What the browser tests share: the page's server, Debian's chromium and
// firefox-esr through puppeteer-core, a PulseAudio null sink and its
// recording, the capture tool's reference pictures and sound, and the
// page-side hooks that record what the page shows.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { createWriteStream, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { inflateSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const pageDir = path.join(root, 'build-web');
export const captureTool = path.join(root, 'build/vorka-capture');
export const nativeProgram = path.join(root, 'build/vorka');
export const PICTURES_PER_SECOND = 70.086;

const run = promisify(execFile);

export function tempDir(prefix) {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

// The credits as the end scroller prints them, one string a line.
export const creditLines = () => readFileSync(path.join(root, 'assets/credits/credits.txt'), 'utf8').replace(/\n$/, '').split('\n');

// Screenshots of the page go to $VORKA_SCREENS (VORKA_SCREENS=docs/screens ./web.sh test);
// without it, to a scratch folder, so that a test run changes no file of the project.
const screens = process.env.VORKA_SCREENS ? path.resolve(process.env.VORKA_SCREENS) : null;
let scratchScreens = null;
export function screenshotPath(name) {
  if (screens) {
    mkdirSync(screens, { recursive: true });
    return path.join(screens, name);
  }
  scratchScreens = scratchScreens || tempDir('vorka-screens-');
  return path.join(scratchScreens, name);
}
export function removeScratchScreens() {
  if (scratchScreens) rmSync(scratchScreens, { recursive: true, force: true });
}

// ---- the page's server: 127.0.0.1, a free port, nothing outside the page ----

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png',
};

export function servePage(dir = pageDir) {
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = path.join(dir, path.normalize(decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname)));
    if (!file.startsWith(dir + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

// ---- chromium ----

export function chromiumPath() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (dir && existsSync(candidate)) return candidate;
  }
  throw new Error('chromium is not on PATH (Debian package "chromium")');
}

// The flags the page needs in headless chromium. The AudioContext runs with
// these as they are: no audio device and no audio flag is needed (without a
// device chromium plays into a fake output at the real rate). Headless mode
// lets any page start its sound; the autoplay policy flag restores the one of
// a desktop chromium, so that only the click starts the AudioContext.
export function chromiumFlags(profile) {
  const flags = [
    '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    '--autoplay-policy=document-user-activation-required', '--window-size=800,640',
  ];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  return flags;
}

// Headless chromium with the flags `chromiumFlags` gives, changed by
// `flags`, and `env` added to its environment (a PulseAudio server's, to
// play into); its profile is removed on close.
async function launchChromium({ flags = (f) => f, env = {}, defaultViewport, prefix }) {
  const profile = tempDir(prefix);
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), ignoreDefaultArgs: true, args: flags(chromiumFlags(profile)), headless: true,
    defaultViewport, protocolTimeout: 300000, env: { ...process.env, ...env },
  });
  const close = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

export function launchBrowser(env = {}) {
  return launchChromium({ env, defaultViewport: { width: 800, height: 640 }, prefix: 'vorka-chromium-' });
}

// For the benchmarks: a window with room for a canvas of width x height and
// the panel under it (the canvas benchmarks swap the software canvas for
// SwiftShader with `flags`).
export function launchChromiumSized(width, height, flags = (f) => f, env = {}) {
  const sized = (f) => flags(f).map((x) => (x.startsWith('--window-size=') ? `--window-size=${width},${height + 200}` : x));
  return launchChromium({ flags: sized, env, defaultViewport: null, prefix: 'vorka-bench-chromium-' });
}

// ---- firefox-esr, through WebDriver BiDi ----

export function firefoxPath() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'firefox-esr');
    if (dir && existsSync(candidate)) return candidate;
  }
  throw new Error('firefox-esr is not on PATH (Debian package "firefox-esr")');
}

// Firefox plays into the PulseAudio server of `env`. Its autoplay rule is a
// desktop's: only the click starts the sound.
export async function launchFirefox(env) {
  const profile = tempDir('vorka-firefox-');
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: firefoxPath(), headless: true, userDataDir: profile,
    env: { ...process.env, ...env }, defaultViewport: { width: 800, height: 640 }, protocolTimeout: 300000,
    extraPrefsFirefox: { 'media.autoplay.default': 1, 'media.autoplay.blocking_policy': 0 },
  });
  const close = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// ---- a PulseAudio server of the test's own: one null sink, its monitor recorded ----

export const SOUND_RATE = 44100;
const epochMs = () => performance.timeOrigin + performance.now();

async function waitForFile(file, what, child) {
  for (let i = 0; i < 200; ++i) {
    if (existsSync(file)) return;
    if (child.exitCode !== null) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${what} did not start`);
}

// A private server (its own XDG_RUNTIME_DIR, no other client can reach it)
// with the null sink "vorka" as its default. `running` keeps a silent stream
// playing into the sink, so that the sink is busy when the page starts; it
// asks for a short buffer, as a game or a call does (beside pacat's default
// of 2 s, Firefox took 1.1 s to over 2 s to start its own output).
export async function startPulse({ running = false } = {}) {
  const dir = tempDir('vorka-pulse-');
  const env = { XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: path.join(dir, 'pulse'), PULSE_STATE_PATH: path.join(dir, 'state'),
    HOME: dir, PULSE_SERVER: `unix:${path.join(dir, 'pulse', 'native')}` };
  const childEnv = { ...process.env, ...env };
  const server = spawn('pulseaudio', ['--daemonize=no', '-n', '--exit-idle-time=-1', '--use-pid-file=no',
    '--log-level=error', `--load=module-native-protocol-unix auth-anonymous=1 socket=${path.join(dir, 'pulse', 'native')}`,
    `--load=module-null-sink sink_name=vorka rate=${SOUND_RATE} channels=2`, '--load=module-default-device-restore'],
  { env: childEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  server.stderr.on('data', (d) => { log += d; });
  try {
    await waitForFile(path.join(dir, 'pulse', 'native'), `pulseaudio (${log.trim()})`, server);
  } catch (e) {
    server.kill();
    rmSync(dir, { recursive: true, force: true });
    throw e;
  }
  const children = [server];
  if (running) {
    children.push(spawn('pacat', ['--playback', '--device=vorka', '--raw', '--format=s16le', `--rate=${SOUND_RATE}`,
      '--channels=2', '--latency-msec=20'], { env: childEnv, stdio: [openSync('/dev/zero', 'r'), 'ignore', 'ignore'] }));
  }
  // Records the sink's monitor: what the sink plays, with the time each
  // chunk arrived. Around any frame, the chunk that came soonest, less what
  // came before it, dates the recording's first frame (the chunks that
  // waited longer say nothing; a sink that starts with a longer block
  // delivers its first chunks early, so only nearby chunks count).
  const record = () => {
    const file = path.join(dir, `monitor-${children.length}.raw`);
    const out = createWriteStream(file);
    const parec = spawn('parec', ['--device=vorka.monitor', '--raw', '--format=s16le', `--rate=${SOUND_RATE}`,
      '--channels=2', '--latency-msec=5', '--process-time-msec=5'], { env: childEnv, stdio: ['ignore', 'pipe', 'ignore'] });
    children.push(parec);
    let bytes = 0;
    const chunks = [];
    parec.stdout.on('data', (chunk) => {
      bytes += chunk.length;
      chunks.push({ frames: bytes / 4, startMs: epochMs() - (bytes / 4) * 1000 / SOUND_RATE });
      out.write(chunk);
    });
    const startMsNear = (frame) => {
      let best = Infinity;
      for (const c of chunks) if (frame === null || Math.abs(c.frames - frame) <= 3 * SOUND_RATE) best = Math.min(best, c.startMs);
      return best;
    };
    return () => new Promise((resolve) => {
      parec.once('exit', () => out.end(() => {
        const data = readFileSync(file);
        resolve({ startMsNear, samples: new Int16Array(data.buffer, data.byteOffset, data.length >> 1) });
      }));
      parec.kill();
    });
  };
  const stop = () => {
    for (const c of children) c.kill();
    rmSync(dir, { recursive: true, force: true });
  };
  return { env, record, stop };
}

// The 16-bit stereo samples of a capture tool's --wav file.
export function readWav(file) {
  const data = readFileSync(file);
  let offset = 12;
  while (offset + 8 <= data.length) {
    const id = data.toString('latin1', offset, offset + 4);
    const size = data.readUInt32LE(offset + 4);
    if (id === 'data') return new Int16Array(data.buffer.slice(data.byteOffset + offset + 8, data.byteOffset + offset + 8 + size));
    offset += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

// Where the sound heard lies against the pictures shown: for each show time
// asked for, the picture of that time arrives at a known moment; the capture
// tool's sound from that time is looked for in the recording around that
// moment. Positive: the sound comes later than the picture. A picture's
// moment is read off the second of pictures around it, by the one that came
// soonest on the schedule (the page's wake-ups come late by a few ms at
// random; its schedule does not). Returns { atS, offsetMs, match } per time
// (match: the normalised correlation).
export function soundOffsets(recording, wav, pictureTimes, showTimesS, { windowS = 1, searchMs = 1500 } = {}) {
  const mono = (stereo, from, count, step) => {
    const out = new Float64Array(Math.floor(count / step));
    for (let i = 0; i < out.length; ++i) {
      let sum = 0;
      for (let k = 0; k < step; ++k) {
        const f = from + i * step + k;
        sum += f >= 0 && 2 * f + 1 < stereo.length ? stereo[2 * f] + stereo[2 * f + 1] : 0;
      }
      out[i] = sum;
    }
    return out;
  };
  const best = (ref, rec, lags) => {
    let top = { lag: 0, match: -Infinity };
    let refEnergy = 0;
    for (const v of ref) refEnergy += v * v;
    for (const lag of lags) {
      let dot = 0;
      let energy = 0;
      for (let i = 0; i < ref.length; ++i) {
        const v = rec[lag + i];
        dot += ref[i] * v;
        energy += v * v;
      }
      const match = dot / Math.sqrt(refEnergy * energy || 1);
      if (match > top.match) top = { lag, match };
    }
    return top;
  };
  const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
  const results = [];
  for (const atS of showTimesS) {
    const n = Math.round(atS * PICTURES_PER_SECOND);
    const around = pictureTimes.filter((p) => Math.abs(p.n - n) <= PICTURES_PER_SECOND / 2);
    if (around.length === 0) continue;
    const shown = { n, t: Math.min(...around.map((p) => p.t - (p.n - n) * 1000 / PICTURES_PER_SECOND)) };
    // The sound of picture n's time, and where the recording holds it if it
    // is heard when the picture is shown.
    const wavFrom = Math.round(shown.n / PICTURES_PER_SECOND * SOUND_RATE);
    const roughly = (shown.t - recording.startMsNear(null)) / 1000 * SOUND_RATE;
    const expected = Math.round((shown.t - recording.startMsNear(roughly)) / 1000 * SOUND_RATE);
    const length = Math.round(windowS * SOUND_RATE);
    const search = Math.round(searchMs / 1000 * SOUND_RATE);
    const step = 10;
    const ref = mono(wav, wavFrom, length, step);
    const rec = mono(recording.samples, expected - search, length + 2 * search + step, step);
    const coarse = best(ref, rec, range(0, Math.floor(2 * search / step)));
    const near = expected - search + coarse.lag * step;
    const fineRef = mono(wav, wavFrom, length, 1);
    const fineRec = mono(recording.samples, near - 2 * step, length + 4 * step + 1, 1);
    const fine = best(fineRef, fineRec, range(0, 4 * step));
    const heardAt = near - 2 * step + fine.lag;
    results.push({ atS, offsetMs: (heardAt - expected) * 1000 / SOUND_RATE, match: fine.match });
  }
  return results;
}

// ---- pictures ----

// FNV-1a over the page bytes, then the 6-bit palette; the page computes the
// same for each picture it presents.
export function pictureHash(pixels, palette6) {
  let h = 0x811c9dc5;
  for (let i = 0; i < pixels.length; ++i) h = Math.imul(h ^ pixels[i], 0x01000193);
  for (let i = 0; i < palette6.length; ++i) h = Math.imul(h ^ palette6[i], 0x01000193);
  return h >>> 0;
}

export const sixToEight = (c) => Math.floor((c * 255 + 31) / 63);

// The capture tool writes 8-bit indexed PNGs whose palette is the 6-bit
// palette widened by sixToEight; this reads one back (pixels, 6-bit palette).
export function readCapturePng(file) {
  const data = readFileSync(file);
  let offset = 8;
  let width = 0;
  let height = 0;
  const idat = [];
  const palette6 = new Uint8Array(768);
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3) throw new Error(`${file}: not an 8-bit indexed PNG`);
    } else if (type === 'PLTE') {
      for (let i = 0; i < length; ++i) palette6[i] = Math.round(body[i] * 63 / 255);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? pixels[y * width + x - 1] : 0;
      const b = y > 0 ? pixels[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? pixels[(y - 1) * width + x - 1] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * width + x] = v & 0xFF;
    }
  }
  return { width, height, pixels, palette6 };
}

// Runs the capture tool over the whole timeline and returns the hash of
// every picture (index n - 1 for picture n), the trace, and a reader for
// single pictures.
export async function capture(options) {
  const dir = tempDir('vorka-capture-');
  const args = ['--seed', String(options.seed), '--frames', path.join(dir, 'frames'), '--trace', path.join(dir, 'trace.txt')];
  if (options.keyAt !== undefined) args.push('--key-at', String(options.keyAt));
  if (options.noSound) args.push('--no-sound');
  if (options.wav) args.push('--wav', path.join(dir, 'sound.wav'));
  const { stdout } = await run(captureTool, args, { cwd: dir, maxBuffer: 1 << 20 });
  const frames = readdirSync(path.join(dir, 'frames')).sort();
  const hashes = frames.map((f) => {
    const p = readCapturePng(path.join(dir, 'frames', f));
    return pictureHash(p.pixels, p.palette6);
  });
  const trace = readFileSync(path.join(dir, 'trace.txt'), 'utf8').trim().split('\n');
  const exitLine = trace.find((l) => / exit \d+$/.test(l));
  return {
    hashes, stdout, trace,
    exitMs: Number(exitLine.split(' ')[1]),
    picture: (n) => readCapturePng(path.join(dir, 'frames', String(n).padStart(6, '0') + '.png')),
    sound: () => readWav(path.join(dir, 'sound.wav')),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// ---- the page side ----

// Installed before the page's scripts: records every picture's number and
// hash, a full copy of the pictures asked for, the console lines and the exit
// code, show by show.
export function pageRecorder(keep, keepLast) {
  const keepSet = new Set(keep);
  const newShow = () => ({ numbers: [], hashes: [], times: [], kept: {}, lines: [], exit: null, exitAt: null });
  const record = { shows: [newShow()] };
  window.__vorka = record;
  const hash = (pixels, palette) => {
    let h = 0x811c9dc5;
    for (let i = 0; i < pixels.length; ++i) h = Math.imul(h ^ pixels[i], 0x01000193);
    for (let i = 0; i < palette.length; ++i) h = Math.imul(h ^ palette[i], 0x01000193);
    return h >>> 0;
  };
  const current = () => record.shows[record.shows.length - 1];
  window.vorkaHooks = {
    onPicture(n, page0, palette) {
      const show = current();
      show.numbers.push(n);
      show.hashes.push(hash(page0, palette));
      show.times.push(performance.timeOrigin + performance.now());
      if (keepLast) {
        show.last = show.last || new Uint8Array(64768);
        show.last.set(page0, 0);
        show.last.set(palette, 64000);
      }
      if (keepSet.has(n)) {
        const copy = new Uint8Array(64768);
        copy.set(page0, 0);
        copy.set(palette, 64000);
        let text = '';
        for (let i = 0; i < copy.length; i += 0x8000) text += String.fromCharCode.apply(null, copy.subarray(i, i + 0x8000));
        show.kept[n] = btoa(text);
      }
    },
    onConsole(line) {
      current().lines.push(line);
    },
    onExit(code) {
      const show = current();
      show.exit = code;
      show.exitAt = performance.now();
      record.shows.push(newShow());
    },
  };
}

export function decodeKept(base64) {
  const bytes = Buffer.from(base64, 'base64');
  return { pixels: bytes.subarray(0, 64000), palette6: bytes.subarray(64000, 64768) };
}

// Waits until `predicate` (evaluated in the page) holds.
export async function waitInPage(page, predicate, timeoutMs, ...args) {
  await page.waitForFunction(predicate, { timeout: timeoutMs, polling: 100 }, ...args);
}

// A new tab with the page ready to start, its canvas width x height device
// pixels (the panel under it kept outside that size), for the benchmarks.
export async function openPageSized(browser, origin, width, height) {
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html`);
  await waitInPage(page, () => typeof vorkaStats === 'function' && Module.calledRun && vorkaStats().audio.ready, 20000);
  const panel = await page.$eval('#panel', (e) => Math.ceil(e.getBoundingClientRect().height));
  await page.setViewport({ width, height: height + panel });
  await waitInPage(page, (w) => document.getElementById('screen').width === w, 5000, width);
  return page;
}

// Compares the page's pictures with the capture tool's: each must equal the
// capture's picture of the same number or, where the page fell behind, one
// within 3 numbers of it.
export function matchPictures(show, reference) {
  let exact = 0;
  let near = 0;
  const wrong = [];
  for (let i = 0; i < show.numbers.length; ++i) {
    const n = show.numbers[i];
    const h = show.hashes[i];
    if (reference.hashes[n - 1] === h) {
      ++exact;
      continue;
    }
    let found = false;
    for (let d = 1; d <= 3 && !found; ++d) {
      found = reference.hashes[n - 1 - d] === h || reference.hashes[n - 1 + d] === h;
    }
    if (found) ++near; else wrong.push(n);
  }
  return { exact, near, wrong };
}

// Fails the test unless every picture of the page's `show` matches the
// capture's (see matchPictures); the match's figures otherwise.
export function assertPicturesMatch(show, ref, label) {
  const m = matchPictures(show, ref);
  assert.deepEqual(m.wrong.slice(0, 10), [], `${label}: pictures that match no capture picture within 3 numbers`);
  return m;
}

// Waits until the page's show number `showIndex` has ended.
export async function waitForExit(page, timeoutMs, showIndex = 0) {
  await waitInPage(page, (i) => window.__vorka.shows[i] !== undefined && window.__vorka.shows[i].exit !== null,
    timeoutMs, showIndex);
}

// Pixels whose colour differs between the page's copy and the capture's picture.
export function differingPixels(kept, picture) {
  let differing = 0;
  for (let i = 0; i < 64000; ++i) {
    const a = kept.pixels[i] * 3;
    const b = picture.pixels[i] * 3;
    for (let k = 0; k < 3; ++k) {
      if (sixToEight(kept.palette6[a + k]) !== sixToEight(picture.palette6[b + k])) {
        ++differing;
        break;
      }
    }
  }
  return differing;
}

// ---- CPU time of a process tree (clock ticks of user and system time) ----

const TICKS_PER_SECOND = 100;  // USER_HZ on Linux

// The stat line of a process or thread (`/proc/PID` or `/proc/PID/task/TID`):
// its name, its parent and its CPU seconds so far, or null once it has ended.
export function procStat(dir) {
  try {
    const text = readFileSync(`${dir}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return {
      name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')),
      ppid: Number(fields[1]),
      seconds: (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND,
    };
  } catch {
    return null;
  }
}

// CPU seconds of `pid` and all its descendants, by process.
export function treeCpu(pid) {
  const parents = new Map();
  const seconds = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const s = procStat(`/proc/${entry}`);
    if (s === null) continue;
    parents.set(Number(entry), s.ppid);
    seconds.set(Number(entry), s.seconds);
  }
  const inTree = (p) => {
    for (let q = p; q > 1; q = parents.get(q)) if (q === pid) return true;
    return false;
  };
  const result = new Map();
  for (const [p, t] of seconds) if (inTree(p)) result.set(p, t);
  return result;
}

export function cpuBetween(before, after) {
  let seconds = 0;
  for (const [p, t] of after) seconds += t - (before.get(p) || 0);
  return seconds;
}

// ---- the native program beside the page, in a virtual X server ----

export async function startXvfb(screen = '800x600') {
  for (let display = 90; display < 120; ++display) {
    if (existsSync(`/tmp/.X${display}-lock`)) continue;
    // -noreset: a short client leaving last must not reset the server and drop
    // the connections still in their handshake.
    const xvfb = spawn('Xvfb', [`:${display}`, '-screen', '0', `${screen}x24`, '-nolisten', 'tcp', '-noreset'], { stdio: 'ignore' });
    for (let i = 0; i < 100; ++i) {
      if (existsSync(`/tmp/.X11-unix/X${display}`)) return { display: `:${display}`, stop: () => xvfb.kill() };
      if (xvfb.exitCode !== null) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    xvfb.kill();
  }
  throw new Error('no Xvfb display could be started');
}

// Runs the native show to its end under /usr/bin/time; resolves to its CPU seconds.
export function runNative(display) {
  const dir = tempDir('vorka-native-');
  return new Promise((resolve, reject) => {
    const child = spawn('/usr/bin/time', ['-f', 'cpu %U %S %e', nativeProgram], {
      cwd: dir, env: { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy' }, stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.stdout.resume();
    child.on('exit', (code) => {
      rmSync(dir, { recursive: true, force: true });
      const m = /cpu ([\d.]+) ([\d.]+) ([\d.]+)/.exec(stderr);
      if (code !== 0 || !m) {
        reject(new Error(`native vorka failed (${code}): ${stderr.trim()}`));
        return;
      }
      resolve({ user: Number(m[1]), system: Number(m[2]), wall: Number(m[3]) });
    });
  });
}

// The canvas as a VGA monitor showed the picture: at 640x480 every source
// pixel is two canvas pixels wide, exactly its colour (no sideways blur);
// the rows are the picture's rows in order, each canvas row either a copy of
// one or lying between two neighbours. Returns what failed ('' when none).
export function sharpScalingFault(canvas, picture) {
  const { width, height, rgba } = canvas;
  if (width !== 640 || height !== 480) return `canvas ${width}x${height}`;
  const source = (r, x, k) => sixToEight(picture.palette6[picture.pixels[r * 320 + x] * 3 + k]);
  const at = (y, x, k) => rgba[(y * width + x) * 4 + k];
  const rowIs = (y, r) => {
    for (let x = 0; x < 320; ++x) for (let k = 0; k < 3; ++k) if (at(y, 2 * x, k) !== source(r, x, k)) return false;
    return true;
  };
  const exact = new Array(height).fill(-1);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < 320; ++x) {
      for (let k = 0; k < 4; ++k) if (at(y, 2 * x, k) !== at(y, 2 * x + 1, k)) return `row ${y}: column ${2 * x} blurred sideways`;
    }
    const centre = Math.floor((y + 0.5) * 200 / 480);
    for (let r = Math.max(0, centre - 1); r <= Math.min(199, centre + 1) && exact[y] < 0; ++r) if (rowIs(y, r)) exact[y] = r;
  }
  const rows = exact.filter((r) => r >= 0);
  if (rows.length < height / 3) return `only ${rows.length} rows are copies of the picture's rows`;
  if (rows.some((r, i) => i > 0 && r < rows[i - 1])) return 'rows out of order';
  for (let y = 0; y < height; ++y) {
    if (exact[y] >= 0) continue;
    const r = Math.min(198, Math.floor((y + 0.5) * 200 / 480 - 0.5 + 1e-9));
    for (let x = 0; x < 320; ++x) {
      for (let k = 0; k < 3; ++k) {
        const a = source(Math.max(r, 0), x, k);
        const b = source(r + 1, x, k);
        const v = at(y, 2 * x, k);
        if (v < Math.min(a, b) - 1 || v > Math.max(a, b) + 1) return `row ${y}: not between rows ${r} and ${r + 1}`;
      }
    }
  }
  return '';
}
