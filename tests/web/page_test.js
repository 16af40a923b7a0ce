// SPDX-License-Identifier: MIT
// The pages for everyone, in headless Chromium with device emulation: the
// console's fit on phones, tablets and desktops (rotated, with the soft
// keyboard open), the key row for touch, the keyboard alone, what a screen
// reader is told, the watchable start with its pause, the links that
// replay a launch, the picture, the failures that stop a page, rest when
// nothing happens, use with no network and as an installed app, and
// Lighthouse's accessibility and best-practices scores.
//
//   node tests/web/page_test.js SITE_DIR NATIVE_ICON SCREENSHOT_DIR
//
// SITE_DIR is build-web/, NATIVE_ICON the icon of the native build (the
// page's must be the same picture).
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const url = require('url');
const {startServer, decodePng, launchBrowser} = require('./harness');

const [siteDir, nativeIcon, shotDir] = process.argv.slice(2);
if (!siteDir || !nativeIcon || !shotDir) {
  console.error('usage: node page_test.js SITE_DIR NATIVE_ICON SCREENSHOT_DIR');
  process.exit(2);
}
fs.mkdirSync(shotDir, {recursive: true});

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok      ' : 'FAILED  ') + what);
  if (!ok) failures++;
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const VIEWS = {
  'phone': {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
  'phone-2x': {width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
  'phone-landscape': {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
  // The same phone with its soft keyboard open: what is left of the height.
  'phone-landscape-keyboard': {width: 844, height: 200, deviceScaleFactor: 3, isMobile: true,
                               hasTouch: true},
  'tablet': {width: 820, height: 1180, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
  'desktop': {width: 1400, height: 900, deviceScaleFactor: 1},
};
const FIRST_QUESTION = '実行します (y/n)?';
// (A shorter number leaves blanks or older digits: nothing blanks the row.)
const STATUS_LINE = /^ *[0-9. ]+days accel:1\/ [0-9. ]+SER +Unit of time 1\/ 32 day$/;
const RUN_ENDED = 'The run has ended: press a key to run the program again.';

/*** The page ***/

let base = '';
let browser = null;

async function open(name, address, view = VIEWS.desktop) {
  const page = await browser.newPage();
  page.on('pageerror', (err) => check(false, `${name}: no error in the page: ${err.message}`));
  await page.setViewport(view);
  await page.goto(address.startsWith('file:') ? address : base + address);
  return page;
}

async function stats(page) {
  return page.evaluate(() => JSON.parse(JSON.stringify(window.orbitStats)));
}

async function textRows(page) {
  return page.evaluate(() => document.getElementById('text').textContent.split('\n'));
}

async function waitForRow(page, row, pattern, what, timeout = 15000) {
  const source = pattern instanceof RegExp ? pattern.source : null;
  const literal = pattern instanceof RegExp ? null : pattern;
  try {
    await page.waitForFunction((r, src, lit) => {
      const t = document.getElementById('text').textContent.split('\n')[r - 1] || '';
      return src !== null ? new RegExp(src).test(t) : t === lit;
    }, {timeout, polling: 50}, row, source, literal);
    return check(true, what);
  } catch (err) {
    const rows = await textRows(page);
    const shown = rows.map((t, i) => [i + 1, t]).filter(([, t]) => t.trim() !== '')
      .map(([i, t]) => `${i}: ${JSON.stringify(t)}`).join('; ');
    return check(false, `${what}: row ${row} reads ${JSON.stringify(rows[row - 1])} (the console: ${shown || 'empty'})`);
  }
}

async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

async function passRate(page, ms) {
  const s0 = await stats(page);
  const t0 = Date.now();
  await sleep(ms);
  const s1 = await stats(page);
  const seconds = (Date.now() - t0) / 1000;
  return {passes: (s1.passes - s0.passes) / seconds, paints: (s1.paints - s0.paints) / seconds,
          textWrites: s1.textWrites - s0.textWrites, said: s1.said.slice(s0.said.length)};
}

async function layout(page) {
  return page.evaluate(() => {
    const box = (id) => {
      const b = document.getElementById(id).getBoundingClientRect();
      return {left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height};
    };
    return {canvas: box('screen'), stage: box('stage'), bar: box('bar'), width: window.innerWidth,
            height: window.innerHeight, ratio: window.devicePixelRatio, scale: window.orbitStats.scale};
  });
}

const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 &&
                          a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

// The console fits as it should: whole in the viewport, under no control,
// centred in its room; a whole number of device pixels a pixel where that
// fills two thirds of the room's width or height with letters at least 9
// CSS pixels tall (or as tall as filling the room gives), else filling the
// room.
function checkFit(name, l) {
  const c = l.canvas, s = l.stage;
  check(c.left >= -0.5 && c.top >= -0.5 && c.right <= l.width + 0.5 && c.bottom <= l.height + 0.5,
        `${name}: the console lies wholly in the ${l.width} x ${l.height} viewport`);
  check(!overlap(c, l.bar), `${name}: no control over the console`);
  check(Math.abs((c.left - s.left) - (s.right - c.right)) <= 1 &&
        Math.abs((c.top - s.top) - (s.bottom - c.bottom)) <= 1, `${name}: the console centred`);
  const devicePixels = l.scale * l.ratio;
  const whole = Math.abs(devicePixels - Math.round(devicePixels)) < 1e-6;
  const fills = (share) => c.width >= share * s.width - 0.5 || c.height >= share * s.height - 0.5;
  const wholeFits = Math.floor(Math.min(s.width * l.ratio / 640, s.height * l.ratio / 400));
  const fitted = Math.min(s.width / 640, s.height / 400);
  const wholeWouldDo = wholeFits >= 1 && (640 * wholeFits / l.ratio >= 2 / 3 * s.width ||
                                          400 * wholeFits / l.ratio >= 2 / 3 * s.height) &&
                       (16 * wholeFits / l.ratio >= 9 || fitted <= wholeFits / l.ratio);
  if (whole && fills(2 / 3)) {
    check(Math.round(devicePixels) === wholeFits && wholeWouldDo,
          `${name}: ${Math.round(devicePixels)} device pixels a pixel, the largest whole number that fits`);
  } else {
    check(!wholeWouldDo, `${name}: scaled to fit only where no whole number fills two thirds, readably`);
    check(fills(1), `${name}: scaled to fit, ${c.width.toFixed(1)} x ${c.height.toFixed(1)} in ` +
                    `${s.width.toFixed(1)} x ${s.height.toFixed(1)}`);
  }
  return {letters: 16 * l.scale, whole};
}

/*** Processor time of the browser's processes ***/

// The processor time (clock ticks) of each process in `root`'s tree.
function processTree(root) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), {ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12])});
    } catch (err) {
      // Gone meanwhile.
    }
  }
  const ticks = new Map();
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p) ? parents.get(p).ppid : 0) if (p === root) return true;
    return false;
  };
  for (const [pid, info] of parents) if (inTree(pid)) ticks.set(pid, info.ticks);
  return ticks;
}

