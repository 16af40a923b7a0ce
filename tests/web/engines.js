// SPDX-License-Identifier: MIT
// The three browser engines Debian ships, behind one small interface, for
// the checks that run in each (tests/web/engines_test.js):
//   chromium  Debian's Chromium, headless, through puppeteer-core (CDP)
//   firefox   Firefox ESR, headless, through puppeteer-core over WebDriver
//             BiDi
//   webkit    WebKitGTK (Safari's engine) in its MiniBrowser under an X
//             server of the test's own (Xvfb), through WebKitWebDriver
//             and selenium-webdriver
// Each drives the browser installed by scripts/common.sh and downloads
// none: puppeteer-core has no browser of its own, and selenium-webdriver
// is handed the driver's address, so that its selenium-manager (which
// would look for and fetch drivers and browsers) never runs.
//
// A page here has: goto(url), evaluate(fn, ...args) (fn runs in the page;
// args and result as JSON), waitFor(fn, timeoutMs, ...args), type(text),
// press(key) (a key's name as the DOM has it: 'Enter', 'Tab', ...),
// control(letter) (the letter's key with Control held), click(selector)
// (the mouse on the element), reload(), bringToFront() (the page's tab
// the one shown and given the keys),
// screenshot(file) (a PNG of the viewport), resize(width, height), close(),
// and errors: the page's uncaught exceptions and unhandled rejections as
// the calls so far have seen them (WebKit's also its console's errors).
// WebKit's first page is the session's window, each other one a window
// of its own beside it (a tab behind another is not drawn: its frames do
// not run), and the session switches to a page's window before each of
// its calls.
//
// WebKitWebDriver tells nothing of a page's errors and has no way to run a
// script of the test's before a page's own: there a page records its own
// errors, in window.orbitPageErrors, when the site served is a copy made
// by checkedSite() (or given recordErrors()); each call of the page reads
// them into its errors (before a call that leaves the document too).
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
const WEBKIT_DRIVER = process.env.WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const MINIBROWSER = process.env.MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const NAMES = ['chromium', 'firefox', 'webkit'];

const ROOT = path.join(__dirname, '..', '..');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/*** The checks' copy of the site ***/

// The first script of a page of the checks' copy: it records the page's
// uncaught exceptions, unhandled rejections and console errors in
// window.orbitPageErrors.
const ERROR_RECORDER = '<script>(function() {' +
  'var errors = window.orbitPageErrors = [];' +
  'window.addEventListener("error", function(e) {' +
  '  if (e instanceof ErrorEvent) errors.push(e.message + " (" + e.filename + ":" + e.lineno + ")");' +
  '}, true);' +
  'window.addEventListener("unhandledrejection", function(e) {' +
  '  errors.push("unhandled rejection: " + String(e.reason));' +
  '});' +
  'var consoleError = console.error;' +
  'console.error = function() {' +
  '  errors.push("console error: " + Array.prototype.map.call(arguments, String).join(" "));' +
  '  return consoleError.apply(console, arguments);' +
  '};' +
  '})();</script>';

// The page `html` with the recorder first in its head.
function withErrorRecorder(html, name = 'the page') {
  if (html.includes(ERROR_RECORDER)) return html;
  if (!/<head>/.test(html)) throw new Error(`${name} has no <head>`);
  return html.replace('<head>', '<head>' + ERROR_RECORDER);
}

// The recorder first in the head of every page of the site in `dir`, and
// the site stamped anew (the service worker's table of the files' digests).
function recordErrors(dir) {
  for (const name of fs.readdirSync(dir)) {
    if (!name.endsWith('.html')) continue;
    const file = path.join(dir, name);
    const html = fs.readFileSync(file, 'utf8');
    fs.writeFileSync(file, withErrorRecorder(html, name));
  }
  childProcess.execFileSync('cmake', ['-DSITE=' + dir, '-DTEMPLATE=' + path.join(ROOT, 'displays/web/service_worker.js'),
                                      '-P', path.join(ROOT, 'displays/web/stamp_site.cmake')], {stdio: 'ignore'});
}

// A copy of the site in `siteDir` (its files, not its folders) whose pages
// record their errors: {dir, remove()}.
function checkedSite(siteDir) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orbit-checked-'));
  for (const name of fs.readdirSync(siteDir)) {
    const from = path.join(siteDir, name);
    if (fs.statSync(from).isFile()) fs.copyFileSync(from, path.join(dir, name));
  }
  recordErrors(dir);
  return {dir, remove: () => fs.rmSync(dir, {recursive: true, force: true})};
}

