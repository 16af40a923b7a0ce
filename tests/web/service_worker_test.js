// SPDX-License-Identifier: MIT
// The pages under their service worker (displays/web/service_worker.js),
// in Chromium and in Firefox ESR (puppeteer-core over WebDriver BiDi), and
// the first visit, the tabs, offline and updates in WebKitGTK too
// (tests/web/engines.js: WebKitWebDriver through selenium-webdriver), each
// from a cross-origin isolated server and from a plain one:
//  - the first visit: what the server sends until the page is at its first
//    question and the service worker holds what it runs (printed, at most
//    0.7 MB), and that only the build this browser runs is kept;
//  - the tab of the first visit fetches, reloads and navigates, and so
//    does a second tab, each running on its own; with the server gone,
//    the first tab reloads, runs and shows the licences;
//  - updates (isolated servers): version A visited, then version B served:
//    the next visit says that a new version is ready, a page of A is never
//    given a file of B, the button loads B, and A's cache goes;
//  - a worker that dies mid-run: the page says so and loads itself again;
//  - no error in any page (WebKit's pages, served from copies that record
//    their errors, are read as their tabs close).
//
//   node tests/web/service_worker_test.js SITE_DIR [ENGINE...]
//
// ENGINE is chromium, firefox or webkit (all three by default; the
// environment's CHROMIUM and FIREFOX name the browsers). WebKitGTK runs the
// program on the page's thread only (it has no SharedArrayBuffer), so a
// worker that dies cannot happen there, and the build it keeps is the
// page's. SITE_DIR is build-web/; the
// notice of a new version and the page of a worker that died are saved in
// its screenshots/ (update-ENGINE.png, worker-died-ENGINE.png).
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {launchEngine, checkedSite, recordErrors} = require('./engines');

const ROOT = path.join(__dirname, '..', '..');
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FIRST_QUESTION = '実行します (y/n)?';
const FIRST_VISIT_LIMIT = 700000;  // bytes

const [siteDir, ...engineArgs] = process.argv.slice(2);
if (!siteDir) {
  console.error('usage: node service_worker_test.js SITE_DIR [chromium|firefox|webkit ...]');
  process.exit(2);
}
const engines = engineArgs.length ? engineArgs : ['chromium', 'firefox', 'webkit'];
const shotDir = path.join(siteDir, 'screenshots');
fs.mkdirSync(shotDir, {recursive: true});

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok      ' : 'FAILED  ') + what);
  if (!ok) failures++;
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/*** The server: scripts/serve_site.py, saying what it sent ***/

function startServer(dir, isolated, port = 0) {
  return new Promise((resolve, reject) => {
    const args = ['-u', path.join(ROOT, 'scripts', 'serve_site.py'), '--log-bytes', '--port', String(port)];
    if (!isolated) args.push('--not-isolated');
    const server = childProcess.spawn('python3', [...args, dir], {stdio: ['ignore', 'pipe', 'pipe']});
    const served = {server, port: 0, sent: []};
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      let nl;
      while ((nl = seen.indexOf('\n')) >= 0) {
        const line = seen.slice(0, nl);
        seen = seen.slice(nl + 1);
        const m = /^sent (\S+) (\d+)$/.exec(line);
        if (m) served.sent.push({path: m[1], bytes: Number(m[2])});
        const p = /port (\d+)$/.exec(line);
        if (p && !served.port) {
          served.port = Number(p[1]);
          resolve(served);
        }
      }
    });
    server.stderr.resume();
    server.on('error', reject);
    setTimeout(() => reject(new Error('the static server did not start')), 10000);
  });
}

function stopServer(served) {
  return new Promise((resolve) => {
    served.server.on('exit', resolve);
    served.server.kill();
  });
}

/*** The browsers ***/

