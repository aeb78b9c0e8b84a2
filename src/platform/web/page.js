// The page around the intro (placed before the program's own script): the
// title card with its poster, the end card, the controls, the canvas, the
// keys and taps, the console lines, the sound card and the show clock. The
// program calls VorkaPage; the page calls the program only to draw the
// canvas (vorka_draw) and to start a show.
//
// The test interface, fixed because tests outside the page rely on it:
//   ?seed=N seeds the generator as the capture tool's --seed N does (every
//   show, "play again" and the loop included); ?loop=1 turns the loop on;
//   window.vorkaHooks = { onPicture(n, page0, palette), onConsole(line), onExit(code) }
//   set before the start: onPicture gets each boundary the page presents,
//   numbered as the capture tool numbers its pictures (views valid during
//   the call); a boundary that passed unseen because the page was late is
//   skipped and its number not reused.
// window.vorkaStats() reports what the page measured (for tests and figures).

var VorkaPage = (function () {
  const STREAM_RATE = 44100;
  // How long after the click the show waits for the sound output to run
  // before it plays silently without a card.
  const OUTPUT_START_TIMEOUT_MS = 2000;
  // How long the clock waits for the music's first frame to be heard, once
  // the output runs, before it starts without it. An output can run a few
  // blocks and then stall: chromium's first stream into a PulseAudio server
  // took 0.5 to 1.6 s to play on.
  const AUDIO_START_TIMEOUT_MS = 2000;
  // How long the clock waits for the output to say it has played the music's
  // first frame before it trusts the output's first timestamps.
  const ANCHOR_SETTLE_MS = 250;
  // Muted, the output still carries the music at 2^-25 of its level, under
  // half a step of a 24-bit output, so that no speaker plays it: chromium
  // stops an output that renders only zeros for half a minute, and its
  // sound server can take seconds to start it again (into PulseAudio the
  // music came back 1.9 s behind the pictures).
  const MUTED_GAIN = 2 ** -25;
  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn',
    'FnLock', 'CapsLock', 'NumLock', 'ScrollLock', 'Symbol', 'SymbolLock']);

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const card = document.getElementById('card');
  const startLine = document.getElementById('start-line');
  const howLine = document.getElementById('how-line');
  const poster = document.getElementById('poster');
  const endCard = document.getElementById('end');
  const again = document.getElementById('again');
  const loopSwitch = document.getElementById('loop');
  const loopLine = document.getElementById('loop-line');
  const muteButton = document.getElementById('mute');
  const fullscreenButton = document.getElementById('fullscreen');
  const consoleArea = document.getElementById('console');
  const credits = document.getElementById('credits');
  const context2d = canvas.getContext('2d', { alpha: false });

  const seedParam = (function () {
    const text = new URLSearchParams(location.search).get('seed');
    if (text === null || !/^\d+$/.test(text)) return -1;
    const n = Number(text);
    return n <= 0xFFFFFFFF ? n : -1;
  })();
  const loopParam = new URLSearchParams(location.search).get('loop') === '1';

  // 'card' (title card), 'running', 'ended' (play again), 'broken' (cannot start).
  let state = 'card';
  let startWaiter = null;
  let startPending = false;
  let keyLatched = false;
  let ignoredCode = null;  // the key that started the show, until it is released

  const clock = {
    t0: 0,              // performance.now() of show time 0
    anchored: false,
    anchor: '',         // what fixed t0: 'audio', 'timeout' (the music was late), 'silent' (no card)
    beganAt: 0,
    cardDecidedAt: null, // whether there is a card was decided (the sound output runs or not)
    audioBegunAt: null, // the music started; the clock waits for it to be heard
    pausedAt: null,     // performance.now() when the tab was hidden
    // The show time last read; none before the anchor (where the output's
    // timestamps put the music's first frame ahead of the moment the clock
    // is anchored, the clock reads below 0 until then).
    lastMs: -Infinity,
    resumeGeneration: 0,
  };

  const stats = {
    clickAt: null, showBeganAt: null, firstPictureAt: null, firstDrawAt: null, exitAt: null,
    pictures: 0, lastPicture: 0, skipped: 0, superseded: 0, draws: 0, keyPicture: null, pauses: 0,
    avOffsetMaxMs: 0, avOffsetLastMs: null, exitCode: null, seed: null, shows: 0,
    soundSkippedMs: 0,  // the music left out because it was heard after the pictures (it began late, or its output stood still)
    // The page's own work: display frames run during the show, the time spent
    // in them (the show's steps, the sound's rendering, the drawing), and the
    // display frames the browser did not run while a changed picture waited.
    frames: 0, busyMs: 0, missedFrames: 0, outputStartMs: null, sound: null,
    // Of busyMs: the show's steps (with the sound's rendering) and the
    // drawing, and of that the canvas's own part (putImageData); the canvas
    // rows put.
    stepsMs: 0, drawMs: 0, putMs: 0, rowsPut: 0,
  };

  function hooks() {
    return window.vorkaHooks || {};
  }

  // ---- console ----

  function appendLine(line) {
    consoleArea.value += (consoleArea.value === '' ? '' : '\n') + line;
    consoleArea.scrollTop = consoleArea.scrollHeight;
  }

  Module.print = function (line) {
    appendLine(line);
    const h = hooks();
    if (h.onConsole) h.onConsole(line);
  };
  Module.printErr = function (line) {
    // Before the program runs, these are the runtime's own loading messages
    // (a failed compile, a fallback): the card says what matters.
    if (runtimeInitialized) appendLine(line);
    console.warn(line);
  };
  // The program could not start (no WebAssembly with SIMD, or a file:// page,
  // which may not load its own files): say so on the card instead of nothing.
  function cannotStart(what) {
    state = 'broken';
    ui.cancelLoop();
    card.hidden = false;
    endCard.hidden = true;
    poster.hidden = false;
    howLine.hidden = true;
    if (runtimeInitialized) {
      startLine.textContent = 'The show stopped: ' + what;
    } else if (location.protocol === 'file:') {
      startLine.textContent = 'This page cannot start from a file: serve the folder (./web.sh serve, or ' +
        'python3 -m http.server in the folder) and open it from there.';
    } else {
      startLine.textContent = 'This browser cannot play the show: it needs WebAssembly with SIMD.';
    }
  }
  Module.onAbort = cannotStart;
  // Loading the program fails outside the runtime's reach too (a fetch the
  // browser refuses).
  window.addEventListener('unhandledrejection', function (e) {
    if (!runtimeInitialized) cannotStart(String(e.reason));
  });

  // ---- sound ----

  const audio = {
    context: null,
    kind: null,          // 'worklet', 'script' or null (no Web Audio)
    node: null,
    output: null,        // the mute button's gain, between the node and the speakers
    stream: null,        // the ScriptProcessorNode's VorkaStream
    ready: false,        // the output node exists
    queued: [],          // messages sent before it existed
    contextRate: STREAM_RATE,
    startFrame: null,    // the context frame at which the stream's frame 0 played
    startedAt: 0,        // performance.now() when that was known
    streamStats: null,
    alive: false,        // the output has rendered: the sound really runs
    failed: false,       // the output node broke
    decide: null,        // the program waits to learn whether there is a card
    decideTimer: null,
    // The ticks handed over since the last message, copied one after another
    // into a buffer that the output hands back once it has them, so that no
    // tick allocates: `batchTable` gives each tick's first stream frame,
    // frame count and volume.
    batchSamples: null,
    batchTable: null,
    batchUsed: 0,        // samples in batchSamples
    batchTicks: 0,
    spare: [],           // [samples, table] handed back, to be filled again
  };

  function heardAt(contextSeconds) {
    // The performance.now() at which the sound rendered for a context time
    // is heard: the output timestamp already counts the output latency; the
    // fallback subtracts the latencies the context reports.
    const c = audio.context;
    const ts = c.getOutputTimestamp ? c.getOutputTimestamp() : null;
    if (ts && ts.performanceTime > 0 && ts.contextTime > 0) {
      return ts.performanceTime + (contextSeconds - ts.contextTime) * 1000;
    }
    const latency = (c.baseLatency || 0) + (c.outputLatency || 0);
    return performance.now() + (contextSeconds - c.currentTime + latency) * 1000;
  }

  function streamHeardT0() {
    return heardAt(audio.startFrame / audio.contextRate);
  }

  function send(message, transfer) {
    if (!audio.ready) {
      audio.queued.push([message, transfer]);
    } else if (audio.kind === 'worklet') {
      audio.node.port.postMessage(message, transfer || []);
    } else {
      audio.stream.receive(message);
      if (message.type === 'ticks') audio.spare.push([message.samples, message.table]);  // already copied
    }
  }

  // Room for `samples` more samples and one more tick in the batch.
  function batchRoom(samples) {
    if (audio.batchSamples === null) {
      const spare = audio.spare.pop();
      audio.batchSamples = spare ? spare[0] : new Int16Array(32768);
      audio.batchTable = spare ? spare[1] : new Float64Array(3 * 64);
    }
    if (audio.batchUsed + samples > audio.batchSamples.length) {
      const grown = new Int16Array(2 * (audio.batchUsed + samples));
      grown.set(audio.batchSamples.subarray(0, audio.batchUsed));
      audio.batchSamples = grown;
    }
    if (3 * (audio.batchTicks + 1) > audio.batchTable.length) {
      const grown = new Float64Array(2 * audio.batchTable.length);
      grown.set(audio.batchTable);
      audio.batchTable = grown;
    }
  }

  function outputReady() {
    audio.ready = true;
    const queued = audio.queued;
    audio.queued = [];
    for (let i = 0; i < queued.length; ++i) send(queued[i][0], queued[i][1]);
  }

  function streamStarted(contextFrame) {
    audio.startFrame = contextFrame;
    audio.startedAt = performance.now();
    anchorOnSound();
  }

  // The clock started without the music, which began to play only later:
  // the music leaves out what the pictures have passed, so that from here on
  // it is heard with them, and the clock follows it as when it was on time.
  function catchUpSound() {
    const lateMs = streamHeardT0() - clock.t0;
    const frames = Math.round(lateMs * STREAM_RATE / 1000);
    if (frames > 0) {
      send({ type: 'skip', frames: frames });
      audio.startFrame -= frames * audio.contextRate / STREAM_RATE;
      stats.soundSkippedMs += frames * 1000 / STREAM_RATE;
    }
    clock.anchor = 'audio';
  }

  // The output's first timestamps are still settling (off by up to one of
  // its buffers), so the clock is anchored on the sound once the output says
  // it has played the stream's first frame, or after ANCHOR_SETTLE_MS if it
  // never says so. Until then the clock waits; a clock that started without
  // the music has the music catch up with it then.
  function anchorOnSound() {
    if (state !== 'running' || audio.startFrame === null) return;
    if (clock.anchored && clock.anchor !== 'timeout') return;
    const c = audio.context;
    const ts = c.getOutputTimestamp ? c.getOutputTimestamp() : null;
    const played = ts === null || ts.contextTime * audio.contextRate >= audio.startFrame;
    if (!played && performance.now() - audio.startedAt < ANCHOR_SETTLE_MS) return;
    if (clock.anchored) {
      if (clock.pausedAt === null) catchUpSound();
      return;
    }
    clock.t0 = streamHeardT0();
    clock.anchored = true;
    clock.anchor = 'audio';
  }

  // Whether there is a card is decided when the output has rendered and the
  // context says it runs, or when that has not come by
  // OUTPUT_START_TIMEOUT_MS after the click: a context that stays suspended
  // or an output that fails is no card, and a silent show. The output's
  // first block can reach the page before the context's own state turns to
  // running (Firefox: in about one start in four), so both are waited for.
  function cardKnown() {
    return audio.failed || (audio.alive && audio.context.state === 'running');
  }

  function decideIfKnown() {
    if (audio.decide !== null && cardKnown()) decideCard();
  }

  function outputAlive() {
    audio.alive = true;
    decideIfKnown();
  }

  function outputFailed() {
    audio.failed = true;
    audio.alive = false;
    decideIfKnown();
  }

  function decideCard() {
    const wake = audio.decide;
    audio.decide = null;
    clearTimeout(audio.decideTimer);
    const card = audio.alive && !audio.failed && audio.context.state === 'running';
    clock.cardDecidedAt = performance.now();
    stats.outputStartMs = clock.cardDecidedAt - stats.clickAt;
    stats.sound = card ? 'running' : (audio.failed ? 'failed' : 'not started');
    // A later show asks the output again, from its own click.
    if (!card && audio.context.state === 'running') audio.context.suspend().catch(function () {});
    wake(card ? 1 : 0);
  }

  function useScriptProcessor() {
    const c = audio.context;
    if (!c.createScriptProcessor || typeof VorkaStream === 'undefined') {
      audio.kind = null;
      return;
    }
    audio.kind = 'script';
    audio.stream = new VorkaStream(c.sampleRate);
    audio.node = c.createScriptProcessor(1024, 0, 2);
    audio.node.onaudioprocess = function (e) {
      if (!audio.alive) outputAlive();
      const out = e.outputBuffer;
      if (audio.stream.render(out.getChannelData(0), out.getChannelData(1))) {
        streamStarted(Math.round(e.playbackTime * c.sampleRate));
      }
      audio.streamStats = audio.stream.stats();
    };
    audio.node.connect(audio.output);
    outputReady();
  }

  function setUpAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      audio.context = new Context({ sampleRate: STREAM_RATE, latencyHint: 'interactive' });
    } catch (e) {
      try {
        audio.context = new Context();
      } catch (e2) {
        return;
      }
    }
    const c = audio.context;
    c.addEventListener('statechange', decideIfKnown);
    audio.contextRate = c.sampleRate;
    audio.output = c.createGain();
    audio.output.gain.value = ui.muted() ? MUTED_GAIN : 1;
    audio.output.connect(c.destination);
    if (c.audioWorklet && typeof AudioWorkletNode === 'function') {
      audio.kind = 'worklet';
      c.audioWorklet.addModule('vorka-audio.js').then(function () {
        audio.node = new AudioWorkletNode(c, 'vorka-output', { numberOfInputs: 0, outputChannelCount: [2] });
        audio.node.port.onmessage = function (e) {
          if (e.data.type === 'spent') audio.spare.push([e.data.samples, e.data.table]);
          if (e.data.type === 'alive') outputAlive();
          if (e.data.type === 'started') streamStarted(e.data.contextFrame);
          if (e.data.type === 'stats') audio.streamStats = e.data.stats;
        };
        audio.node.onprocessorerror = outputFailed;
        audio.node.connect(audio.output);
        outputReady();
      }).catch(useScriptProcessor);
    } else {
      useScriptProcessor();
    }
  }

  // ---- show clock and pause ----

  function clockMs() {
    const now = performance.now();
    anchorOnSound();
    if (!clock.anchored) {
      if (clock.audioBegunAt !== null) {
        // The music has started: the clock starts where it is heard (once
        // its first frame has played, at most ANCHOR_SETTLE_MS later).
        if (now - clock.audioBegunAt <= AUDIO_START_TIMEOUT_MS || audio.startFrame !== null) return NaN;
        clock.t0 = now;
        clock.anchor = 'timeout';
      } else if (clock.cardDecidedAt !== null) {
        // No card: the show runs from the moment that was known.
        clock.t0 = clock.cardDecidedAt;
        clock.anchor = 'silent';
      } else {
        return NaN;
      }
      clock.anchored = true;
    }
    clock.lastMs = (clock.pausedAt !== null ? clock.pausedAt : now) - clock.t0;
    return clock.lastMs;
  }

  function pause() {
    if (state !== 'running' || clock.pausedAt !== null) return;
    clock.pausedAt = performance.now();
    ++clock.resumeGeneration;
    ++stats.pauses;
    if (audio.context && audio.context.state === 'running') audio.context.suspend();
  }

  function resume() {
    if (clock.pausedAt === null) return;
    const generation = ++clock.resumeGeneration;
    const unpause = function (t0) {
      if (generation !== clock.resumeGeneration) return;  // hidden again meanwhile
      clock.t0 = t0;
      clock.pausedAt = null;
    };
    if (!audio.context || clock.anchor !== 'audio') {
      unpause(clock.t0 + (performance.now() - clock.pausedAt));
      return;
    }
    // Back on the sound's clock once it plays again: the stream stopped
    // while the context was suspended, and the pictures go on where it goes on.
    const c = audio.context;
    const before = c.getOutputTimestamp ? c.getOutputTimestamp().contextTime : c.currentTime;
    const giveUpAt = performance.now() + 1000;
    c.resume().then(function poll() {
      const ts = c.getOutputTimestamp ? c.getOutputTimestamp().contextTime : c.currentTime;
      if (ts > before || performance.now() > giveUpAt) {
        unpause(streamHeardT0());
        // The first output timestamps after a resume are still settling.
        setTimeout(function () {
          if (generation === clock.resumeGeneration && clock.pausedAt === null) clock.t0 = streamHeardT0();
        }, 300);
      } else {
        setTimeout(poll, 2);
      }
    }, function () {
      unpause(clock.t0 + (performance.now() - clock.pausedAt));
    });
  }

  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') pause(); else resume();
  });

  // ---- stepping: the show's steps run in the display frames ----
  //
  // The program's waits end at display frames: each frame runs every step
  // whose time the clock has reached (the program returns at once from a
  // wait that is due in the frame being run) and then draws the newest
  // picture, so the browser wakes once a frame, not once a refresh.

  const stepper = {
    waiter: null,          // {ms, wake}: the program waits until the clock reaches ms
    inFrame: false,
    frameClockMs: NaN,     // the show clock of the frame being run
    frameIntervalMs: 1000 / 60,
    lastFrameAt: null,
  };

  function waitUntil(ms, wake) {
    if (stepper.inFrame && ms <= stepper.frameClockMs) {
      wake();
      return;
    }
    stepper.waiter = { ms: ms, wake: wake };
    requestFrame();
  }

  // A boundary's picture, given when the next boundary is due (see
  // vorka_page_fate): seen (0), replaced by the next within this frame (1),
  // or skipped (2) because the next was due by the frame before this one,
  // which would have shown it had the page been on time.
  function fate(nextMs) {
    if (!stepper.inFrame) return 0;
    if (nextMs + stepper.frameIntervalMs <= stepper.frameClockMs) return 2;
    if (nextMs <= stepper.frameClockMs) {
      ++stats.superseded;
      return 1;
    }
    return 0;
  }

  // The sound output runs on its own clock, which in some browsers runs a
  // few hundred ppm off performance.now(): once a display frame the show
  // clock moves a small part of the way toward where the sound is heard, at
  // most SLEW_MAX_MS a frame, so the pictures follow the sound without a
  // visible jump and the show clock never runs backwards.
  // An output that stood still during the show (a sound server starting it
  // again, a device that changed) is heard that far behind the pictures
  // once it plays on: past CATCH_UP_MS the music leaves out what the
  // pictures passed meanwhile, as when it began late, instead of being
  // heard behind them for minutes while the clock slews.
  const SLEW_GAIN = 0.02;
  const SLEW_MAX_MS = 0.25;
  const CATCH_UP_MS = 50;
  function followSound() {
    if (clock.anchor !== 'audio' || clock.pausedAt !== null || audio.startFrame === null) return;
    if (audio.context.state !== 'running') return;
    const error = streamHeardT0() - clock.t0;
    if (!isFinite(error)) return;
    if (error > CATCH_UP_MS) {
      catchUpSound();
      return;
    }
    const step = Math.max(-SLEW_MAX_MS, Math.min(SLEW_MAX_MS, error * SLEW_GAIN));
    // Never behind a time the program has already read.
    clock.t0 = Math.min(clock.t0 + step, performance.now() - clock.lastMs);
  }

  function runDueSteps(frameTime) {
    if (stepper.lastFrameAt !== null) {
      // The display's own period is the shortest seen; longer ones are
      // frames the browser left out while the show ran on.
      const interval = frameTime - stepper.lastFrameAt;
      if (interval >= 4) stepper.frameIntervalMs = Math.min(stepper.frameIntervalMs, interval);
      if (state === 'running' && clock.pausedAt === null && clock.anchored) {
        stats.missedFrames += Math.max(0, Math.round(interval / stepper.frameIntervalMs) - 1);
      }
    }
    stepper.lastFrameAt = frameTime;
    const waiter = stepper.waiter;
    if (waiter === null) return;
    followSound();
    const now = clockMs();
    if (!(now >= waiter.ms)) return;  // NaN: the clock waits for the sound
    stepper.waiter = null;
    stepper.frameClockMs = now;
    stepper.inFrame = true;
    try {
      waiter.wake();
    } finally {
      stepper.inFrame = false;
    }
    measureOffset();
  }

  // How far the sound has drifted from the show's clock (every few frames:
  // the output's timestamp moves in steps of its own anyway).
  let offsetCountdown = 0;
  function measureOffset() {
    if (audio.startFrame === null || clock.pausedAt !== null || !clock.anchored) return;
    if (--offsetCountdown > 0) return;
    offsetCountdown = 4;
    const offset = streamHeardT0() - clock.t0;
    stats.avOffsetLastMs = offset;
    stats.avOffsetMaxMs = Math.max(stats.avOffsetMaxMs, Math.abs(offset));
  }

  // ---- starting and ending ----

  function requestStart() {
    if (state === 'running' || state === 'broken') return;
    // The gesture that starts the show is the one that may start the sound.
    if (audio.context && audio.context.state !== 'running') audio.context.resume().catch(function () {});
    stats.clickAt = performance.now();
    state = 'running';
    keyLatched = false;
    ui.showStarts();
    if (startWaiter !== null) {
      const wake = startWaiter;
      startWaiter = null;
      wake();
    } else {
      startPending = true;
    }
  }

  function toggleFullscreen() {
    const fullscreen = document.fullscreenElement || document.webkitFullscreenElement;
    if (fullscreen) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else {
      const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
      if (request) {
        const p = request.call(stage);
        if (p && p.catch) p.catch(function () {});
      }
    }
  }

  // Around a show, Tab moves between the controls (the credits, "play again",
  // the loop switch, the buttons under the picture) and the focused control
  // takes its own keys; every other key starts the show, as the cards say.
  function keyForControl(e) {
    if (e.key === 'Tab') return true;
    const t = e.target;
    if (t === credits) return /^(Arrow(Up|Down)|Page(Up|Down)|Home|End| )$/.test(e.key);
    if (t instanceof HTMLButtonElement || t instanceof HTMLInputElement) return e.key === ' ' || e.key === 'Enter';
    return false;
  }

  document.addEventListener('keydown', function (e) {
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
      // They belong to the window, as in the native program.
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (MODIFIERS.has(e.key) || e.repeat) return;
    if (state !== 'running' && keyForControl(e)) return;
    if (!e.ctrlKey && !e.metaKey) e.preventDefault();
    if (state !== 'running') {
      ignoredCode = e.code;
      requestStart();
    } else if (e.code !== ignoredCode) {
      keyLatched = true;
    }
  });
  document.addEventListener('keyup', function (e) {
    if (e.code === ignoredCode) ignoredCode = null;
  });
  stage.addEventListener('click', function (e) {
    if (state !== 'running' && !endCard.contains(e.target)) requestStart();
  });
  // On a touch screen a tap is the key; a mouse click stays none, as in the window.
  stage.addEventListener('pointerdown', function (e) {
    if (state === 'running' && e.pointerType === 'touch') {
      e.preventDefault();
      keyLatched = true;
    }
  });
  fullscreenButton.addEventListener('click', function (e) {
    e.stopPropagation();
    toggleFullscreen();
    fullscreenButton.blur();
  });

  // ---- the canvas ----

  const view = { image: null, pointer: 0, buffer: null };
  let frameRequested = false;
  let layoutNeeded = true;

  // A display frame while the show waits for one, or when there is a new
  // size to show.
  function requestFrame() {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(frame);
  }

  function relayout() {
    layoutNeeded = true;
    requestFrame();
  }

  function layout() {
    // The window's letterbox in the stage, in device pixels; the rest is black.
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(stage.clientWidth * dpr));
    const h = Math.max(1, Math.round(stage.clientHeight * dpr));
    const box = Module._vorka_letterbox(w, h) >> 2;
    const tw = HEAP32[box + 2];
    const th = HEAP32[box + 3];
    canvas.style.width = tw / dpr + 'px';
    canvas.style.height = th / dpr + 'px';
    if (canvas.width !== tw || canvas.height !== th) {
      canvas.width = tw;
      canvas.height = th;
      clearCanvas();
    }
    ui.drawPoster();
  }

  function clearCanvas() {
    context2d.fillStyle = '#000';
    context2d.fillRect(0, 0, canvas.width, canvas.height);
  }

  function frame(frameTime) {
    frameRequested = false;
    if (!runtimeInitialized) return;
    const began = performance.now();
    if (layoutNeeded) {
      layoutNeeded = false;
      layout();
    }
    runDueSteps(frameTime);
    const stepped = performance.now();
    draw();
    if (state === 'running') {
      const end = performance.now();
      ++stats.frames;
      stats.busyMs += end - began;
      stats.stepsMs += stepped - began;
      stats.drawMs += end - stepped;
    }
    if (stepper.waiter !== null) {
      requestFrame();
    } else {
      stepper.lastFrameAt = null;  // the frames stop here; no gap to count
    }
  }

  function draw() {
    const w = canvas.width;
    const h = canvas.height;
    const result = Module._vorka_draw(w, h);
    if (result === 0) return;
    const pixels = HEAPU32[result >> 2];
    const first = HEAP32[(result >> 2) + 1];
    const last = HEAP32[(result >> 2) + 2];
    if (first > last) return;
    if (view.image === null || view.buffer !== HEAPU8.buffer || view.pointer !== pixels ||
        view.image.width !== w || view.image.height !== h) {
      view.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4), w, h);
      view.buffer = HEAPU8.buffer;
      view.pointer = pixels;
    }
    const put = performance.now();
    context2d.putImageData(view.image, 0, 0, 0, first, w, last - first + 1);
    stats.putMs += performance.now() - put;
    stats.rowsPut += last - first + 1;
    ++stats.draws;
    if (stats.firstDrawAt === null) stats.firstDrawAt = performance.now();
  }

  // ---- the page around the show: the cards, the poster, mute, the loop ----

  const ui = (function () {
    const LOOP_PAUSE_MS = 5000;
    const coarse = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
    let muted = false;
    let loopTimer = null;
    let loopDue = 0;
    let countdown = null;
    const posterImage = new Image();

    if (coarse) {
      startLine.textContent = 'tap to start';
      howLine.textContent = 'a tap on the picture ends the show · the button: fullscreen';
    }
    loopSwitch.checked = loopParam;

    // On the picture's own box, scaled as the window scales: the largest
    // whole enlargement, sharp, then smoothly to the 4:3 box.
    function drawPoster() {
      const tw = canvas.width;
      const th = canvas.height;
      poster.style.width = canvas.style.width;
      poster.style.height = canvas.style.height;
      if (!posterImage.complete || posterImage.naturalWidth === 0) return;
      if (poster.width === tw && poster.height === th && poster.dataset.drawn === '1') return;
      poster.width = tw;
      poster.height = th;
      const w = posterImage.naturalWidth;
      const h = posterImage.naturalHeight;
      const k = Math.max(1, Math.min(Math.floor(tw / w), Math.floor(th / h)));
      const sharp = document.createElement('canvas');
      sharp.width = w * k;
      sharp.height = h * k;
      const s = sharp.getContext('2d');
      s.imageSmoothingEnabled = false;
      s.drawImage(posterImage, 0, 0, w * k, h * k);
      const p = poster.getContext('2d', { alpha: false });
      p.imageSmoothingEnabled = true;
      p.imageSmoothingQuality = 'high';
      p.drawImage(sharp, 0, 0, tw, th);
      poster.dataset.drawn = '1';
    }
    posterImage.onload = drawPoster;
    posterImage.src = 'poster.png';

    function setMuted(on) {
      muted = on;
      muteButton.textContent = on ? 'sound off' : 'sound on';
      muteButton.setAttribute('aria-pressed', on ? 'true' : 'false');
      // Only what reaches the speakers: the module, and the bars, play on.
      if (audio.output) audio.output.gain.value = on ? MUTED_GAIN : 1;
    }

    function cancelLoop() {
      if (loopTimer !== null) clearTimeout(loopTimer);
      if (countdown !== null) clearInterval(countdown);
      loopTimer = countdown = null;
      loopLine.hidden = true;
    }

    function showLoopLine() {
      const left = Math.max(0, Math.ceil((loopDue - performance.now()) / 1000));
      loopLine.textContent = 'the next show starts in ' + left + ' s';
      loopLine.hidden = false;
    }

    function armLoop() {
      cancelLoop();
      loopDue = performance.now() + LOOP_PAUSE_MS;
      showLoopLine();
      countdown = setInterval(showLoopLine, 250);
      loopTimer = setTimeout(function () {
        cancelLoop();
        if (state === 'ended' && loopSwitch.checked) requestStart();
      }, LOOP_PAUSE_MS);
    }

    muteButton.addEventListener('click', function (e) {
      e.stopPropagation();
      setMuted(!muted);
      muteButton.blur();
    });
    again.addEventListener('click', function (e) {
      e.stopPropagation();
      requestStart();
    });
    // Clicked, the switch gives the focus back, so that the next key starts
    // a show; reached by Tab, it keeps it.
    let switchClicked = false;
    loopSwitch.parentElement.addEventListener('pointerdown', function () { switchClicked = true; });
    loopSwitch.addEventListener('change', function () {
      // Switched off while waiting: the next show does not come.
      if (!loopSwitch.checked) cancelLoop();
      if (switchClicked) loopSwitch.blur();
      switchClicked = false;
    });

    return {
      muted: function () { return muted; },
      cancelLoop: cancelLoop,
      showStarts: function () {
        cancelLoop();
        card.hidden = true;
        endCard.hidden = true;
        poster.hidden = true;
      },
      // The end card over the poster; a show that ended by itself is followed
      // by the next when the loop is on, an early end ends the loop.
      showEnded: function (byItself) {
        poster.hidden = false;
        endCard.hidden = false;
        if (!byItself) loopSwitch.checked = false;
        if (loopSwitch.checked) armLoop();
      },
      drawPoster: drawPoster,
    };
  })();

  // ---- start-up ----

  if (location.protocol === 'file:') cannotStart('file');
  else if (typeof WebAssembly !== 'object') cannotStart('no WebAssembly');
  setUpAudio();
  Module.onRuntimeInitialized = relayout;
  if (typeof ResizeObserver === 'function') new ResizeObserver(relayout).observe(stage);
  window.addEventListener('resize', relayout);

  window.vorkaStats = function () {
    const c = audio.context;
    return Object.assign({}, stats, {
      state: state,
      anchor: clock.anchor,
      paused: clock.pausedAt !== null,
      // What the speakers get: 1, or MUTED_GAIN while muted.
      outputGain: audio.output ? audio.output.gain.value : null,
      audio: {
        kind: audio.kind, ready: audio.ready, state: c ? c.state : null, sampleRate: c ? c.sampleRate : null,
        baseLatency: c ? c.baseLatency : null, outputLatency: c ? c.outputLatency : null,
        contextTime: c ? c.currentTime : null, stream: audio.streamStats,
      },
    });
  };

  return {
    clockMs: clockMs,
    waitUntil: waitUntil,
    fate: fate,
    keyLatched: function () { return keyLatched; },
    keySeen: function (picture) { stats.keyPicture = picture; },
    // A fixed seed from the query, else a new one for every show.
    seed: function () {
      stats.seed = seedParam >= 0 ? seedParam : crypto.getRandomValues(new Uint32Array(1))[0];
      return stats.seed;
    },

    whenStartRequested: function (wakeUp) {
      if (startPending) {
        startPending = false;
        wakeUp();
        return;
      }
      startWaiter = wakeUp;
    },

    showBegins: function () {
      consoleArea.value = '';
      clock.anchored = false;
      clock.anchor = '';
      clock.beganAt = performance.now();
      clock.cardDecidedAt = null;
      clock.audioBegunAt = null;
      clock.pausedAt = null;
      clock.lastMs = -Infinity;
      stats.showBeganAt = clock.beganAt;
      ++stats.shows;
      stats.firstPictureAt = stats.firstDrawAt = stats.exitAt = stats.keyPicture = stats.exitCode = null;
      stats.pictures = stats.lastPicture = stats.skipped = stats.superseded = stats.draws = stats.pauses = 0;
      stats.frames = stats.busyMs = stats.missedFrames = 0;
      stats.stepsMs = stats.drawMs = stats.putMs = stats.rowsPut = 0;
      stats.avOffsetMaxMs = 0;
      stats.avOffsetLastMs = null;
      stats.soundSkippedMs = 0;
      stats.outputStartMs = stats.sound = null;
      audio.startFrame = null;
      if (document.visibilityState === 'hidden') pause();
    },

    showEnded: function (code) {
      state = 'ended';
      stats.exitAt = performance.now();
      stats.exitCode = code;
      // Ended by itself: no key check found a key (a key in the final fade is not one).
      ui.showEnded(code === 0 && stats.keyPicture === null);
      const h = hooks();
      if (h.onExit) h.onExit(code);
    },

    graphics: function (on) {
      if (!on) clearCanvas();
    },

    picture: function (n, screen, palette, skipped, changed) {
      ++stats.pictures;
      stats.lastPicture = n;
      stats.skipped = skipped;
      if (stats.firstPictureAt === null) stats.firstPictureAt = performance.now();
      const h = hooks();
      if (h.onPicture) h.onPicture(n, HEAPU8.subarray(screen, screen + 64000), HEAPU8.subarray(palette, palette + 768));
    },

    audioOpen: function (wake) {
      if (audio.kind === null) {
        stats.sound = 'no Web Audio';
        clock.cardDecidedAt = performance.now();
        wake(0);
        return;
      }
      audio.decide = wake;
      if (cardKnown()) {
        decideCard();
        return;
      }
      const left = Math.max(0, stats.clickAt + OUTPUT_START_TIMEOUT_MS - performance.now());
      audio.decideTimer = setTimeout(decideCard, left);
    },
    audioBegin: function () {
      clock.audioBegunAt = performance.now();
      send({ type: 'begin' });
    },
    // A tick of `count` stereo frames at HEAP16[at] on; the output converts
    // the samples, on its own thread.
    audioTick: function (at, count, firstFrame, volume) {
      const n = 2 * count;
      batchRoom(n);
      const batch = audio.batchSamples;
      const heap = HEAP16;
      for (let i = 0, o = audio.batchUsed; i < n; ++i) batch[o + i] = heap[at + i];
      audio.batchUsed += n;
      const t = 3 * audio.batchTicks++;
      audio.batchTable[t] = firstFrame;
      audio.batchTable[t + 1] = count;
      audio.batchTable[t + 2] = volume;
    },
    audioFlush: function () {
      if (audio.batchTicks === 0) return;
      const samples = audio.batchSamples;
      const table = audio.batchTable;
      send({ type: 'ticks', samples: samples, table: table, ticks: audio.batchTicks }, [samples.buffer, table.buffer]);
      audio.batchSamples = audio.batchTable = null;
      audio.batchUsed = audio.batchTicks = 0;
    },
    audioVolume: function (fromFrame, volume) {
      send({ type: 'volume', frame: fromFrame, volume: volume });
    },
    audioStop: function (atFrame) {
      send({ type: 'stop', frame: atFrame });
    },
  };
})();
