// SPDX-License-Identifier: MIT
// The pages in each of the browser engines Debian ships (tests/web/engines.js:
// Chromium, Firefox ESR, WebKitGTK), the same checks in each:
//  - the dialogue and the orbit, in the program's worker where the site is
//    cross-origin isolated and the engine can share memory with a worker,
//    and on the page's own thread where the server is a plain one: the
//    first question, the orbit and the status line; the frames a second
//    the browser shows while the orbit runs unpaced (at least 50), and how
//    long a key waits for the page's thread meanwhile (within a frame);
//  - a link's answers and pace, the pause, CTRL+C;
//  - the form controls drawn dark, as the page's colour scheme says;
//  - the guide for readers who do not read Japanese: opened by the
//    keyboard, in the reader's language;
//  - the 19 transcripts of tests/replay/cases.tsv: the main line replayed
//    in the engine's WebAssembly (both the page's build of the core and
//    the workers'), byte for byte the native build's;
//  - a screenshot of each engine's page, in SCREENSHOT_DIR;
//  - no error in any page: its uncaught exceptions, unhandled rejections
//    and, in WebKit, its console's errors (the site is served from a copy
//    whose pages record them: engines.js's checkedSite); a page with one
//    of each planted shows that they are seen.
// What only Chromium's own protocol can do (device emulation with touch,
// an input method's composition, the processor time of the page's thread,
// Lighthouse, the installability report) stays in page_test.js and
// browser_test.js.
//
//   node tests/web/engines_test.js SITE_DIR TOOLS_DIR NATIVE_DIR SCREENSHOT_DIR [ENGINE...]
//
// SITE_DIR is build-web/; TOOLS_DIR the folder of the browser replay tools
// (build-web/wasm: orbit_replay_web.js and orbit_replay_web_wasm_eh.js
// with their .wasm); NATIVE_DIR the native build's transcripts of the
// cases (scripts/replay.sh). ENGINES (default all three) may name some of
// chromium, firefox and webkit.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {startServer, decodePng} = require('./harness');
const {NAMES, launchEngine, checkedSite, withErrorRecorder} = require('./engines');

const [siteDir, toolsDir, nativeDir, shotDir, ...asked] = process.argv.slice(2);
if (!siteDir || !toolsDir || !nativeDir || !shotDir) {
  console.error('usage: node engines_test.js SITE_DIR TOOLS_DIR NATIVE_DIR SCREENSHOT_DIR [ENGINE...]');
  process.exit(2);
}
const engines = asked.length ? asked : NAMES;
fs.mkdirSync(shotDir, {recursive: true});

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok      ' : 'FAILED  ') + what);
  if (!ok) failures++;
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const FIRST_QUESTION = '実行します (y/n)?';
const STATUS_LINE = /^ *[0-9. ]+days accel:1\/ [0-9. ]+SER +Unit of time 1\/ 32 day$/;

/*** The page ***/

async function waitForRow(page, row, pattern, what, timeout = 20000) {
  const source = pattern instanceof RegExp ? pattern.source : null;
  const literal = pattern instanceof RegExp ? null : pattern;
  try {
    await page.waitFor((r, src, lit) => {
      const text = document.getElementById('text');
      const t = (text ? text.textContent.split('\n') : [])[r - 1] || '';
      return src !== null ? new RegExp(src).test(t) : t === lit;
    }, timeout, row, source, literal);
    return check(true, what);
  } catch (err) {
    const rows = await page.evaluate(() => document.getElementById('text').textContent.split('\n'));
    return check(false, `${what}: row ${row} reads ${JSON.stringify(rows[row - 1])}`);
  }
}

const stats = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.orbitStats)));

// Frames the browser showed and passes of the loop, a second, over `ms`.
async function rates(page, ms) {
  const s0 = await stats(page);
  const t0 = Date.now();
  await sleep(ms);
  const s1 = await stats(page);
  const seconds = (Date.now() - t0) / 1000;
  return {frames: (s1.frames - s0.frames) / seconds, paints: (s1.paints - s0.paints) / seconds,
          passes: (s1.passes - s0.passes) / seconds};
}

// How long keys wait for the page's thread: from the moment the test
// sends one (a Shift, which the program ignores) to its handler on the
// page, the longest of `count`. The driver's own time is in it: the test
// holds the wait while the orbit runs against the wait at a question:
// at most a frame (16.7 ms) more, and 3 ms for the driver's own jitter.
async function keyWaits(page, count) {
  await page.evaluate(() => {
    window.orbitKeyTimes = [];
    if (!window.orbitKeyListened) {
      window.orbitKeyListened = true;
      window.addEventListener('keydown', () => window.orbitKeyTimes.push(performance.timeOrigin + performance.now()),
                              {capture: true});
    }
  });
  const sent = [];
  for (let i = 0; i < count; i++) {
    sent.push(Date.now());
    await page.press('Shift');
    await sleep(97);
  }
  const handled = await page.evaluate(() => window.orbitKeyTimes);
  return {count: handled.length, longest: Math.max(...handled.map((t, i) => t - sent[i]))};
}