// The share of one core that all of the browser's processes take over
// `ms`, in per cent.
async function cpuShare(ms) {
  const ticksPerSecond = 100;  // USER_HZ on Linux
  const root = browser.process().pid;
  const t0 = processTree(root);
  const w0 = Date.now();
  await sleep(ms);
  // Processes that ended meanwhile are left out; new ones count whole.
  let ticks = 0;
  for (const [pid, t] of processTree(root)) ticks += t - (t0.get(pid) || 0);
  const used = ticks / ticksPerSecond;
  return 100 * used / ((Date.now() - w0) / 1000);
}

// The share of a core (per cent) that the page's own thread and its
// whole process take over `ms`, and the whole browser meanwhile.
async function pageTimes(page, ms) {
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable', {timeDomain: 'threadTicks'});
  const times = async () => {
    const metrics = (await cdp.send('Performance.getMetrics')).metrics;
    const value = (name) => metrics.find((m) => m.name === name).value;
    return {thread: value('ThreadTime'), process: value('ProcessTime')};
  };
  const t0 = await times();
  const w0 = Date.now();
  const browserShare = await cpuShare(ms);
  const t1 = await times();
  const seconds = (Date.now() - w0) / 1000;
  await cdp.detach();
  return {thread: 100 * (t1.thread - t0.thread) / seconds, process: 100 * (t1.process - t0.process) / seconds,
          browserShare};
}

/*** The checks ***/

async function fitEverywhere() {
  for (const name of ['phone', 'phone-2x', 'tablet', 'desktop', 'phone-landscape']) {
    const page = await open(name, 'ORBFINE.html', VIEWS[name]);
    await waitForRow(page, 1, FIRST_QUESTION, `${name}: the first question`);
    await sleep(300);
    const fit = checkFit(name, await layout(page));
    if (name === 'phone' || name === 'phone-2x') {
      const l = await layout(page);
      check(Math.abs(l.canvas.width - 390) < 0.5 && fit.letters >= 9,
            `${name}: the console the full width, letters ${fit.letters.toFixed(2)} CSS px tall (at least 9)`);
    }
    if (name === 'desktop') check(fit.whole && (await layout(page)).canvas.width === 1280, 'desktop: scaled by 2');
    await page.screenshot({path: path.join(shotDir, `fit-${name}.png`)});
    if (name === 'phone') {
      // Rotated, then with the soft keyboard open, without a reload.
      await page.setViewport(VIEWS['phone-landscape']);
      await sleep(300);
      checkFit('phone rotated', await layout(page));
      await page.screenshot({path: path.join(shotDir, 'fit-phone-rotated.png')});
      await page.setViewport(VIEWS['phone-landscape-keyboard']);
      await sleep(300);
      checkFit('phone with the soft keyboard open', await layout(page));
      await page.screenshot({path: path.join(shotDir, 'fit-phone-keyboard.png')});
    }
    await page.close();
  }
}

