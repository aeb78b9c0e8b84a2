// The page's sound output. The page's main thread renders the song tick by
// tick a little ahead of the show and hands the ticks over a few at a time,
// each with its place in the stream (frames counted from the start of the
// music). This plays them on
// the stream's own frame count: a tick that arrives late is dropped rather
// than played late, so the music never slips against the show's clock.
//
// It runs as an AudioWorklet processor, or, where worklets are missing, the
// page loads it as a plain script and drives VorkaStream from a
// ScriptProcessorNode.

const VORKA_STREAM_RATE = 44100;

// The stream's samples wait in rings allocated once, indexed by stream
// frame: the audio thread allocates nothing per tick or per block.
const VORKA_RING_FRAMES = 1 << 17;  // about 3 s, far beyond what the page renders ahead
const VORKA_RING_TICKS = 256;

class VorkaStream {
  constructor(outputRate) {
    this.step = VORKA_STREAM_RATE / outputRate;  // stream frames per output frame
    this.left = new Float32Array(VORKA_RING_FRAMES);
    this.right = new Float32Array(VORKA_RING_FRAMES);
    // The ticks queued, oldest first: tick n is at n % VORKA_RING_TICKS.
    this.tickFrame = new Float64Array(VORKA_RING_TICKS);
    this.tickFrames = new Int32Array(VORKA_RING_TICKS);
    this.tickVolume = new Float64Array(VORKA_RING_TICKS);
    this.tickGain = new Float64Array(VORKA_RING_TICKS);  // NaN until the tick first plays
    this.reset();
  }

  reset() {
    this.head = 0;          // the oldest tick queued
    this.tail = 0;          // one past the newest
    this.volumes = [];      // {frame, volume}: a master volume from that frame on
    this.armed = false;     // a stream has begun; it plays from its first tick
    this.running = false;
    this.pos = 0;           // the stream frame being played
    this.stopAt = Infinity; // silence from this stream frame on
    this.framesOut = 0;
    this.nonSilent = 0;
    this.underrunFrames = 0;
    this.underruns = 0;
    this.dry = false;
    this.peak = 0;
  }

  receive(m) {
    switch (m.type) {
      case 'begin':
        this.reset();
        this.armed = true;
        break;
      case 'ticks':
        // The samples of the ticks one after another; the table gives each
        // tick's first stream frame, frame count and volume.
        for (let i = 0, at = 0; i < m.ticks; ++i) {
          const n = m.table[3 * i + 1];
          this.queue(m.table[3 * i], n, m.table[3 * i + 2], m.samples, at);
          at += 2 * n;
        }
        break;
      case 'volume':
        this.volumes.push({ frame: m.frame, volume: m.volume });
        break;
      case 'stop':
        this.stopAt = m.frame;
        break;
      case 'skip':
        // The music began late against the pictures: it leaves out what
        // they have passed meanwhile.
        this.pos += m.frames;
        break;
    }
  }

  // A tick of n frames as the page sends it (interleaved 16-bit stereo, from
  // samples[at] on), converted into the rings. Should it not fit beside the
  // ticks still queued, the oldest make room: they are that far behind it.
  queue(frame, n, volume, samples, at) {
    while (this.tail > this.head &&
           (this.tail - this.head >= VORKA_RING_TICKS || frame + n - this.tickFrame[this.head % VORKA_RING_TICKS] > VORKA_RING_FRAMES)) {
      ++this.head;
    }
    const i = this.tail++ % VORKA_RING_TICKS;
    this.tickFrame[i] = frame;
    this.tickFrames[i] = n;
    this.tickVolume[i] = volume;
    this.tickGain[i] = NaN;
    const mask = VORKA_RING_FRAMES - 1;
    for (let k = 0; k < n; ++k) {
      const to = (frame + k) & mask;
      this.left[to] = samples[at + 2 * k] / 32768;
      this.right[to] = samples[at + 2 * k + 1] / 32768;
    }
  }

  // A tick rendered before a volume change that applies to it is scaled here.
  gainFor(frame, volume) {
    let target = volume;
    for (const v of this.volumes) {
      if (v.frame <= frame) target = v.volume;
    }
    if (target === volume) return 1;
    return volume > 0 ? target / volume : 0;
  }

  // Fills one block of output; true when the stream's first frame is in it
  // (at the block's first frame).
  render(left, right) {
    if (!this.running) {
      if (!this.armed || this.tail === this.head) {
        left.fill(0);
        right.fill(0);
        return false;
      }
      this.running = true;
      this.pos = 0;
    }
    const first = this.framesOut === 0;
    if (this.step === 1) this.copyBlock(left, right); else this.resampleBlock(left, right);
    this.framesOut += left.length;
    return first;
  }