/*** The checks ***/

// The dialogue and the orbit where the program runs as `thread` says
// ('worker', 'page'; for an engine that shares no memory with a worker
// even when isolated, the page's thread there too).
async function orbit(engine, port, thread, figures) {
  const page = await engine.newPage();
  const where = `${engine.name}, ${thread === 'worker' ? 'isolated site' : 'plain server'}`;
  try {
    await page.goto(`http://127.0.0.1:${port}/ORBFINE.html?pace=0`);
    await waitForRow(page, 1, FIRST_QUESTION, `${where}: the first question on row 1`);
    const s = await stats(page);
    const isolated = await page.evaluate(() => window.crossOriginIsolated);
    const shares = await page.evaluate(() => typeof SharedArrayBuffer === 'function');
    const expected = thread === 'worker' && shares ? 'worker' : 'page';
    check(s.thread === expected, `${where}: the program runs on the ${s.thread === 'worker' ? "worker's" : "page's"} ` +
          `thread (cross-origin isolated: ${isolated}, SharedArrayBuffer: ${shares})`);
    const atRest = await keyWaits(page, 5);
    for (const answer of ['y', '1', '0', '1', '1']) {
      await page.type(answer);
      await page.press('Enter');
    }
    await waitForRow(page, 25, STATUS_LINE, `${where}: the orbit runs, the status line on row 25`);
    await sleep(1000);
    const r = await rates(page, 3000);
    const keys = await keyWaits(page, 10);
    const key = `${engine.name} ${s.thread}`;
    if (!(key in figures.frames)) figures.frames[key] = {frames: r.frames, paints: r.paints, passes: r.passes, keys};
    check(r.frames >= 50, `${where}: ${r.frames.toFixed(1)} frames a second shown while the orbit runs ` +
          `(${r.paints.toFixed(1)} painted, ${Math.round(r.passes)} passes a second; at least 50)`);
    keys.atRest = atRest.longest;
    check(keys.count === 10 && keys.longest <= atRest.longest + 1000 / 60 + 3,
          `${where}: keys answered within a frame while it runs (the longest of ${keys.count} waited ` +
          `${keys.longest.toFixed(1)} ms, ${atRest.longest.toFixed(1)} ms at a question)`);
    if (thread === 'worker') await page.screenshot(path.join(shotDir, `engine-${engine.name}-orbit.png`));
    check(page.errors.length === 0, `${where}: no error in the page` + (page.errors.length ? ': ' + page.errors.join('; ') : ''));
  } finally {
    await page.close();
  }
}