async function touchKeys() {
  const page = await open('touch', 'ORBFINE.html', VIEWS.phone);
  await waitForRow(page, 1, FIRST_QUESTION, 'touch: the first question');
  const names = await page.$$eval('#keypad button',
                                  (bs) => bs.map((b) => b.getAttribute('aria-label') || b.textContent));
  check(JSON.stringify(names) === JSON.stringify(['1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '.', '-', 'E',
                                                  'y', 'n', 'Backspace', 'Enter', 'Break (CTRL+C)']),
        'touch: the key row shown, its keys named: ' + names.join(' '));
  const fontPx = await page.$eval('#keys', (e) => parseFloat(getComputedStyle(e).fontSize));
  check(fontPx >= 16, `touch: the input's letters ${fontPx} px, no zoom on focus`);
  const buttons = await page.$$('#keypad button');
  const tap = async (label) => buttons[names.indexOf(label)].tap();
  // The dialogue by taps alone: y, 7 taken back with Backspace, 1, 0, 1, 1.
  // The answer is looked at before its Enter: after the Enter the next
  // question clears the screen, possibly before a frame shows the answer.
  for (const k of ['y', 'Enter', '7', 'Backspace', '1']) await tap(k);
  await waitForRow(page, 2, 'Stop by How minites 1~10 ? 1', 'touch: a tapped answer, a digit taken back with Backspace');
  await page.screenshot({path: path.join(shotDir, 'touch-keys.png')});
  await tap('Enter');
  await waitForRow(page, 1, /^運動ベクトルの角度.*\?$/, 'touch: the tapped Enter takes the answer');
  // Backspace as Android's keyboard sends it: key 229, then an edit of
  // the empty input.
  for (const k of ['1', '2']) await tap(k);
  await waitForRow(page, 1, /\? 12$/, 'touch: 12 typed at the angle');
  const cdp = await page.createCDPSession();
  await page.focus('#keys');
  await cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', windowsVirtualKeyCode: 229, key: 'Unidentified'});
  await page.$eval('#keys', (e) => e.dispatchEvent(new InputEvent('beforeinput', {
    inputType: 'deleteContentBackward', bubbles: true, cancelable: true})));
  await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', windowsVirtualKeyCode: 229, key: 'Unidentified'});
  await waitForRow(page, 1, /\? 1$/, "touch: Android's Backspace takes the 2 back");
  await tap('Break (CTRL+C)');
  await waitForRow(page, 1, /\? 1\*Break\*$/, 'touch: Break is CTRL+C');
  await page.close();
  // On a desktop the row is there on request.
  const desk = await open('keys on request', 'ORBFINE.html');
  await waitForRow(desk, 1, FIRST_QUESTION, 'desktop: the first question');
  check(await desk.$eval('#keypad', (e) => e.hidden), 'desktop: no key row at first');
  await desk.click('#keys-button');
  check(!(await desk.$eval('#keypad', (e) => e.hidden)), 'desktop: the Keys button shows the key row');
  checkFit('desktop with the key row', await layout(desk));
  await desk.screenshot({path: path.join(shotDir, 'desktop-keys.png')});
  await desk.close();
  // A touch screen the browser does not tell of: the row comes at the
  // first touch.
  const touched = await open('first touch', 'ORBFINE.html');
  await waitForRow(touched, 1, FIRST_QUESTION, 'first touch: the first question');
  check(await touched.$eval('#keypad', (e) => e.hidden), 'first touch: no key row before it');
  const touchCdp = await touched.createCDPSession();
  await touchCdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: 600, y: 300}]});
  await touchCdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await sleep(200);
  check(!(await touched.$eval('#keypad', (e) => e.hidden)), 'first touch: the key row shown');
  await touched.close();
}

async function keyboardOnly() {
  const page = await open('keyboard', 'ORBFINE.html');
  await waitForRow(page, 1, FIRST_QUESTION, 'keyboard: the first question');
  const active = () => page.evaluate(() => {
    const e = document.activeElement;
    const style = getComputedStyle(e);
    return {id: e.id, tag: e.tagName, text: e.textContent.trim().slice(0, 30),
            outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2};
  });
  let at = await active();
  check(at.id === 'keys', 'keyboard: the console has the keys at the start');
  check(await page.$eval('#screen', (e) => getComputedStyle(e).outlineStyle !== 'none'),
        'keyboard: the console framed while it has them');
  const visited = [];
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press('Tab');
    at = await active();
    visited.push(at.id || at.text);
    if (!at.outline) check(false, `keyboard: visible focus on ${at.id || at.text}`);
    if (at.tag === 'A') break;
  }
  check(visited[0] === 'pace' && at.tag === 'A',
        'keyboard: Tab goes through the controls: ' + visited.join(', '));
  await page.screenshot({path: path.join(shotDir, 'keyboard-focus.png')});
  for (let i = 0; i < 12 && at.id !== 'keys'; i++) {
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    at = await active();
  }
  check(at.id === 'keys', 'keyboard: Shift+Tab comes back to the console');
  await typeLine(page, 'y');
  await waitForRow(page, 2, 'Stop by How minites 1~10 ?', 'keyboard: the console takes the answer after the round');
  check((await textRows(page))[0] === '実行します (y/n)? y', 'keyboard: no Tab reached the entry');
  await page.close();
}

async function screenReader() {
  const page = await open('screen reader', 'ORBFINE.html');
  await waitForRow(page, 1, FIRST_QUESTION, 'screen reader: the first question');
  const regions = await page.$$eval('[aria-live], [role=alert], [role=status], [role=log]',
                                    (es) => es.map((e) => e.getAttribute('aria-live')));
  check(JSON.stringify(regions) === '["polite"]', 'screen reader: one live region, polite');
  const canvasName = await page.$eval('#screen', (e) => e.getAttribute('role') + ': ' + e.getAttribute('aria-label'));
  check(/^img: ORBFINE console/.test(canvasName), 'screen reader: the canvas named (' + canvasName + ')');
  await sleep(1500);
  let s = await stats(page);
  check(s.said.length === 1 && s.said[0].endsWith(FIRST_QUESTION),
        'screen reader: the first question announced once: ' + JSON.stringify(s.said));
  check(await page.$eval('#said', (e) => e.textContent) === s.said[0], 'screen reader: the region holds it');
  for (const answer of ['y', 'abc', '1']) await typeLine(page, answer);
  await waitForRow(page, 1, /^運動ベクトルの角度/, 'screen reader: the launch');
  s = await stats(page);
  check(s.said[1] === 'Stop by How minites 1~10 ?' &&
        s.said[2] === '再入力してください Stop by How minites 1~10 ?' && /^運動ベクトルの角度/.test(s.said[3]) &&
        s.said.length === 4, 'screen reader: each question and the message announced: ' + JSON.stringify(s.said.slice(1)));
  for (const answer of ['0', '1', '1']) await typeLine(page, answer);
  await waitForRow(page, 25, STATUS_LINE, 'screen reader: the status line in the text beside the canvas');
  const running = await passRate(page, 3000);
  check(running.said.length === 0, 'screen reader: nothing announced while the orbit runs');
  check(running.textWrites <= 4, `screen reader: the text beside the canvas rewritten ${running.textWrites} times in 3 s`);
  await page.close();
  const end = await open('screen reader end', 'ORBFINE.html');
  await waitForRow(end, 1, FIRST_QUESTION, 'screen reader: a fresh page');
  await typeLine(end, 'n');
  await end.waitForFunction((t) => window.orbitStats.said.includes(t), {timeout: 10000}, RUN_ENDED);
  check(true, 'screen reader: the end of the run announced');
  await end.close();
}