async function launch(engine) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `orbit-sw-${engine}-`));
  let browser;
  if (engine === 'firefox') {
    browser = await puppeteer.launch({browser: 'firefox', protocol: 'webDriverBiDi', executablePath: FIREFOX,
                                      headless: true, userDataDir: profile});
  } else {
    const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({executablePath: CHROMIUM, headless: true, args});
  }
  if (process.env.SW_TEST_DEBUG && engine === 'chromium') {
    browser.on('targetcreated', async (t) => {
      if (t.type() !== 'service_worker') return;
      const w = await t.worker();
      w.on('console', (m) => console.log('service worker says:', m.text()));
    });
  }
  return {browser, profile};
}

async function open(browser, name, address) {
  const page = await browser.newPage();
  page.on('pageerror', (err) => check(false, `${name}: no error in the page: ${err.message}`));
  await page.setViewport({width: 1400, height: 900});
  await page.goto(address);
  return page;
}

// A tab in either kind of browser: puppeteer's page, or a page of
// tests/web/engines.js (WebKit), as {goto, evaluate, waitFor, reload,
// typeLine, click, clickAndLoad (a click that loads a document, and the
// wait for it), screenshot, bringToFront, close}. A WebKit page's errors
// (recorded by the pages of engines.js's checkedSite) fail a check when
// its tab closes; puppeteer's, as they come.
async function openTab(browser, name, address) {
  if (browser.name !== 'webkit') {
    const page = await open(browser, name, address);
    return {goto: (a) => page.goto(a), evaluate: (fn, ...args) => page.evaluate(fn, ...args),
            waitFor: async (fn, timeout, ...args) => { await page.waitForFunction(fn, {timeout, polling: 50}, ...args); },
            reload: () => page.reload(), typeLine: (text) => typeLine(page, text),
            click: (selector) => page.click(selector),
            clickAndLoad: async (selector) => { await Promise.all([page.waitForNavigation(), page.click(selector)]); },
            screenshot: (file) => page.screenshot({path: file}),
            bringToFront: () => page.bringToFront(), close: () => page.close()};
  }
  const page = await browser.newPage(1400, 900);
  await page.goto(address);
  return {goto: page.goto, evaluate: page.evaluate, waitFor: page.waitFor, reload: page.reload, click: page.click,
          screenshot: page.screenshot, bringToFront: page.bringToFront,
          // The document marked, then the mark gone and the new one loaded.
          clickAndLoad: async (selector) => {
            await page.evaluate(() => { window.orbitTestLeft = true; });
            await page.click(selector);
            const until = Date.now() + 20000;
            for (;;) {
              try {
                if (await page.evaluate(() => !window.orbitTestLeft && document.readyState === 'complete')) return;
              } catch (err) {
                // Between two documents.
              }
              if (Date.now() > until) throw new Error(`clicking ${selector} loaded no new document`);
              await sleep(100);
            }
          },
          close: async () => {
            try {
              await page.close();
            } finally {
              check(page.errors.length === 0, `${name}: no error in the page` +
                    (page.errors.length ? ': ' + page.errors.join('; ') : ''));
            }
          },
          typeLine: async (text) => {
            await page.type(text);
            await page.press('Enter');
          }};
}

async function row(page, r) {
  return page.evaluate((n) => (document.getElementById('text').textContent.split('\n')[n - 1] || ''), r);
}

async function waitForRow(page, r, pattern, what, timeout = 20000) {
  const test = (t) => (pattern instanceof RegExp ? pattern.test(t) : t === pattern);
  const until = Date.now() + timeout;
  let t = '';
  while (Date.now() < until) {
    try {
      t = await row(page, r);
      if (test(t)) return check(true, what);
    } catch (err) {
      // Between two documents (a reload).
    }
    await sleep(100);
  }
  return check(false, `${what}: row ${r} reads ${JSON.stringify(t)}`);
}

async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// A fetch from the page: its status, or the error's message.
async function fetchStatus(page, address) {
  return page.evaluate(async (a) => fetch(a).then((r) => r.status, (e) => String(e.message || e)), address);
}