  // The ring slot of the tick that holds stream frame f, or -1 (dropping
  // older ones).
  tickAt(f) {
    while (this.tail > this.head) {
      const h = this.head % VORKA_RING_TICKS;
      if (this.tickFrame[h] + this.tickFrames[h] > f) break;
      ++this.head;
    }
    if (this.tail === this.head) return -1;
    const i = this.head % VORKA_RING_TICKS;
    if (this.tickFrame[i] > f) return -1;
    if (Number.isNaN(this.tickGain[i])) {
      this.tickGain[i] = this.gainFor(this.tickFrame[i], this.tickVolume[i]);
      this.countSound(i);
    }
    return i;
  }

  countSound(i) {
    const mask = VORKA_RING_FRAMES - 1;
    const gain = this.tickGain[i];
    for (let f = this.tickFrame[i], end = f + this.tickFrames[i]; f < end; ++f) {
      const a = Math.max(Math.abs(this.left[f & mask]), Math.abs(this.right[f & mask])) * gain;
      if (a > 0) ++this.nonSilent;
      if (a > this.peak) this.peak = a;
    }
  }

  missing(frames) {
    this.underrunFrames += frames;
    if (!this.dry) ++this.underruns;
    this.dry = true;
  }

  // The output runs at the stream's rate: whole runs of a tick at a time.
  copyBlock(left, right) {
    const n = left.length;
    const mask = VORKA_RING_FRAMES - 1;
    let i = 0;
    while (i < n) {
      const f = this.pos;
      let m = n - i;
      if (f >= this.stopAt) {
        left.fill(0, i);
        right.fill(0, i);
        this.pos += m;
        return;
      }
      m = Math.min(m, this.stopAt - f);
      const t = this.tickAt(f);
      if (t < 0) {
        const next = this.tail > this.head ? this.tickFrame[this.head % VORKA_RING_TICKS] : Infinity;
        m = Math.min(m, next - f);
        left.fill(0, i, i + m);
        right.fill(0, i, i + m);
        this.missing(m);
      } else {
        m = Math.min(m, this.tickFrame[t] + this.tickFrames[t] - f);
        const gain = this.tickGain[t];
        for (let j = 0; j < m; ++j) {
          const at = (f + j) & mask;
          left[i + j] = this.left[at] * gain;
          right[i + j] = this.right[at] * gain;
        }
        this.dry = false;
      }
      i += m;
      this.pos += m;
    }
  }

  // Another output rate: the nearest stream frame for each output frame.
  resampleBlock(left, right) {
    const mask = VORKA_RING_FRAMES - 1;
    for (let i = 0; i < left.length; ++i) {
      const f = Math.floor(this.pos);
      this.pos += this.step;
      left[i] = 0;
      right[i] = 0;
      if (f >= this.stopAt) continue;
      const t = this.tickAt(f);
      if (t < 0) {
        this.missing(1);
        continue;
      }
      left[i] = this.left[f & mask] * this.tickGain[t];
      right[i] = this.right[f & mask] * this.tickGain[t];
      this.dry = false;
    }
  }

  stats() {
    return {
      running: this.running, position: Math.floor(this.pos), framesOut: this.framesOut,
      nonSilent: this.nonSilent, peak: this.peak, underruns: this.underruns, underrunFrames: this.underrunFrames,
    };
  }
}

if (typeof registerProcessor === 'function') {
  class VorkaOutput extends AudioWorkletProcessor {
    constructor() {
      super();
      this.stream = new VorkaStream(sampleRate);
      this.blocks = 0;
      this.port.onmessage = (e) => {
        const m = e.data;
        this.stream.receive(m);
        // The page fills the buffers again.
        if (m.type === 'ticks') this.port.postMessage({ type: 'spent', samples: m.samples, table: m.table }, [m.samples.buffer, m.table.buffer]);
      };
    }

    process(inputs, outputs) {
      // The page decides on its card once the output really runs.
      if (this.blocks === 0) this.port.postMessage({ type: 'alive' });
      const out = outputs[0];
      if (this.stream.render(out[0], out[1])) {
        this.port.postMessage({ type: 'started', contextFrame: currentFrame });
      }
      if (++this.blocks % 64 === 0) this.port.postMessage({ type: 'stats', stats: this.stream.stats() });
      return true;
    }
  }
  registerProcessor('vorka-output', VorkaOutput);
}
