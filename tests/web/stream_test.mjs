// The page's sound output on its own (no browser): ticks play on the
// stream's frame count, a late tick is dropped rather than played late, the
// stop is exact, a volume change reaches ticks rendered before it, a skip
// leaves music out, and a gap counts as an underrun.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { root } from './support.mjs';

const source = readFileSync(path.join(root, 'src/platform/web/vorka-audio.js'), 'utf8');
const VorkaStream = vm.runInNewContext(`${source}\nVorkaStream`, { Math, Infinity });

const TICK = 882;

// Ticks whose samples say where they are (left = stream frame + 1, right =
// its negative), in 16-bit stereo, handed over in one message as the page
// sends them: their samples one after another, and a table of each tick's
// first frame, frame count and volume.
function ticks(frames, volume = 64) {
  // The page's buffers are reused, so each has room for one more tick, here
  // one that would play over the others.
  const samples = new Int16Array(2 * TICK * (frames.length + 1)).fill(12345);
  const table = new Float64Array(3 * (frames.length + 1));
  frames.forEach((frame, i) => {
    for (let k = 0; k < TICK; ++k) {
      samples[2 * (i * TICK + k)] = frame + k + 1;
      samples[2 * (i * TICK + k) + 1] = -(frame + k + 1);
    }
    table.set([frame, TICK, volume], 3 * i);
  });
  table.set([frames[0], TICK, volume], 3 * frames.length);
  return { type: 'ticks', samples, table, ticks: frames.length };
}

const tick = (frame, volume = 64) => ticks([frame], volume);

// Renders `frames` of output in blocks of 128, as an AudioWorklet does.
function play(stream, frames, rate = 44100) {
  const out = [];
  let started = -1;
  for (let done = 0; done < frames; done += 128) {
    const l = new Float32Array(128);
    const r = new Float32Array(128);
    if (stream.render(l, r) && started < 0) started = done;
    for (let i = 0; i < 128; ++i) out.push([l[i], r[i]]);
  }
  return { out, started, rate };
}

const at = (out, i) => Math.round(out[i][0] * 32768) - 1;  // the stream frame a sample came from

test('stream: plays from its first tick, in order, across block and tick edges', () => {
  const s = new VorkaStream(44100);
  assert.equal(play(s, 256).started, -1, 'nothing before a stream begins');
  s.receive({ type: 'begin' });
  s.receive(ticks([0, TICK]));
  s.receive(ticks([2 * TICK, 3 * TICK]));
  const { out, started } = play(s, 3 * TICK);
  assert.equal(started, 0);
  for (let i = 0; i < 3 * TICK; ++i) assert.equal(at(out, i), i, `frame ${i}`);
  assert.equal(out[5][1], -out[5][0]);
  assert.equal(s.stats().underruns, 0);
  assert.ok(s.stats().nonSilent >= 3 * TICK, 'the sound is counted');
});

test('stream: a late tick is dropped, a gap is an underrun, and the music keeps its place', () => {
  const s = new VorkaStream(44100);
  s.receive({ type: 'begin' });
  s.receive(tick(0));
  play(s, 1024);                        // 142 frames past the first tick: a gap
  s.receive(tick(TICK));                // arrives late: its start is gone
  s.receive(tick(2 * TICK));
  const { out } = play(s, 1024);
  assert.equal(at(out, 0), 1024, 'the late tick plays from where the stream stands');
  assert.equal(s.stats().underruns, 1);
  assert.equal(s.stats().underrunFrames, 1024 - TICK);
});

test('stream: silence from the stop frame; a volume change scales ticks rendered before it', () => {
  const s = new VorkaStream(44100);
  s.receive({ type: 'begin' });
  for (let n = 0; n < 4; ++n) s.receive(tick(n * TICK, 32));
  s.receive({ type: 'volume', frame: 2 * TICK, volume: 16 });  // from the third tick on
  s.receive({ type: 'stop', frame: 3 * TICK + 10 });
  const { out } = play(s, 4 * TICK + 128);
  const value = (i) => out[i][0] * 32768;
  assert.equal(Math.round(value(2 * TICK - 1)), 2 * TICK);
  assert.equal(Math.round(value(2 * TICK) * 2), 2 * TICK + 1, 'half the volume from the change');
  assert.notEqual(out[3 * TICK + 9][0], 0);
  assert.equal(out[3 * TICK + 10][0], 0, 'silent from the stop');
  assert.equal(s.stats().underruns, 0, 'no underrun after the stop');
});

test('stream: a skip leaves out that many frames of the music, at once and on', () => {
  const s = new VorkaStream(44100);
  s.receive({ type: 'begin' });
  for (let n = 0; n < 4; ++n) s.receive(tick(n * TICK));
  const before = play(s, 256).out;
  s.receive({ type: 'skip', frames: 1000 });
  const { out } = play(s, 1024);
  assert.equal(at(before, 255), 255);
  for (const i of [0, 1, 600, 1023]) assert.equal(at(out, i), 1256 + i, `frame ${i} after the skip`);
  assert.equal(s.stats().underruns, 0);
});

test('stream: another output rate takes the nearest stream frame', () => {
  const s = new VorkaStream(48000);
  s.receive({ type: 'begin' });
  for (let n = 0; n < 3; ++n) s.receive(tick(n * TICK));
  const { out } = play(s, 1280);
  for (const i of [0, 1, 100, 1279]) assert.equal(at(out, i), Math.floor(i * 44100 / 48000), `output frame ${i}`);
});

test('stream: plays on across the end of its rings, the page a few ticks ahead', () => {
  // Beyond 3 s of music: the samples say their frame modulo 30000.
  const s = new VorkaStream(44100);
  s.receive({ type: 'begin' });
  const send = (n) => {
    const samples = new Int16Array(2 * TICK);
    for (let k = 0; k < TICK; ++k) samples[2 * k] = ((n * TICK + k) % 30000) + 1;
    s.receive({ type: 'ticks', samples, table: Float64Array.of(n * TICK, TICK, 64), ticks: 1 });
  };
  const ticks = 200;  // 176,400 frames, past the rings' 131,072
  let sent = 0;
  for (; sent < 8; ++sent) send(sent);
  let frame = 0;
  const l = new Float32Array(128);
  const r = new Float32Array(128);
  while (frame + 128 <= (ticks - 1) * TICK) {
    while (sent < ticks && sent * TICK < frame + 6 * TICK) send(sent++);
    s.render(l, r);
    for (let i = 0; i < 128; ++i, ++frame) {
      if (Math.round(l[i] * 32768) - 1 !== frame % 30000) assert.fail(`frame ${frame}: ${Math.round(l[i] * 32768) - 1}`);
    }
  }
  assert.equal(s.stats().underruns, 0);
});
