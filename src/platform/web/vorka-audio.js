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

class VorkaStream {
  constructor(outputRate) {
    this.step = VORKA_STREAM_RATE / outputRate;  // stream frames per output frame
    this.reset();
  }

  reset() {
    this.ticks = [];        // {frame, left, right, volume, gain}, oldest first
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
        for (const t of m.ticks) this.ticks.push(VorkaStream.tickOf(t));
        break;
      case 'volume':
        this.volumes.push({ frame: m.frame, volume: m.volume });
        break;
      case 'stop':
        this.stopAt = m.frame;
        break;
    }
  }

  // A tick as the page sends it (interleaved 16-bit stereo) in the output's samples.
  static tickOf(t) {
    const n = t.samples.length >> 1;
    const left = new Float32Array(n);
    const right = new Float32Array(n);
    for (let i = 0; i < n; ++i) {
      left[i] = t.samples[2 * i] / 32768;
      right[i] = t.samples[2 * i + 1] / 32768;
    }
    return { frame: t.frame, left: left, right: right, volume: t.volume, gain: null };
  }

  // A tick rendered before a volume change that applies to it is scaled here.
  gainFor(tick) {
    let target = tick.volume;
    for (const v of this.volumes) {
      if (v.frame <= tick.frame) target = v.volume;
    }
    if (target === tick.volume) return 1;
    return tick.volume > 0 ? target / tick.volume : 0;
  }

  // Fills one block of output; true when the stream's first frame is in it
  // (at the block's first frame).
  render(left, right) {
    if (!this.running) {
      if (!this.armed || this.ticks.length === 0) {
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

  // The tick that holds stream frame f, or undefined (dropping older ones).
  tickAt(f) {
    while (this.ticks.length > 0 && this.ticks[0].frame + this.ticks[0].left.length <= f) this.ticks.shift();
    const t = this.ticks[0];
    if (t === undefined || t.frame > f) return undefined;
    if (t.gain === null) {
      t.gain = this.gainFor(t);
      this.countSound(t);
    }
    return t;
  }

  countSound(t) {
    for (let k = 0; k < t.left.length; ++k) {
      const a = Math.max(Math.abs(t.left[k]), Math.abs(t.right[k])) * t.gain;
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
      if (t === undefined) {
        const next = this.ticks.length > 0 ? this.ticks[0].frame : Infinity;
        m = Math.min(m, next - f);
        left.fill(0, i, i + m);
        right.fill(0, i, i + m);
        this.missing(m);
      } else {
        const k = f - t.frame;
        m = Math.min(m, t.left.length - k);
        if (t.gain === 1) {
          left.set(t.left.subarray(k, k + m), i);
          right.set(t.right.subarray(k, k + m), i);
        } else {
          for (let j = 0; j < m; ++j) {
            left[i + j] = t.left[k + j] * t.gain;
            right[i + j] = t.right[k + j] * t.gain;
          }
        }
        this.dry = false;
      }
      i += m;
      this.pos += m;
    }
  }

  // Another output rate: the nearest stream frame for each output frame.
  resampleBlock(left, right) {
    for (let i = 0; i < left.length; ++i) {
      const f = Math.floor(this.pos);
      this.pos += this.step;
      left[i] = 0;
      right[i] = 0;
      if (f >= this.stopAt) continue;
      const t = this.tickAt(f);
      if (t === undefined) {
        this.missing(1);
        continue;
      }
      left[i] = t.left[f - t.frame] * t.gain;
      right[i] = t.right[f - t.frame] * t.gain;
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
      this.port.onmessage = (e) => this.stream.receive(e.data);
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