// The page at a question: its form controls drawn dark as its colour
// scheme says (a light list on the dark page is hard to read), no key row
// where the engine tells of no touch screen, and the guide opened by the
// keyboard, in the reader's language (English here), remembered.
async function controls(engine, port) {
  const where = engine.name;
  const address = `http://127.0.0.1:${port}/ORBWIDE.html`;
  // Each visit in a tab of its own (reloads are the service worker's
  // checks).
  let page = await engine.newPage();
  try {
    await page.goto(address);
    await waitForRow(page, 1, FIRST_QUESTION, `${where}: the first question`);
    await sleep(500);  // the frame composited (the text beside the canvas comes first)
    const file = path.join(shotDir, `engine-${engine.name}.png`);
    await page.screenshot(file);
    const shot = decodePng(fs.readFileSync(file));
    const box = await page.evaluate(() => {
      const r = document.getElementById('pace').getBoundingClientRect();
      const c = document.getElementById('screen').getBoundingClientRect();
      return {left: r.left, top: r.top, width: r.width, height: r.height,
              scheme: getComputedStyle(document.getElementById('pace')).colorScheme,
              ratio: window.devicePixelRatio, canvas: {left: c.left, top: c.top, scale: c.width / 640}};
    });
    // The first question as the screen shows it: white letters in the
    // console's row 1, columns 1 to 17.
    let lit = 0;
    const c = box.canvas;
    for (let y = 0; y < 16; y++) {
      for (let x = 0; x < 136; x++) {
        const [r, g, b] = shot.at(Math.floor((c.left + (x + 0.5) * c.scale) * box.ratio),
                                  Math.floor((c.top + (y + 0.5) * c.scale) * box.ratio));
        if (r > 200 && g > 200 && b > 200) lit++;
      }
    }
    check(lit > 100, `${where}: the screenshot shows the first question drawn on row 1 (${lit} lit pixels)`);
    // The list's face, its border left out: the mean brightness of its
    // pixels (its light letters among them).
    let sum = 0, n = 0;
    for (let y = Math.ceil((box.top + 3) * box.ratio); y < (box.top + box.height - 3) * box.ratio; y++) {
      for (let x = Math.ceil((box.left + 3) * box.ratio); x < (box.left + box.width - 3) * box.ratio; x++) {
        const [r, g, b] = shot.at(x, y);
        sum += 0.299 * r + 0.587 * g + 0.114 * b;
        n++;
      }
    }
    const brightness = n ? sum / n : 255;
    check(box.scheme === 'dark' && brightness < 100,
          `${where}: the Pace list drawn dark (colour scheme ${box.scheme}, mean brightness ${brightness.toFixed(0)} ` +
          'of 255; at most 100)');
    const touch = await page.evaluate(() => ({signals: OrbitKeyRow.touchScreen(),
                                             hidden: document.getElementById('keypad').hidden}));
    check(!touch.signals && touch.hidden, `${where}: no touch screen said, no key row at first`);

    // The guide: Tab from the console to its button, Enter opens it.
    const guide = () => page.evaluate(() => {
      const region = document.getElementById('guide');
      const button = document.getElementById('guide-button');
      return {focused: document.activeElement && document.activeElement.id, expanded: button.getAttribute('aria-expanded'),
              shown: !region.hidden && region.getBoundingClientRect().height > 0, lang: region.lang,
              heading: (region.querySelector('h2') || {}).textContent, label: button.textContent};
    });
    let g = await guide();
    check(!g.shown && g.expanded === 'false', `${where}: the guide closed at first`);
    for (let i = 0; i < 12 && g.focused !== 'guide-button'; i++) {
      await page.press('Tab');
      g = await guide();
    }
    check(g.focused === 'guide-button', `${where}: Tab reaches the ${g.label} button`);
    await page.press('Enter');
    await sleep(200);
    g = await guide();
    check(g.shown && g.expanded === 'true' && g.lang === 'en' && g.heading === 'What the console asks',
          `${where}: Enter opens the guide (aria-expanded ${g.expanded}, language ${g.lang}: "${g.heading}")`);
    await page.screenshot(path.join(shotDir, `engine-${engine.name}-guide.png`));
    await page.close();
    page = await engine.newPage();
    await page.goto(address);
    await waitForRow(page, 1, FIRST_QUESTION, `${where}: the page again`);
    g = await guide();
    check(g.shown && g.expanded === 'true', `${where}: the guide still open on the next visit`);
    await page.evaluate(() => document.getElementById('guide-button').click());
    g = await guide();
    check(!g.shown && g.expanded === 'false', `${where}: the button closes it`);
    check(page.errors.length === 0, `${where}: no error in the page` + (page.errors.length ? ': ' + page.errors.join('; ') : ''));
  } finally {
    await page.close();
  }
}

// The controls and the dialogue's ends: a link's answers and pace, the
// pause, CTRL+C.
async function dialogue(engine, port, thread) {
  const where = `${engine.name}, ${thread === 'worker' ? 'isolated site' : 'plain server'}`;
  let page = await engine.newPage();
  try {
    await page.goto(`http://127.0.0.1:${port}/ORBWIDE.html?answers=y,1,0,1,1&pace=2000`);
    await waitForRow(page, 25, /Unit of time 1\/ 8 day$/, `${where}: a link's answers launch ORBWIDE`);
    await sleep(500);
    const paced = await rates(page, 2000);
    check(Math.abs(paced.passes - 2000) <= 200, `${where}: the link's pace holds (${paced.passes.toFixed(0)} passes a second)`);
    await page.click('#pause-button');
    await sleep(200);
    const paused = await rates(page, 1000);
    const label = await page.evaluate(() => document.getElementById('pause-button').textContent);
    check(paused.passes === 0 && label === 'Resume', `${where}: Pause stops the loop (${paused.passes} passes a second; "${label}")`);
    await page.click('#pause-button');
    await sleep(300);
    check((await rates(page, 1000)).passes > 1000, `${where}: Resume goes on`);
    await page.close();
    page = await engine.newPage();
    await page.goto(`http://127.0.0.1:${port}/ORBFINE.html`);
    await waitForRow(page, 1, FIRST_QUESTION, `${where}: a fresh page`);
    await page.type('y');
    await page.press('Enter');
    await waitForRow(page, 2, 'Stop by How minites 1~10 ?', `${where}: the minutes question`);
    await page.type('1');
    await page.control('c');
    await waitForRow(page, 2, 'Stop by How minites 1~10 ? 1*Break*', `${where}: CTRL+C shows *Break* after the 1`);
    await waitForRow(page, 3, '何かキーを押してください', `${where}: then the key wait`);
    check(page.errors.length === 0, `${where}: no error in the page` + (page.errors.length ? ': ' + page.errors.join('; ') : ''));
  } finally {
    await page.close();
  }
}