// The guide for readers who do not read the console's Japanese: reached
// and opened by the keyboard, a region named by its heading that the
// button says it controls, every question and message in it as the
// console writes it, in the reader's language where the browser names
// one the guide has, remembered from one visit to the next.
async function guide() {
  const state = (page) => page.evaluate(() => {
    const region = document.getElementById('guide');
    const button = document.getElementById('guide-button');
    return {focused: document.activeElement.id, expanded: button.getAttribute('aria-expanded'),
            controls: button.getAttribute('aria-controls'), label: button.textContent, lang: region.lang,
            shown: !region.hidden && region.getBoundingClientRect().height > 0,
            heading: (region.querySelector('h2') || {}).textContent,
            texts: Array.from(region.querySelectorAll('dt')).map((e) => e.textContent)};
  });
  const page = await open('guide', 'ORBFINE.html');
  await waitForRow(page, 1, FIRST_QUESTION, 'guide: the first question');
  let g = await state(page);
  check(!g.shown && g.expanded === 'false' && g.controls === 'guide', 'guide: closed at first, its button controls it');
  for (let i = 0; i < 12 && g.focused !== 'guide-button'; i++) {
    await page.keyboard.press('Tab');
    g = await state(page);
  }
  check(g.focused === 'guide-button' && g.label === 'Guide', `guide: Tab from the console reaches the ${g.label} button`);
  await page.keyboard.press('Enter');
  g = await state(page);
  check(g.shown && g.expanded === 'true' && g.lang === 'en' && g.heading === 'What the console asks',
        `guide: Enter opens it, in English for an English reader ("${g.heading}")`);
  const consoleTexts = ['実行します (y/n)? ', 'Stop by How minites 1~10 ? ',
                        '運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。? ', '運動ベクトルの速さ。地球の速度を１。? ',
                        '太陽からの距離。地球の軌道半径が１。。? ', 'Are you want to stop now(y/n)?? ',
                        '再入力してください', '*Break*', '何かキーを押してください',
                        '引数が許される範囲ではありません(ERR=5)', '計算結果がオーバーフローしました(ERR=6)', '0 で除算しました(ERR=11)'];
  check(JSON.stringify(g.texts) === JSON.stringify(consoleTexts),
        'guide: each question and message as the console writes it: ' + g.texts.map((t) => t.trim()).join(' | '));
  const tree = await page.accessibility.snapshot();
  const find = (node, test) => (test(node) ? node : (node.children || []).map((c) => find(c, test)).find((n) => n));
  const region = find(tree, (n) => n.role === 'region' && n.name === 'What the console asks');
  check(!!region && !!find(region, (n) => n.role === 'heading' && n.level === 2),
        'guide: a screen reader hears a region named by its heading');
  checkFit('desktop with the guide', await layout(page));
  await page.screenshot({path: path.join(shotDir, 'guide.png')});
  await page.close();
  const again = await open('guide again', 'ORBFINE.html');
  await waitForRow(again, 1, FIRST_QUESTION, 'guide: the next visit');
  g = await state(again);
  check(g.shown && g.expanded === 'true', 'guide: still open on the next visit');
  await again.click('#guide-button');
  await again.close();
  const closed = await open('guide closed', 'ORBFINE.html');
  await waitForRow(closed, 1, FIRST_QUESTION, 'guide: a visit after it was closed');
  check(!(await state(closed)).shown, 'guide: closed, it stays closed');
  await closed.close();

  // Readers of other languages, each in a browser context of its own.
  for (const [languages, lang, heading, label] of [[['ja-JP', 'ja', 'en'], 'ja', 'コンソールの質問', '案内'],
                                                   [['fr-FR', 'fr', 'ja'], 'ja', 'コンソールの質問', '案内'],
                                                   [['de-DE', 'de'], 'en', 'What the console asks', 'Guide']]) {
    const context = await browser.createBrowserContext();
    const reader = await context.newPage();
    try {
      await reader.evaluateOnNewDocument((l) => {
        Object.defineProperty(navigator, 'languages', {get: () => l});
        Object.defineProperty(navigator, 'language', {get: () => l[0]});
      }, languages);
      await reader.setViewport(VIEWS.desktop);
      await reader.goto(base + 'ORBFINE.html');
      await waitForRow(reader, 1, FIRST_QUESTION, `guide: a reader of ${languages.join(', ')}`);
      await reader.click('#guide-button');
      g = await state(reader);
      check(g.shown && g.lang === lang && g.heading === heading && g.label === label,
            `guide: for ${languages.join(', ')}, in ${g.lang} ("${g.label}": "${g.heading}")`);
      if (lang === 'ja' && languages[0] === 'ja-JP') await reader.screenshot({path: path.join(shotDir, 'guide-ja.png')});
    } finally {
      await context.close();
    }
  }
}