// Until the service worker controls the page and keeps `names` in the
// page's version's cache; then what the cache holds.
async function waitForKept(page, names, timeout = 20000) {
  const until = Date.now() + timeout;
  let kept = [];
  while (Date.now() < until) {
    kept = await page.evaluate(async () => {
      if (!navigator.serviceWorker.controller) return [];
      const v = document.querySelector('meta[name="orbit-version"]').content;
      if (!(await caches.has('orbit-' + v))) return [];
      const cache = await caches.open('orbit-' + v);
      return (await cache.keys()).map((r) => new URL(r.url).pathname.replace(/^.*\//, ''));
    });
    if (names.every((n) => kept.includes(n))) return kept;
    await sleep(200);
  }
  return kept;
}

/*** The first visit, the tabs, offline ***/

async function visits(engine, browser, isolated, dir = siteDir) {
  const kind = `${engine}, ${isolated ? 'isolated' : 'plain'} server`;
  const served = await startServer(dir, isolated);
  const base = `http://127.0.0.1:${served.port}/`;
  let first = null;
  try {
    first = await openTab(browser, `${kind}, first tab`, base + 'ORBFINE.html');
    await waitForRow(first, 1, FIRST_QUESTION, `${kind}: first visit, the first question`);
    const thread = await first.evaluate(() => window.orbitStats.thread);
    const build = thread === 'worker' ? ['ORBFINE-worker.js', 'ORBFINE-worker.wasm'] : ['ORBFINE.wasm'];
    const other = thread === 'worker' ? ['ORBFINE.wasm'] : ['ORBFINE-worker.js', 'ORBFINE-worker.wasm'];
    const kept = await waitForKept(first, ['ORBFINE.html', 'ORBFINE.js', 'LICENSE.txt', 'copyright.txt', ...build]);
    const bytes = served.sent.reduce((sum, s) => sum + s.bytes, 0);
    check(build.every((n) => kept.includes(n)) && !other.some((n) => kept.includes(n)) &&
          !kept.some((n) => n.startsWith('ORBWIDE.') && n !== 'ORBWIDE.html' && n !== 'ORBWIDE.webmanifest'),
          `${kind}: the service worker keeps the ${thread}'s build and the licences, not the other build: ` +
          kept.sort().join(' '));
    console.log(`figure: first visit, ${kind}: ${bytes} bytes sent by the server`);
    // WebKitGTK's WebDriver session (the MiniBrowser's automation mode)
    // keeps its data in memory only, with no HTTP cache: the service
    // worker's check of a program's file that the page has just loaded
    // cannot be answered "not modified", as a browser's HTTP cache lets it
    // be, and gets the whole file again. There the limit is for each
    // program file counted once (what a browser with an HTTP cache sends).
    let weighed = bytes;
    if (engine === 'webkit') {
      const seen = new Set();
      weighed = served.sent.reduce((sum, s) => {
        const again = s.path.includes('?v=') && seen.has(s.path);
        seen.add(s.path);
        return again ? sum : sum + s.bytes;
      }, 0);
      console.log(`figure: first visit, ${kind}: ${weighed} bytes with each program file once`);
    }
    check(weighed <= FIRST_VISIT_LIMIT, `${kind}: a first visit transfers ${(weighed / 1e6).toFixed(3)} MB ` +
          `(${served.sent.length} answers${weighed !== bytes ? ', each program file once' : ''}; ` +
          `at most ${FIRST_VISIT_LIMIT / 1e6} MB)`);
    if (process.env.SW_TEST_DEBUG) console.log(served.sent.map((x) => x.path + ' ' + x.bytes).join('\n'));

    // The first tab goes on working under the service worker.
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push(await fetchStatus(first, 'LICENSE.txt?' + i));
    check(statuses.every((s) => s === 200), `${kind}: the first tab fetches (${statuses.join(' ')})`);
    await first.reload();
    await waitForRow(first, 1, FIRST_QUESTION, `${kind}: the first tab reloads`);
    check(await first.evaluate(() => !!navigator.serviceWorker.controller && window.crossOriginIsolated),
          `${kind}: the first tab, reloaded, is the service worker's and cross-origin isolated`);
    await first.goto(base + 'index.html');
    const heading = await first.evaluate(() => document.querySelector('h1').textContent);
    await first.goto(base + 'ORBFINE.html');
    await waitForRow(first, 1, FIRST_QUESTION, `${kind}: the first tab navigates to the index ` +
                     `(${JSON.stringify(heading)}) and back`);

    // A second tab, each tab running on its own.
    const second = await openTab(browser, `${kind}, second tab`, base + 'ORBFINE.html');
    await waitForRow(second, 1, FIRST_QUESTION, `${kind}: a second tab, the first question`);
    check(await fetchStatus(second, 'copyright.txt') === 200, `${kind}: the second tab fetches`);
    await second.bringToFront();
    await second.typeLine('y');
    await waitForRow(second, 1, FIRST_QUESTION + ' y', `${kind}: the second tab takes its answer`);
    await first.bringToFront();
    await sleep(300);
    check(await row(first, 1) === FIRST_QUESTION, `${kind}: the first tab is still at its own question`);
    await second.close();

    // No server: the first tab reloads and runs, and shows the licences.
    await stopServer(served);
    await first.goto(base + 'ORBFINE.html?answers=y,1,0,1,1&pace=2000');
    await waitForRow(first, 25, /Unit of time 1\/ 32 day$/, `${kind}: with no server the first tab loads and runs`);
    await first.goto(base + 'LICENSE.txt');
    const licence = await first.evaluate(() => document.body.textContent);
    check(/MIT License/.test(licence), `${kind}: with no server the licence is shown`);
    await first.goto(base + 'copyright.txt');
    check(/Unifont/.test(await first.evaluate(() => document.body.textContent)),
          `${kind}: with no server the copyright file is shown`);
  } finally {
    if (first) await first.close();
    served.server.kill();
  }
}

/*** Updates ***/

// A copy of the site as version `mark`: its programs' scripts say so
// (window.orbitTestMark), and it is stamped anew.
function siteVersion(dir, mark, change = (d) => d) {
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  for (const name of fs.readdirSync(siteDir)) {
    const from = path.join(siteDir, name);
    if (fs.statSync(from).isFile()) fs.copyFileSync(from, path.join(dir, name));
  }
  for (const program of ['ORBFINE', 'ORBWIDE']) {
    fs.appendFileSync(path.join(dir, program + '.js'), `\nwindow.orbitTestMark = '${mark}';\n`);
  }
  change(dir);
  childProcess.execFileSync('cmake', ['-DSITE=' + dir, '-DTEMPLATE=' + path.join(ROOT, 'displays/web/service_worker.js'),
                                      '-P', path.join(ROOT, 'displays/web/stamp_site.cmake')], {stdio: 'ignore'});
  return fs.readFileSync(path.join(dir, 'ORBFINE.html'), 'utf8').match(/orbit-version" content="([0-9a-f]+)"/)[1];
}

// The server's "not modified" goes by the second: each version served is
// dated a minute after the one before.
let deployed = Date.now() / 1000 - 3600;
function serveCopy(from, to) {
  deployed += 60;
  for (const name of fs.readdirSync(from)) {
    fs.copyFileSync(path.join(from, name), path.join(to, name));
    fs.utimesSync(path.join(to, name), deployed, deployed);
  }
}

async function pageVersion(page) {
  return page.evaluate(() => ({version: document.querySelector('meta[name="orbit-version"]').content,
                               mark: window.orbitTestMark || null}));
}

async function updates(engine, browser) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orbit-versions-'));
  // WebKit's pages record their errors (its driver tells of none).
  const recorded = engine === 'webkit' ? recordErrors : (d) => d;
  const a = siteVersion(path.join(work, 'a'), 'A', recorded);
  const b = siteVersion(path.join(work, 'b'), 'B', recorded);
  const servedDir = path.join(work, 'served');
  fs.mkdirSync(servedDir);
  serveCopy(path.join(work, 'a'), servedDir);
  const served = await startServer(servedDir, true);
  const base = `http://127.0.0.1:${served.port}/`;
  const kind = `${engine}, updates`;
  const tabs = [];
  const tab = async (name, address) => {
    const t = await openTab(browser, `${kind}, ${name}`, address);
    tabs.push(t);
    return t;
  };
  const closeTab = async (t) => {
    tabs.splice(tabs.indexOf(t), 1);
    await t.close();
  };
  check(a !== b, `${kind}: versions A ${a} and B ${b}`);
  try {
    const first = await tab('A', base + 'ORBFINE.html');
    await waitForRow(first, 1, FIRST_QUESTION, `${kind}: version A, the first question`);
    // The build this browser runs (WebKitGTK's is the page's: no
    // SharedArrayBuffer).
    const thread = await first.evaluate(() => window.orbitStats.thread);
    const build = thread === 'worker' ? 'ORBFINE-worker.wasm' : 'ORBFINE.wasm';
    await waitForKept(first, ['ORBFINE.js', build]);
    await first.typeLine('y');

    serveCopy(path.join(work, 'b'), servedDir);
    const next = await tab('the next visit', base + 'ORBFINE.html');
    await waitForRow(next, 1, FIRST_QUESTION, `${kind}: the next visit, the first question`);
    const seen = await pageVersion(next);
    check(seen.version === a && seen.mark === 'A', `${kind}: the next visit opens at once as kept: ` +
          `version ${seen.version}, its script ${seen.mark}`);
    let notice = false;
    try {
      await next.waitFor(() => !document.getElementById('update').hidden, 20000);
      notice = true;
    } catch (err) {
      // said below
    }
    if (process.env.SW_TEST_DEBUG) console.log(await next.evaluate(async () => { const r = await navigator.serviceWorker.getRegistration(); let e = null; try { await r.update(); } catch (x) { e = String(x); } return JSON.stringify({e, active: r.active && r.active.state, installing: !!r.installing, waiting: !!r.waiting, caches: await caches.keys()}); }), served.sent.map((x) => x.path + ':' + x.bytes).join(' '));
    check(notice && await next.evaluate(() => window.orbitStats.said.some((s) => /new version/.test(s))),
          `${kind}: the next visit says that a new version is ready (and tells a screen reader)`);
    await next.screenshot(path.join(shotDir, `update-${engine}.png`));
    await first.bringToFront();
    check(await first.evaluate(() => !document.getElementById('update').hidden) &&
          await row(first, 1) === FIRST_QUESTION + ' y',
          `${kind}: the tab of A that is mid-run says so too, and keeps its run`);
    // A page of A gets A's files or none, never B's.
    const own = await first.evaluate(async () => fetch('ORBFINE.js?v=' + document.querySelector('meta[name="orbit-version"]').content)
      .then((r) => r.text()).then((t) => /orbitTestMark = '(.)'/.exec(t)[1]));
    const notKept = await first.evaluate(async () => fetch('ORBWIDE.js?v=' + document.querySelector('meta[name="orbit-version"]').content)
      .then((r) => r.status));
    check(own === 'A' && notKept === 409, `${kind}: a page of A is given A's script from A's cache (${own}), ` +
          `and not B's where A's is not kept (HTTP ${notKept})`);

    await next.bringToFront();
    await next.clickAndLoad('#update-button');
    await waitForRow(next, 1, FIRST_QUESTION, `${kind}: the button loads the new version`);
    const after = await pageVersion(next);
    // (WebKit counts the service worker's own script among the page's
    // resources: it is no file of the program, and always the server's.)
    const loaded = await next.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name)
      .filter((n) => /\.(js|wasm)(\?|$)/.test(n) && !/\/service_worker\.js(\?|$)/.test(n)));
    check(after.version === b && after.mark === 'B' && !(await next.evaluate(() => !document.getElementById('update').hidden)),
          `${kind}: version ${after.version}, its script ${after.mark}, no notice`);
    check(loaded.length > 0 && loaded.every((n) => n.endsWith('?v=' + b)),
          `${kind}: every file of the program is B's (${loaded.map((n) => n.replace(/^.*\//, '')).join(' ')}; ${thread})`);
    await closeTab(first);
    const third = await tab('a later visit', base + 'ORBFINE.html');
    await waitForRow(third, 1, FIRST_QUESTION, `${kind}: a later visit`);
    check((await pageVersion(third)).version === b, `${kind}: a later visit is B`);
    let names = [];
    for (let i = 0; i < 50; i++) {
      names = await third.evaluate(async () => caches.keys());
      if (names.length === 1) break;
      await sleep(200);
    }
    check(names.length === 1 && names[0] === 'orbit-' + b, `${kind}: once no page of A is open, only B is kept (${names.join(' ')})`);
    await closeTab(third);
    await closeTab(next);
  } finally {
    for (const t of tabs.reverse()) await t.close().catch(() => {});
    served.server.kill();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

/*** A worker that dies mid-run ***/

async function workerDies(engine, browser) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'orbit-dies-'));
  const dir = path.join(work, 'site');
  siteVersion(dir, 'dies', (d) => {
    // Its loop's frames throw once the orbit has run a while.
    const file = path.join(d, 'ORBFINE-worker.js');
    const text = fs.readFileSync(file, 'utf8');
    const hook = /yieldNow: ?function\(passes\) ?\{/;
    if (!hook.test(text)) throw new Error('no yieldNow in ORBFINE-worker.js');
    fs.writeFileSync(file, text.replace(hook, (m) => m + 'if (passes > 300) throw new Error("the test ends the worker");'));
  });
  const served = await startServer(dir, true);
  const kind = `${engine}, a worker that dies`;
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 1400, height: 900});
    await page.goto(`http://127.0.0.1:${served.port}/ORBFINE.html?answers=y,1,0,1,1`);
    let said = '';
    try {
      await page.waitForFunction(() => window.orbitStats && window.orbitStats.failure, {timeout: 20000});
      said = await page.$eval('#problem', (e) => (e.hidden ? '' : e.textContent));
    } catch (err) {
      // said below
    }
    check(/^The program stopped: .*the test ends the worker/.test(said) &&
          await page.$eval('#again-button', (e) => !e.hidden),
          `${kind}: the page says so, with a button to load it again: ${JSON.stringify(said)}`);
    await page.screenshot({path: path.join(shotDir, `worker-died-${engine}.png`)});
    await Promise.all([page.waitForNavigation(), page.click('#again-button')]);
    await waitForRow(page, 1, /^実行します \(y\/n\)\?/, `${kind}: the button loads the page again`);
    await page.close();
  } finally {
    served.server.kill();
    fs.rmSync(work, {recursive: true, force: true});
  }
}