/*** The transcripts ***/

// The cases of tests/replay/cases.tsv: name, program, clock start, clock
// readings a second, and the answers as bytes (printf %b escapes).
function cases() {
  const text = fs.readFileSync(path.join(__dirname, '..', 'replay', 'cases.tsv'), 'latin1');
  const unescape = (s) => s.replace(/\\(x[0-9a-fA-F]{1,2}|0[0-7]{0,3}|.)/g, (all, e) => {
    if (e[0] === 'x') return String.fromCharCode(parseInt(e.slice(1), 16));
    if (e[0] === '0') return String.fromCharCode(parseInt(e, 8) & 0xFF);
    const plain = {n: '\n', t: '\t', r: '\r', a: '\x07', b: '\b', f: '\f', v: '\v', '\\': '\\'};
    return e in plain ? plain[e] : all;
  });
  return text.split('\n').filter((l) => l !== '' && !l.startsWith('#')).map((l) => {
    const [name, program, start, rate, answers] = l.split('\t');
    return {name, program, start, rate, input: Array.from(unescape(answers), (c) => c.charCodeAt(0))};
  });
}

// A folder of its own for the replay page: the two builds of the tool and
// a page that loads them.
function replaySite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orbit-replay-'));
  for (const name of ['orbit_replay_web', 'orbit_replay_web_wasm_eh']) {
    for (const ext of ['.js', '.wasm']) fs.copyFileSync(path.join(toolsDir, name + ext), path.join(dir, name + ext));
  }
  fs.writeFileSync(path.join(dir, 'replay.html'),
                   '<!doctype html><meta charset="utf-8"><title>replay</title>' +
                   '<script src="orbit_replay_web.js"></script><script src="orbit_replay_web_wasm_eh.js"></script>');
  // A page with an error of each kind, recorded as the checks' site records
  // them: what the checks' "no error in the page" must see.
  fs.writeFileSync(path.join(dir, 'errors.html'), withErrorRecorder(
      '<!doctype html><html><head><meta charset="utf-8"><title>errors</title></head><body><script>' +
      'setTimeout(function() { throw new Error("planted exception"); }, 0);' +
      'Promise.reject(new Error("planted rejection"));' +
      'console.error("planted console error");' +
      '</script></body></html>'));
  return dir;
}

// The errors of a page are seen: an uncaught exception and an unhandled
// rejection in every engine, and a console error in WebKit (where the page
// records them itself).
async function errorsSeen(engine, port) {
  const page = await engine.newPage();
  try {
    await page.goto(`http://127.0.0.1:${port}/errors.html`);
    const planted = ['planted exception', 'planted rejection', ...(engine.name === 'webkit' ? ['planted console error'] : [])];
    const until = Date.now() + 5000;
    const seen = () => planted.filter((p) => page.errors.some((e) => e.includes(p)));
    while (seen().length < planted.length && Date.now() < until) {
      await page.evaluate(() => document.readyState);  // (WebKit's errors are read at each call)
      await sleep(100);
    }
    check(seen().length === planted.length,
          `${engine.name}: a page's errors are seen (${seen().length} of ${planted.length} planted: ${page.errors.join('; ')})`);
  } finally {
    await page.close();
  }
}