async function paceAndPause() {
  const page = await open('pace', 'ORBFINE.html');
  await waitForRow(page, 1, FIRST_QUESTION, 'pace: the first question');
  const options = await page.$$eval('#pace option', (os) => os.map((o) => [o.value, o.textContent]));
  check(await page.$eval('#pace', (e) => e.value) === '1000', 'pace: 1,000 passes a second at the start');
  check(options.some(([v, t]) => v === '0' && t === 'as fast as it can'), 'pace: "as fast as it can" a choice away');
  check(await page.$eval('#pause-button', (e) => e.getAttribute('aria-disabled')) === 'true',
        'pause: not offered at a question');
  for (const answer of ['y', '1', '0', '1', '1']) await typeLine(page, answer);
  await waitForRow(page, 25, STATUS_LINE, 'pace: the orbit runs');
  await sleep(500);
  const watched = await passRate(page, 2000);
  check(Math.abs(watched.passes - 1000) <= 100, `pace: ${watched.passes.toFixed(0)} passes a second at the start`);
  // The pause control, then the space bar to resume.
  await page.click('#pause-button');
  await sleep(200);
  const paused = await passRate(page, 1500);
  check(paused.passes === 0 && paused.paints === 0, `pause: no pass, no drawing (${paused.passes}, ${paused.paints})`);
  check(await page.$eval('#pause-button', (e) => e.textContent) === 'Resume', 'pause: the control says Resume');
  await page.screenshot({path: path.join(shotDir, 'paused.png')});
  await page.focus('#keys');
  await page.keyboard.press('Space');
  await sleep(300);
  const resumed = await passRate(page, 1000);
  check(resumed.passes > 500, `pause: the space bar resumes (${resumed.passes.toFixed(0)} passes a second)`);
  await page.keyboard.press('Space');
  await sleep(200);
  check((await passRate(page, 1000)).passes === 0, 'pause: the space bar pauses too');
  await page.keyboard.press('Space');
  // The choice is remembered.
  await page.select('#pace', '0');
  await page.reload();
  await waitForRow(page, 1, FIRST_QUESTION, 'pace: the page again');
  check(await page.$eval('#pace', (e) => e.value) === '0', 'pace: the choice remembered');
  // A space at a question is a character of the entry.
  await page.keyboard.type('y y');
  await waitForRow(page, 1, '実行します (y/n)? y y', 'pace: a space at a question is typed');
  await page.select('#pace', '1000');
  // Full screen, and back.
  await page.click('#fullscreen-button');
  await sleep(300);
  check(await page.evaluate(() => !!document.fullscreenElement) &&
        await page.$eval('#fullscreen-button', (e) => e.textContent) === 'Leave full screen',
        'full screen: the button enters it');
  await page.click('#fullscreen-button');
  await sleep(300);
  check(await page.evaluate(() => !document.fullscreenElement), 'full screen: and leaves it');
  await page.close();
  // Values of ?pace= that are no pace.
  for (const bad of ['1e30', '5abc', '-5']) {
    const p = await open('pace=' + bad, 'ORBFINE.html?pace=' + bad);
    await waitForRow(p, 1, FIRST_QUESTION, `pace=${bad}: the first question`);
    const line = await p.$eval('#pace-problem', (e) => (e.hidden ? '' : e.textContent));
    check(line.startsWith(`pace=${bad} is refused`) && await p.$eval('#pace', (e) => e.value) === '1000',
          `pace=${bad}: refused on the page, 1,000 used: ${line}`);
    if (bad === '5abc') await p.screenshot({path: path.join(shotDir, 'pace-refused.png')});
    await p.close();
  }
}