// The parts SW_TEST_ONLY names (all by default), one after another.
async function runParts(parts) {
  const only = (process.env.SW_TEST_ONLY || '').split(',').filter((n) => n !== '');
  for (const [name, part] of Object.entries(parts)) if (only.length === 0 || only.includes(name)) await part();
}

async function main() {
  for (const engine of engines) {
    if (engine === 'webkit') {
      const webkit = await launchEngine('webkit');
      console.log(`webkit: ${webkit.version}`);
      // Its pages record their errors (its driver tells of none).
      const site = checkedSite(siteDir);
      try {
        await runParts({isolated: () => visits(engine, webkit, true, site.dir),
                        plain: () => visits(engine, webkit, false, site.dir),
                        updates: () => updates(engine, webkit)});
      } finally {
        await webkit.close();
        site.remove();
      }
      continue;
    }
    const {browser, profile} = await launch(engine);
    try {
      await runParts({
        isolated: () => visits(engine, browser, true),
        plain: () => visits(engine, browser, false),
        updates: () => updates(engine, browser),
        workerDies: () => workerDies(engine, browser),
      });
    } finally {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    }
  }
  if (failures) {
    console.log(`\n${failures} service worker check(s) failed`);
    process.exit(1);
  }
  console.log('\nall service worker checks passed in ' + engines.join(', '));
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