// A browser that stops answering (WebKitGTK's, now and then, on a busy
// machine) fails the call that waited for it after this long, with an
// error marked `hung`, instead of holding the test until its limit.
const HUNG_MS = 60000;
function bounded(promise, what) {
  let timer;
  const limit = new Promise((resolve, reject) => {
    timer = setTimeout(() => {
      const err = new Error(`the browser did not answer ${what} within ${HUNG_MS / 1000} s`);
      err.hung = true;
      reject(err);
    }, HUNG_MS);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// Every call of `page` bounded.
function boundedPage(page) {
  const out = {errors: page.errors};
  for (const [name, fn] of Object.entries(page)) {
    if (typeof fn === 'function') out[name] = (...args) => bounded(fn(...args), name);
  }
  return out;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
}

/*** puppeteer-core: Chromium and Firefox ***/

const PUPPETEER_KEYS = {Enter: 'Enter', Tab: 'Tab', Backspace: 'Backspace', Escape: 'Escape'};

function puppeteerPage(page) {
  return {
    goto: (address) => page.goto(address),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    waitFor: async (fn, timeout, ...args) => {
      await page.waitForFunction(fn, {timeout, polling: 50}, ...args);
    },
    type: (text) => page.keyboard.type(text),
    press: (key) => page.keyboard.press(PUPPETEER_KEYS[key] || key),
    control: async (letter) => {
      await page.keyboard.down('Control');
      await page.keyboard.press('Key' + letter.toUpperCase());
      await page.keyboard.up('Control');
    },
    click: (selector) => page.click(selector),
    reload: () => page.reload(),
    bringToFront: () => page.bringToFront(),
    screenshot: (file) => page.screenshot({path: file}),
    resize: (width, height) => page.setViewport({width, height, deviceScaleFactor: 1}),
    close: () => page.close(),
  };
}

async function launchPuppeteer(name) {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `orbit-${name}-`));
  let browser;
  if (name === 'chromium') {
    const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({executablePath: CHROMIUM, headless: true, args,
                                      ignoreDefaultArgs: ['--enable-automation']});
  } else {
    browser = await puppeteer.launch({browser: 'firefox', protocol: 'webDriverBiDi', executablePath: FIREFOX,
                                      headless: true, userDataDir: profile,
                                      // Nothing from elsewhere: no updates, no telemetry, no
                                      // remote settings.
                                      extraPrefsFirefox: {'app.update.enabled': false,
                                                          'browser.shell.checkDefaultBrowser': false,
                                                          'datareporting.policy.dataSubmissionEnabled': false,
                                                          'toolkit.telemetry.enabled': false}});
  }
  return {
    name,
    version: await browser.version(),
    async newPage(width = 1400, height = 900) {
      const page = await browser.newPage();
      await page.setViewport({width, height, deviceScaleFactor: 1});
      const errors = [];
      page.on('pageerror', (err) => errors.push(String(err.message || err)));
      const p = puppeteerPage(page);
      p.errors = errors;
      return boundedPage(p);
    },
    async close() {
      try {
        await bounded(browser.close(), 'the end of the browser');
      } finally {
        const child = browser.process();
        if (child && child.exitCode === null) child.kill('SIGKILL');
        fs.rmSync(profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 200});
      }
    },
  };
}

/*** selenium-webdriver: WebKitGTK ***/

// An X server of its own for the MiniBrowser: the first free display
// number (-displayfd says which).
function startXvfb() {
  return new Promise((resolve, reject) => {
    const x = childProcess.spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1100x24', '-nolisten', 'tcp'],
                                 {stdio: ['ignore', 'pipe', 'ignore']});
    let seen = '';
    x.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = /^(\d+)\n/.exec(seen);
      if (m) resolve({process: x, display: ':' + m[1]});
    });
    x.on('error', reject);
    x.on('exit', (code) => reject(new Error('Xvfb ended: ' + code)));
    setTimeout(() => reject(new Error('Xvfb did not start')), 10000);
  });
}

async function startWebKitDriver(display) {
  const port = await freePort();
  const driver = childProcess.spawn(WEBKIT_DRIVER, ['--port=' + port],
                                    {stdio: ['ignore', 'ignore', 'ignore'], env: {...process.env, DISPLAY: display}});
  for (let i = 0; i < 100; i++) {
    const up = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => { s.end(); resolve(true); });
      s.on('error', () => resolve(false));
    });
    if (up) return {process: driver, url: `http://127.0.0.1:${port}`};
    await sleep(100);
  }
  driver.kill();
  throw new Error('WebKitWebDriver did not start');
}