async function links(context) {
  const address = 'ORBFINE.html?answers=y,1,0,x,1,1&pace=2000';
  // The last question as it stood before its answer (the first pass
  // scrolls the rows away at once): every text the page held is kept for
  // the look.
  const launch = ['運動ベクトルの角度。惑星の公転方向を０度（３６０度単位）。? 0',
                  '運動ベクトルの速さ。地球の速度を１。? x', '再入力してください',
                  '運動ベクトルの速さ。地球の速度を１。? 1', '太陽からの距離。地球の軌道半径が１。。?'];
  const showsLaunch = (p) => p.waitForFunction((lines) => {
    return window.texts.some((t) => t.includes(lines.join('\n'))) && window.orbitStats.passes > 0;
  }, {timeout: 15000}, launch).then(() => true, () => false);
  const keepTexts = () => {
    window.texts = [];
    new MutationObserver(() => {
      const text = document.getElementById('text');
      if (text) window.texts.push(text.textContent);
    })
      .observe(document, {subtree: true, childList: true, characterData: true});
  };
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(keepTexts);
  await page.setViewport(VIEWS.desktop);
  await page.goto(base + address);
  check(await showsLaunch(page), 'link: the answers run the launch, each echoed at its question, ' +
                                 'the bad one asked again');
  check(await page.$eval('#pace', (e) => e.value) === '2000', 'link: its pace');
  await page.screenshot({path: path.join(shotDir, 'link-replay.png')});
  await context.overridePermissions(base, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await page.click('#link-button');
  await page.waitForFunction(() => window.orbitStats.link, {timeout: 5000});
  const link = (await stats(page)).link;
  check(link === base + address, 'link: the link to this launch is ' + link);
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  check(copied === link, 'link: and it is copied');
  await page.close();
  // The link typed from the rows of the run replays it.
  const again = await browser.newPage();
  await again.evaluateOnNewDocument(keepTexts);
  await again.goto(link);
  check(await showsLaunch(again), 'link: the copied link replays the launch');
  await again.close();
}

async function picture() {
  const page = await open('picture', 'ORBFINE.html');
  await waitForRow(page, 1, FIRST_QUESTION, 'picture: the first question');
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'orbit-pictures-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  // Whatever the blink shows, the picture has the cursor lit: try twice,
  // a quarter of the blink apart.
  for (let i = 0; i < 2; i++) {
    await page.click('#picture-button');
    await page.waitForFunction((n) => window.orbitStats.pictures.length === n, {timeout: 5000}, i + 1);
    await sleep(250);
  }
  const names = (await stats(page)).pictures;
  check(names.every((n) => /^ORBFINE-\d{8}-\d{6}\.png$/.test(n)), 'picture: named as F12 names it: ' + names.join(' '));
  for (let i = 0; i < 50 && fs.readdirSync(downloads).filter((f) => f.endsWith('.png')).length < 1; i++) await sleep(100);
  const files = fs.readdirSync(downloads).filter((f) => f.endsWith('.png'));
  if (check(files.length >= 1, 'picture: saved')) {
    const png = decodePng(fs.readFileSync(path.join(downloads, files[0])));
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('screen');
      return Array.from(c.getContext('2d').getImageData(0, 0, 640, 400).data);
    });
    let differing = 0;
    for (let y = 0; y < 400; y++) {
      for (let x = 0; x < 640; x++) {
        if (y < 16 && x >= 144 && x < 152) continue;  // the cursor's cell
        const p = png.at(x, y);
        const i = (y * 640 + x) * 4;
        if (p[0] !== canvas[i] || p[1] !== canvas[i + 1] || p[2] !== canvas[i + 2]) differing++;
      }
    }
    check(png.width === 640 && png.height === 400 && differing === 0,
          `picture: 640 x 400, the console's pixels (${differing} differ)`);
    check(JSON.stringify(png.at(144, 15)) === '[255,255,255]', 'picture: the cursor lit at row 1, column 19');
  }
  fs.rmSync(downloads, {recursive: true, force: true});
  await page.close();
}

async function failures_() {
  const file = await open('file', url.pathToFileURL(path.join(siteDir, 'ORBFINE.html')).href);
  await file.waitForFunction(() => window.orbitStats && window.orbitStats.failure, {timeout: 10000});
  const fileSays = await file.$eval('#problem', (e) => (e.hidden ? '' : e.textContent));
  check(/python3 -m http\.server/.test(fileSays) && await file.$eval('#bar', (e) => e.hidden),
        'file: says to serve the folder, with the command; no controls: ' + fileSays.slice(0, 80) + '...');
  await file.screenshot({path: path.join(shotDir, 'failure-file.png')});
  await file.close();

  // The server loses a .wasm: the worker's where the site is cross-origin
  // isolated, the page's own where it is not (a copy of the site without
  // it, on a server of its own; the service worker's copy is passed by).
  for (const [lost, isolated] of [['ORBFINE-worker.wasm', true], ['ORBFINE.wasm', false]]) {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'orbit-site-'));
    fs.cpSync(siteDir, copy, {recursive: true, filter: (f) => !f.includes(path.sep + 'node') &&
                                                              path.basename(f) !== lost});
    const served = await startServer(copy, {isolated});
    const page = await browser.newPage();
    try {
      await page.setBypassServiceWorker(true);
      await page.setViewport(VIEWS.desktop);
      await page.goto(`http://127.0.0.1:${served.port}/ORBFINE.html`);
      await page.waitForFunction(() => window.orbitStats && window.orbitStats.failure, {timeout: 10000});
      const says = await page.$eval('#problem', (e) => (e.hidden ? '' : e.textContent));
      check(says.startsWith(lost + ' could not be loaded') && /HTTP 404/.test(says) &&
            /scripts\/web\.sh/.test(says) && await page.$eval('#bar', (e) => e.hidden),
            `missing ${lost}: its name, the HTTP status and what to do; no controls: ` + says);
      if (!isolated) await page.screenshot({path: path.join(shotDir, 'failure-wasm.png')});
    } finally {
      await page.close();
      served.server.kill();
      fs.rmSync(copy, {recursive: true, force: true});
    }
  }
}

// An isolated page whose browser cannot run the worker's WebAssembly
// (here: not WebAssembly at all) runs the program on its own thread.
async function workerRefused() {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'orbit-site-'));
  fs.cpSync(siteDir, copy, {recursive: true, filter: (f) => !f.includes(path.sep + 'node')});
  fs.writeFileSync(path.join(copy, 'ORBFINE-worker.wasm'), 'no WebAssembly');
  const served = await startServer(copy);
  const page = await browser.newPage();
  try {
    page.on('pageerror', (err) => check(false, `worker refused: no error in the page: ${err.message}`));
    await page.setBypassServiceWorker(true);
    await page.setViewport(VIEWS.desktop);
    await page.goto(`http://127.0.0.1:${served.port}/ORBFINE.html?answers=y`);
    await waitForRow(page, 1, FIRST_QUESTION + ' y', 'worker refused: the page runs the program, ' +
                     "the link's answer typed");
    const s = await stats(page);
    check(s.thread === 'page' && s.failure === null && /./.test(s.workerRefused || ''),
          'worker refused: on the page\'s own thread (' + s.workerRefused + ')');
  } finally {
    await page.close();
    served.server.kill();
    fs.rmSync(copy, {recursive: true, force: true});
  }
}