// Every case replayed in the engine's WebAssembly by both builds of the
// core, against the native build's transcripts.
async function transcripts(engine, port, figures) {
  const page = await engine.newPage();
  try {
    await page.goto(`http://127.0.0.1:${port}/replay.html`);
    let same = 0, sameEh = 0;
    const all = cases();
    for (const c of all) {
      const native = fs.readFileSync(path.join(nativeDir, c.name + '.txt'));
      for (const factory of ['OrbitReplay', 'OrbitReplayWasmEh']) {
        const got = await page.evaluate(async (name, args, input) => {
          const out = [];
          let at = 0;
          const status = await new Promise((resolve, reject) => {
            window[name]({arguments: args, stdin: () => (at < input.length ? input[at++] : null),
                          stdout: (b) => { if (b !== null) out.push(b & 0xFF); }, stderr: () => {},
                          onExit: resolve, onAbort: (what) => reject(new Error('aborted: ' + what))})
              .catch(reject);
          });
          return {status, bytes: btoa(String.fromCharCode.apply(null, out))};
        }, factory, [c.program, c.start, c.rate], c.input);
        const bytes = Buffer.from(got.bytes, 'base64');
        if (bytes.equals(native)) {
          if (factory === 'OrbitReplay') same++; else sameEh++;
        } else {
          const a = native.toString('latin1').split('\n'), b = bytes.toString('latin1').split('\n');
          const at = a.findIndex((line, i) => line !== b[i]);
          check(false, `${engine.name}: ${c.name} (${factory}) differs from the native transcript: line ` +
                       `${at + 1} reads ${JSON.stringify(b[at])}, the native ${JSON.stringify(a[at])}`);
        }
      }
    }
    figures.transcripts[engine.name] = {cases: all.length, same, sameEh};
    check(same === all.length && sameEh === all.length,
          `${engine.name}: the ${all.length} transcripts of tests/replay/cases.tsv, replayed in its WebAssembly, ` +
          `the native build's byte for byte (${same} by the page's build of the core, ${sameEh} by the workers')`);
  } finally {
    await page.close();
  }
}

// Every check of one engine, in a browser of its own.
async function engineChecks(name, figures, replayPort, isolatedPort) {
  const engine = await launchEngine(name);
  figures.versions[name] = engine.version;
  console.log(`== ${name}: ${engine.version}`);
  try {
    await errorsSeen(engine, replayPort);
    await transcripts(engine, replayPort, figures);
    await controls(engine, isolatedPort);
    await dialogue(engine, isolatedPort, 'worker');
    await orbit(engine, isolatedPort, 'worker', figures);
    // A plain server of its own (another origin: no service worker
    // from the isolated one).
    const plain = await startServer(site.dir, {isolated: false});
    try {
      await orbit(engine, plain.port, 'page', figures);
      await dialogue(engine, plain.port, 'page');
    } finally {
      plain.server.kill();
    }
  } finally {
    // A hung browser may not answer its end either: its processes go all
    // the same.
    await engine.close().catch((err) => console.log(`   (${name} did not close: ${err.message})`));
  }
}

// The site served: a copy whose pages record their errors (WebKit's
// driver tells of none).
let site = null;

async function main() {
  site = checkedSite(siteDir);
  const isolated = await startServer(site.dir);
  const figures = {frames: {}, seconds: {}, versions: {}, transcripts: {}, hangs: {}};
  const replayDir = replaySite();
  const replay = await startServer(replayDir, {isolated: false});
  try {
    for (const name of engines) {
      const t0 = Date.now();
      const before = failures;
      // A browser that hangs is started afresh, once, and its checks run
      // again from the start (what it checked before it hung is not kept).
      for (let attempt = 1; ; attempt++) {
        try {
          await engineChecks(name, figures, replay.port, isolated.port);
          break;
        } catch (err) {
          if (!err.hung || attempt > 1) throw err;
          console.log(`== ${name} hung (${err.message}): once more, afresh`);
          failures = before;
          figures.hangs[name] = (figures.hangs[name] || 0) + 1;
        }
      }
      figures.seconds[name] = (Date.now() - t0) / 1000;
    }
  } finally {
    isolated.server.kill();
    replay.server.kill();
    fs.rmSync(replayDir, {recursive: true, force: true});
    site.remove();
  }
  console.log('\nfigures:');
  for (const name of engines) {
    console.log(`  ${name} (${figures.versions[name]}): ${figures.seconds[name].toFixed(0)} s` +
                (figures.hangs[name] ? `, started afresh after a hang` : ''));
  }
  for (const [name, t] of Object.entries(figures.transcripts)) {
    console.log(`  transcripts in ${name}: ${t.cases} cases, ${t.same} the native build's by the page's core, ` +
                `${t.sameEh} by the workers' core`);
  }
  for (const [key, f] of Object.entries(figures.frames)) {
    console.log(`  frames a second shown while the orbit runs, ${key}'s thread: ${f.frames.toFixed(1)} ` +
                `(${f.paints.toFixed(1)} painted; target at least 50); keys waited at most ${f.keys.longest.toFixed(1)} ms (${f.keys.atRest.toFixed(1)} ms at a question)`);
  }
  if (failures) {
    console.log(`\n${failures} check(s) failed`);
    process.exit(1);
  }
  console.log('\nall engine checks passed; screenshots in ' + shotDir);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
