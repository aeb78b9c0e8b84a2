// Where the page's own time goes: the show in headless chromium (software
// canvas), the renderer's main thread sampled by chromium's profiler over
// some seconds of the show, its self time summed by function. For names in
// the WebAssembly, profile a page linked with --profiling-funcs (the
// default page has none). Not part of CI: a measurement.
//
//   node bench/page_profile.mjs [SECONDS] [PAGE_DIR] [WIDTHxHEIGHT] [SKIP_SECONDS]
//     (defaults: 20, build-web, 640x480, 3; PROFILE=0: only the page's own
//     figures, without the profiler's overhead)
//
// Needs the page and the browser tests' packages (./web.sh test installs them).
import path from 'node:path';

import { launchChromiumSized, openPageSized, root, servePage } from '../tests/web/support.mjs';

const seconds = Number(process.argv[2] || 20);
const dir = path.resolve(process.argv[3] || path.join(root, 'build-web'));
const [width, height] = (process.argv[4] || '640x480').split('x').map(Number);
const skip = Number(process.argv[5] ?? 3);

const { server, origin } = await servePage(dir);
const { browser, close } = await launchChromiumSized(width, height);
try {
  const page = await openPageSized(browser, origin, width, height);
  await page.mouse.click(width / 2, height / 2);
  await new Promise((r) => setTimeout(r, skip * 1000));
  const cdp = await page.createCDPSession();
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  const before = await page.evaluate(() => vorkaStats());
  const profiling = process.env.PROFILE !== '0';
  if (profiling) await cdp.send('Profiler.start');
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const { profile: p } = profiling ? await cdp.send('Profiler.stop') : { profile: { nodes: [], samples: [], timeDeltas: [] } };
  const after = await page.evaluate(() => vorkaStats());
  const perRefresh = (key) => ((after[key] - before[key]) / ((after.pictures + after.skipped) - (before.pictures + before.skipped))).toFixed(3);
  console.log(`own work ${perRefresh('busyMs')} ms per refresh: steps ${perRefresh('stepsMs')}, drawing ${perRefresh('drawMs')}, ` +
    `of it putImageData ${perRefresh('putMs')}`);
  if (profiling) {

    const byId = new Map(p.nodes.map((n) => [n.id, n]));
    const parent = new Map();
    for (const n of p.nodes) for (const c of n.children || []) parent.set(c, n.id);
    const nameOf = (node) => {
      const f = node.callFrame;
      return `${f.functionName || '(anonymous)'} ${f.url ? path.basename(f.url) : ''}${f.url ? `:${f.lineNumber + 1}` : ''}`;
    };
    const focus = process.env.FOCUS ? new RegExp(process.env.FOCUS) : null;
    const under = new Map();
    const self = new Map();
    const inclusive = new Map();
    let total = 0;
    for (let i = 0; i < p.samples.length; ++i) {
      const node = byId.get(p.samples[i]);
      const dt = (p.timeDeltas[i + 1] ?? 0) / 1000;  // the time until the next sample, in ms
      const name = nameOf(node);
      self.set(name, (self.get(name) || 0) + dt);
      const seen = new Set();
      for (let id = node.id; id !== undefined; id = parent.get(id)) {
        const n = nameOf(byId.get(id));
        if (seen.has(n)) continue;
        seen.add(n);
        inclusive.set(n, (inclusive.get(n) || 0) + dt);
      }
      total += dt;
      if (focus) {
        // What the focused function's time went to: the callee on the path, or itself.
        let child = null;
        for (let id = node.id; id !== undefined; id = parent.get(id)) {
          const n = nameOf(byId.get(id));
          if (focus.test(n)) {
            // FOCUS_SELF=1: by the function the sample was in, anywhere below.
            const key = process.env.FOCUS_SELF === '1' ? name : child === null ? '(self)' : child;
            under.set(key, (under.get(key) || 0) + dt);
            break;
          }
          child = n;
        }
      }
    }
    const refreshes = (after.pictures + after.skipped) - (before.pictures + before.skipped);
    const busy = after.busyMs - before.busyMs;
    const frames = after.frames - before.frames;
    console.log(`${width}x${height}, ${seconds} s from ${skip} s into the show: ${refreshes} refreshes, ${frames} display frames, ` +
      `${after.draws - before.draws} draws; the page's frame callbacks ${(busy / refreshes).toFixed(3)} ms per refresh`);
    const busyNames = [...self].filter(([n]) => !/^\((idle|program|garbage collector)\)/.test(n));
    const scripted = busyNames.reduce((a, [, t]) => a + t, 0);
    console.log(`sampled ${total.toFixed(0)} ms: script ${scripted.toFixed(1)} ms (${(scripted / refreshes).toFixed(3)} ms per refresh), ` +
      `(program) ${(self.get('(program) ') || 0).toFixed(1)} ms, (garbage collector) ${(self.get('(garbage collector) ') || 0).toFixed(1)} ms`);
    console.log('inclusive:');
    const topIn = [...inclusive].filter(([n]) => !/^\((idle|program|garbage collector|root)\)/.test(n))
      .sort((a, b) => b[1] - a[1]).slice(0, 25);
    for (const [name, t] of topIn) {
      console.log(`${(t / refreshes * 1000).toFixed(1).padStart(8)} us/refresh  ${name}`);
    }
    if (focus) {
      console.log(`under ${focus}:`);
      for (const [name, t] of [...under].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
        console.log(`${(t / refreshes * 1000).toFixed(1).padStart(8)} us/refresh  ${name}`);
      }
    }
    console.log('self:');
    const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 40);
    for (const [name, t] of top) {
      console.log(`${(t / refreshes * 1000).toFixed(1).padStart(8)} us/refresh ${(100 * t / total).toFixed(2).padStart(6)} %  ${name}`);
    }
  }
} finally {
  await close();
  server.close();
}