// Where the pages' server does not isolate them (a plain static server),
// the program runs on the page's own thread: the same questions, the
// same orbit and the same controls, only slower. Where it does, in a
// worker of its own.
async function threads() {
  const worker = await open('worker', 'ORBFINE.html');
  await waitForRow(worker, 1, /実行します/, 'worker: the first question');
  check((await stats(worker)).thread === 'worker' &&
        await worker.evaluate(() => window.crossOriginIsolated),
        'worker: an isolated page runs the program in a worker of its own');
  await worker.close();

  const plain = await startServer(siteDir, {isolated: false});
  const page = await browser.newPage();
  try {
    page.on('pageerror', (err) => check(false, `page thread: no error in the page: ${err.message}`));
    await page.setBypassServiceWorker(true);
    await page.setViewport(VIEWS.desktop);
    const fetched = [];
    page.on('request', (r) => fetched.push(path.basename(new URL(r.url()).pathname)));
    await page.goto(`http://127.0.0.1:${plain.port}/ORBFINE.html?pace=0`);
    await waitForRow(page, 1, /実行します/, 'page thread: the first question');
    check((await stats(page)).thread === 'page' && !(await page.evaluate(() => window.crossOriginIsolated)),
          'page thread: a page that is not isolated runs the program itself');
    for (const answer of ['y', '1', '0', '1', '1']) await typeLine(page, answer);
    await waitForRow(page, 25, STATUS_LINE, 'page thread: the orbit runs, the status line on row 25');
    const rate = await passRate(page, 1000);
    check(rate.passes > 100000 && rate.paints > 20,
          `page thread: unpaced and drawn (${rate.passes.toFixed(0)} passes, ` +
          `${rate.paints.toFixed(0)} frames a second)`);
    // Hidden behind another tab, the loop goes on at its speed (it waits
    // for no frame the browser will not draw).
    const front = await browser.newPage();
    await front.bringToFront();
    await sleep(500);
    const behind = await passRate(page, 1500);
    check(await page.evaluate(() => document.hidden) && behind.passes > 100000 && behind.paints === 0,
          `page thread: hidden, unpaced still (${behind.passes.toFixed(0)} passes a second, ` +
          `${behind.paints.toFixed(1)} frames)`);
    await front.close();
    await page.bringToFront();
    check(fetched.includes('ORBFINE.wasm') && !fetched.some((f) => f.startsWith('ORBFINE-worker')),
          'page thread: only its own WebAssembly fetched (' + fetched.filter((f) => /wasm|js$/.test(f)).join(' ') + ')');
    // Its service worker gives the pages as the pages' own server does:
    // from the next visit on, in a worker.
    const again = await browser.newPage();
    await again.setViewport(VIEWS.desktop);
    await again.goto(`http://127.0.0.1:${plain.port}/ORBFINE.html`);
    await again.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await again.waitForFunction(() => !!navigator.serviceWorker.controller, {timeout: 10000});
    await again.reload();
    await waitForRow(again, 1, /実行します/, 'page thread: the next visit asks the first question');
    check((await stats(again)).thread === 'worker',
          'page thread: from the next visit on, the service worker isolates the page: in a worker');
    await again.close();
  } finally {
    await page.close();
    plain.server.kill();
  }
}

async function rest() {
  for (const p of await browser.pages()) await p.close();
  const blank = await browser.newPage();
  await blank.goto('about:blank');
  await sleep(1000);
  const blankShare = await cpuShare(10000);
  await blank.close();
  const page = await open('rest', 'ORBFINE.html');
  await waitForRow(page, 1, FIRST_QUESTION, 'rest: the first question');
  await sleep(3000);  // past the start's own work (the WebAssembly's optimising compile)
  // Processor time: of the page's own thread (its script, style, layout
  // and painting), of its whole process (with the compositor's threads),
  // and of the whole browser beside a blank page.
  const s0 = await stats(page);
  const {thread: pageShare, process: processShare, browserShare: share} = await pageTimes(page, 10000);
  const s1 = await stats(page);
  const paints = (s1.paints - s0.paints) / 10;
  // Near the target is said in the figures; far above it (a page that
  // draws frames while nothing happens) is a fault.
  check(pageShare <= 1.0, `rest: at a question the page's thread takes ${pageShare.toFixed(2)}% of a core ` +
                          `(its whole process ${processShare.toFixed(2)}%)`);
  check(paints === 0, `rest: ${paints.toFixed(1)} frames a second at a question`);
  const blinks = [];
  for (let i = 0; i < 4; i++) {
    blinks.push(await page.$eval('#cursor-cell', (e) => getComputedStyle(e).opacity));
    await sleep(500);
  }
  check(new Set(blinks).size === 2, "rest: the cursor blinks all the same (" + blinks.join(' ') + ')');
  // Hidden behind another tab while the orbit runs: no drawing.
  for (const answer of ['y', '1', '0', '1', '1']) await typeLine(page, answer);
  await waitForRow(page, 25, STATUS_LINE, 'rest: the orbit runs');
  const other = await browser.newPage();
  await other.bringToFront();
  await sleep(500);
  const hidden = await page.evaluate(() => document.hidden);
  const behind = await passRate(page, 1500);
  check(hidden && behind.paints === 0 && behind.passes > 500,
        `rest: hidden, the loop runs (${behind.passes.toFixed(0)} passes a second) and draws nothing ` +
        `(${behind.paints.toFixed(1)} frames a second)`);
  await other.close();
  await page.bringToFront();
  await sleep(500);
  check((await passRate(page, 1000)).paints > 20, 'rest: shown again, it is drawn');
  await page.close();
  // For comparison, the least a page with a focused text field takes (the
  // browser blinks its caret, seen or not).
  const field = await browser.newPage();
  await field.setViewport(VIEWS.desktop);
  await field.goto('data:text/html,<textarea autofocus style="caret-color:transparent"></textarea>');
  await sleep(2000);
  const fieldShare = (await pageTimes(field, 10000)).thread;
  await field.close();
  return {share, blankShare, pageShare, processShare, fieldShare, paints};
}