function seleniumPage(driver, Key, By) {
  const keyOf = {Enter: Key.ENTER, Tab: Key.TAB, Backspace: Key.BACK_SPACE, Escape: Key.ESCAPE, Shift: Key.SHIFT};
  // The function's text, called with the arguments (WebDriver's
  // executeScript runs a function body).
  const body = (fn) => `return (${fn.toString()}).apply(null, arguments);`;
  const errors = [];
  // What the page's recorder holds, into `errors` (nothing where the
  // document is going, or is none of the site's pages). A page of the
  // site with no recorder is an error: its own would go unseen.
  let unrecorded = false;
  const collect = async () => {
    try {
      const got = await driver.executeScript(
          'var e = window.orbitPageErrors;' +
          'if (!e) return document.querySelector(\'meta[name="orbit-version"]\') ? null : [];' +
          'return e.splice(0);');
      if (Array.isArray(got)) errors.push(...got);
      if (got === null && !unrecorded) {
        unrecorded = true;
        errors.push('the page records no errors of its own: its site is no copy of engines.js\'s checkedSite');
      }
    } catch (err) {
      // Between two documents, or none.
    }
  };
  const page = {
    errors,
    collect,
    goto: (address) => driver.get(address),
    reload: () => driver.navigate().refresh(),
    bringToFront: async () => {},
    evaluate: async (fn, ...args) => {
      if (fn.constructor.name === 'AsyncFunction' || /^\s*async\b/.test(fn.toString())) {
        return driver.executeAsyncScript(
            `const done = arguments[arguments.length - 1];
             Promise.resolve((${fn.toString()}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
               .then(done, (e) => done({__error: String(e)}));`, ...args).then((r) => {
          if (r && r.__error) throw new Error(r.__error);
          return r;
        });
      }
      return driver.executeScript(body(fn), ...args);
    },
    waitFor: async (fn, timeout, ...args) => {
      const until = Date.now() + timeout;
      for (;;) {
        if (await driver.executeScript(body(fn), ...args)) return;
        if (Date.now() > until) throw new Error('timed out waiting for ' + fn.toString().slice(0, 80));
        await sleep(50);
      }
    },
    type: (text) => driver.actions().sendKeys(text).perform(),
    control: (letter) => driver.actions().keyDown(Key.CONTROL).keyDown(letter).keyUp(letter).keyUp(Key.CONTROL).perform(),
    click: async (selector) => (await driver.findElement(By.css(selector))).click(),
    press: (key) => {
      const k = keyOf[key] || key;
      return driver.actions().keyDown(k).keyUp(k).perform();
    },
    screenshot: async (file) => fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64')),
    resize: async (width, height) => {
      // The window's outer size for an inner size of width x height.
      const inner = await driver.executeScript('return [window.innerWidth, window.innerHeight];');
      const rect = await driver.manage().window().getRect();
      await driver.manage().window().setRect({width: rect.width + width - inner[0],
                                              height: rect.height + height - inner[1]});
    },
    close: async () => {},
  };
  return page;
}

async function launchWebKit() {
  const {Builder, By, Key} = require('selenium-webdriver');
  const x = await startXvfb();
  const server = await startWebKitDriver(x.display);
  const driver = await new Builder()
      .usingServer(server.url)
      .withCapabilities({'browserName': 'MiniBrowser',
                         'webkitgtk:browserOptions': {binary: MINIBROWSER, args: ['--automation']}})
      .build();
  await driver.manage().setTimeouts({script: 60000});
  const caps = await driver.getCapabilities();
  // The window of each page open, and the window the session is in.
  const first = await driver.getWindowHandle();
  const open = new Set();
  let current = first;
  const switchTo = async (handle) => {
    if (current !== handle) {
      await driver.switchTo().window(handle);
      current = handle;
    }
  };
  return {
    name: 'webkit',
    version: `WebKitGTK ${caps.get('browserVersion')}`,
    // The first page in the session's own window, each other in a new one.
    async newPage(width = 1400, height = 900) {
      let handle = first;
      if (open.has(first)) {
        await bounded(driver.switchTo().newWindow('window'), 'a new window');
        handle = await driver.getWindowHandle();
        current = handle;
      } else {
        await switchTo(first);
      }
      await bounded(driver.get('about:blank'), 'a new page');
      open.add(handle);
      const page = seleniumPage(driver, Key, By);
      page.close = async () => {
        open.delete(handle);
        await switchTo(handle);
        if (handle === first) {
          await driver.get('about:blank');
        } else {
          await driver.close();
          await driver.switchTo().window(first);
          current = first;
        }
      };
      const inTab = {errors: page.errors};
      // The page's errors read after each call, and before a call that
      // may leave the document (its errors would go with it).
      const leaves = new Set(['goto', 'reload', 'click', 'close']);
      for (const [name, fn] of Object.entries(page)) {
        if (typeof fn !== 'function' || name === 'collect') continue;
        inTab[name] = async (...args) => {
          await switchTo(handle);
          if (leaves.has(name)) await page.collect();
          const result = await fn(...args);
          if (name !== 'close') await page.collect();
          return result;
        };
      }
      const tab = boundedPage(inTab);
      await tab.resize(width, height);
      return tab;
    },
    async close() {
      try {
        await bounded(driver.quit(), 'the end of the session');
      } finally {
        server.process.kill();
        x.process.kill();
      }
    },
  };
}

// The engine named (one of NAMES), started.
async function launchEngine(name) {
  if (name === 'webkit') return launchWebKit();
  if (name === 'chromium' || name === 'firefox') return launchPuppeteer(name);
  throw new Error(`no engine named ${name}: ${NAMES.join(' ')}`);
}

module.exports = {NAMES, launchEngine: (name) => bounded(launchEngine(name), `the start of ${name}`), checkedSite,
                  recordErrors, withErrorRecorder};