async function offline() {
  const page = await open('offline', 'ORBFINE.html');
  await waitForRow(page, 1, FIRST_QUESTION, 'offline: the first question');
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await waitForRow(page, 1, FIRST_QUESTION, 'offline: again, under the service worker');
  check(await page.evaluate(() => !!navigator.serviceWorker.controller), 'offline: the service worker holds the page');
  const cdp = await page.createCDPSession();
  const errors = (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors;
  check(errors.length === 0, 'installable: ' + (errors.length ? JSON.stringify(errors) : 'no errors'));
  const manifest = await cdp.send('Page.getAppManifest');
  check((manifest.errors || []).length === 0 && /"display": "standalone"/.test(manifest.data || ''),
        'installable: the manifest reads well');
  const icon = await page.evaluate(async () => {
    const r = await fetch('icon-256.png');
    return Array.from(new Uint8Array(await r.arrayBuffer()));
  });
  check(Buffer.from(icon).equals(fs.readFileSync(nativeIcon)), "installable: the icon is the programs' own");
  // The service worker keeps a program once its page has been opened.
  await page.goto(base + 'ORBWIDE.html');
  await waitForRow(page, 1, FIRST_QUESTION, 'offline: ORBWIDE opened once');
  await page.setOfflineMode(true);
  await page.goto(base + 'ORBWIDE.html?answers=y,1,0,1,1&pace=2000');
  await waitForRow(page, 25, /Unit of time 1\/ 8 day$/, 'offline: with no network ORBWIDE opens and runs');
  await page.screenshot({path: path.join(shotDir, 'offline.png')});
  await page.setOfflineMode(false);
  await page.close();
}

async function lighthouseScores(port) {
  const {default: lighthouse} = await import(url.pathToFileURL(require.resolve('lighthouse')).href);
  const desktop = (await import(url.pathToFileURL(require.resolve('lighthouse/core/config/desktop-config.js')).href)).default;
  const scores = {};
  for (const [form, config] of [['mobile', undefined], ['desktop', desktop]]) {
    const result = await lighthouse(base + 'ORBFINE.html', {port, output: 'json', logLevel: 'error',
      onlyCategories: ['accessibility', 'best-practices']}, config);
    const lhr = result.lhr;
    for (const id of ['accessibility', 'best-practices']) {
      const c = lhr.categories[id];
      scores[`${form} ${id}`] = Math.round(c.score * 100);
      for (const ref of c.auditRefs) {
        const a = lhr.audits[ref.id];
        if (ref.weight > 0 && a.score !== null && a.score < 1) console.log(`          ${form} ${id}: ${ref.id}: ${a.title}`);
      }
    }
  }
  for (const [what, score] of Object.entries(scores)) check(score === 100, `Lighthouse ${what}: ${score}`);
  return scores;
}

async function main() {
  const {server, port} = await startServer(siteDir);
  base = `http://127.0.0.1:${port}/`;
  const launched = await launchBrowser();
  browser = launched.browser;
  const context = browser.defaultBrowserContext();
  let idle = null, scores = null;
  try {
    // PAGE_TEST_ONLY=touchKeys,rest runs those parts alone (a part may be
    // named twice to run it twice).
    const only = (process.env.PAGE_TEST_ONLY || '').split(',').filter((n) => n !== '');
    const parts = {fitEverywhere, touchKeys, keyboardOnly, screenReader, guide, paceAndPause,
                   links: () => links(context), picture, failures_, threads, workerRefused, offline};
    if (only.length > 0) {
      for (const name of only) {
        if (!parts[name]) throw new Error(`no part named ${name}: ${Object.keys(parts).join(' ')}`);
        await parts[name]();
      }
    } else {
      for (const part of Object.values(parts)) await part();
      idle = await rest();
      scores = await lighthouseScores(Number(new URL(browser.wsEndpoint()).port));
    }
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(launched.profile, {recursive: true, force: true});
  }
  if (idle === null) {
    if (failures) {
      console.log(`\n${failures} check(s) failed`);
      process.exit(1);
    }
    console.log('\nthe parts asked for passed');
    return;
  }
  console.log('\nfigures:');
  const met = (ok) => (ok ? 'met' : 'MISSED');
  console.log(`  idle at a question: the page's thread ${idle.pageShare.toFixed(2)}% of a core ` +
              `(target at most 0.5%: ${met(idle.pageShare <= 0.5)}), its whole process ` +
              `${idle.processShare.toFixed(2)}%, the whole ` +
              `browser ${idle.share.toFixed(2)}% (a blank page ${idle.blankShare.toFixed(2)}%); ` +
              `a page with only a focused text field: its thread ${idle.fieldShare.toFixed(2)}%; ` +
              `${idle.paints.toFixed(1)} frames a second painted by the program`);
  console.log('  Lighthouse: ' + Object.entries(scores).map(([k, v]) => `${k} ${v}`).join(', ') +
              ' (target 100 each)');
  if (failures) {
    console.log(`\n${failures} check(s) failed`);
    process.exit(1);
  }
  console.log('\nall page checks passed; screenshots in ' + shotDir);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
