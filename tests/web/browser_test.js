// SPDX-License-Identifier: MIT
// The pages in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core, the pages served by scripts/serve_site.py as ./run.sh
// web serves them.
//
//   node tests/web/browser_test.js SITE_DIR PASS_RATE_TOOL SCREENSHOT_DIR
//
// SITE_DIR is build-web/, PASS_RATE_TOOL the native orbit_pass_rate (the
// native headless speed the page is held against). Checks what a user
// sees (the figure under the first question, the orbit and the status
// line, an input method's text, CTRL+C, another run), keeps screenshots
// of those moments, and prints the figures: time to the first question,
// frames a second, passes a second against the native build, page weight.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const {startServer, decodePng, launchBrowser} = require('./harness');

const [siteDir, passRateTool, shotDir] = process.argv.slice(2);
if (!siteDir || !passRateTool || !shotDir) {
  console.error('usage: node browser_test.js SITE_DIR PASS_RATE_TOOL SCREENSHOT_DIR');
  process.exit(2);
}
fs.mkdirSync(shotDir, {recursive: true});

const YELLOW = [255, 255, 0];
const WHITE = [255, 255, 255];
const CYAN = [0, 255, 255];
const BLACK = [0, 0, 0];

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok      ' : 'FAILED  ') + what);
  if (!ok) failures++;
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

/*** The page ***/

async function stats(page) {
  return page.evaluate(() => Object.assign({}, window.orbitStats));
}

async function textRows(page) {
  return page.evaluate(() => document.getElementById('text').textContent.split('\n'));
}

async function waitForRow(page, row, pattern, what, timeout = 10000) {
  const source = pattern instanceof RegExp ? pattern.source : null;
  const literal = pattern instanceof RegExp ? null : pattern;
  try {
    await page.waitForFunction((r, src, lit) => {
      const rows = document.getElementById('text').textContent.split('\n');
      const t = rows[r - 1] || '';
      return src !== null ? new RegExp(src).test(t) : t === lit;
    }, {timeout, polling: 50}, row, source, literal);
    return check(true, what);
  } catch (err) {
    const rows = await textRows(page);
    return check(false, `${what}: row ${row} reads ${JSON.stringify(rows[row - 1])}`);
  }
}

// The canvas's own pixels (the frame the program painted, 640 x 400).
async function canvasPixels(page) {
  const data = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  return {at: (x, y) => data.slice((y * 640 + x) * 4, (y * 640 + x) * 4 + 3),
          count: (x0, y0, x1, y1, rgb) => {
            let n = 0;
            for (let y = y0; y <= y1; y++) {
              for (let x = x0; x <= x1; x++) if (same(data.slice((y * 640 + x) * 4, (y * 640 + x) * 4 + 3), rgb)) n++;
            }
            return n;
          }};
}

async function screenshot(page, name) {
  const file = path.join(shotDir, name);
  await page.screenshot({path: file});
  return decodePng(fs.readFileSync(file));
}

async function canvasBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {left: r.left, top: r.top, width: r.width, height: r.height};
  });
}

async function openPage(browser, url, foreign) {
  const page = await browser.newPage();
  await page.setViewport({width: 1400, height: 900, deviceScaleFactor: 1});
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const u = request.url();
    if (u.startsWith(url.slice(0, url.indexOf('/', 8) + 1)) || u.startsWith('data:')) {
      request.continue();
    } else {
      foreign.push(u);
      request.abort();
    }
  });
  page.on('pageerror', (err) => check(false, 'no error in the page: ' + err.message));
  return page;
}

async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

function nativeRate(seconds) {
  const out = childProcess.execFileSync(passRateTool, [String(seconds)], {encoding: 'utf8'});
  return Number(/passes_per_second (\d+)/.exec(out)[1]);
}

async function pageRate(page, seconds) {
  const s0 = await stats(page);
  const t0 = Date.now();
  await sleep(seconds * 1000);
  const s1 = await stats(page);
  const dt = (Date.now() - t0) / 1000;
  return {passes: (s1.passes - s0.passes) / dt, paints: (s1.paints - s0.paints) / dt,
          frames: (s1.frames - s0.frames) / dt};
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const {server, port} = await startServer(siteDir);
  const base = `http://127.0.0.1:${port}/`;
  const {browser, profile} = await launchBrowser();
  const foreign = [];
  const figures = {};
  try {
    /*** The index: its links, the licences among them ***/
    {
      const index = await openPage(browser, base + 'index.html', foreign);
      await index.goto(base + 'index.html');
      const links = await index.evaluate(async () => {
        const out = {};
        for (const a of document.querySelectorAll('a')) {
          const r = await fetch(a.href);
          out[a.getAttribute('href')] = r.ok ? await r.text() : `HTTP ${r.status}`;
        }
        return out;
      });
      check(['ORBFINE.html', 'ORBWIDE.html', 'LICENSE.txt', 'copyright.txt'].every((h) => h in links),
            `the index links both programs and both licences (${Object.keys(links).join(', ')})`);
      check(/^MIT License/.test(links['LICENSE.txt'] || '') &&
            /License: OFL-1\.1/.test(links['copyright.txt'] || '') &&
            /Unifont/.test(links['copyright.txt'] || ''),
            'the site carries the MIT licence and the glyphs\' Open Font License');
      await index.close();
    }

    /*** ORBFINE: the first question over the figure ***/
    // As fast as it can (the page starts at a watchable pace), for the
    // speed against the native build.
    let page = await openPage(browser, base + 'ORBFINE.html', foreign);
    await page.goto(base + 'ORBFINE.html?pace=0');
    await page.waitForFunction(() => window.orbitStats && window.orbitStats.firstQuestionMs !== null,
                               {timeout: 20000});
    figures.firstQuestionMs = (await stats(page)).firstQuestionMs;
    check((await page.title()) === 'ORBFINE', 'the page is titled ORBFINE');
    await waitForRow(page, 1, '実行します (y/n)?', 'the first question on row 1');
    let rows = await textRows(page);
    check(rows[9].trim() === '運動ベクトルの角度。' && rows[11].trim() === '春分点の方向',
          'the captions on rows 10 and 12');
    let px = await canvasPixels(page);
    check(same(px.at(317, 200), YELLOW), 'the Sun ring yellow at (317, 200)');
    check(same(px.at(400, 200), WHITE) && same(px.at(320, 100), WHITE), 'the axes white');
    check(px.count(472, 176, 567, 191, WHITE) > 100, 'caption pixels in row 12 (x 472 to 567)');
    check(px.count(0, 0, 135, 15, WHITE) > 100, 'the question drawn on row 1');
    const box = await canvasBox(page);
    check(box.width === 1280 && box.height === 800, `scaled by 2 in a 1400 x 900 page (${box.width} x ${box.height})`);
    let shot = await screenshot(page, '1-first-question.png');
    // Sharp: each pixel of the plane is a 2 x 2 block of its exact colour,
    // its black neighbours stay black.
    const sx = Math.round(box.left), sy = Math.round(box.top);
    const block = [[0, 0], [1, 0], [0, 1], [1, 1]];
    check(block.every(([dx, dy]) => same(shot.at(sx + 317 * 2 + dx, sy + 200 * 2 + dy), YELLOW)) &&
          block.every(([dx, dy]) => same(shot.at(sx + 316 * 2 + dx, sy + 200 * 2 + dy), BLACK)),
          'the screenshot shows the ring pixel as a sharp 2 x 2 block');

    /*** The orbit ***/
    for (const answer of ['y', '1', '0', '1', '1']) await typeLine(page, answer);
    await waitForRow(page, 25, /^ *[0-9. ]+days accel:1\/ [0-9.]+ SER +Unit of time 1\/ 32 day$/,
                     'row 25 shows the status line, 1/32 day steps');
    // The trail of one whole revolution: about a second of frames on an
    // idle machine, longer on a loaded one, so it is looked for again until
    // it is whole or ten seconds have gone.
    const ringDirections = () => {
      let count = 0;
      for (let k = 0; k < 16; k++) {
        const a = (k + 0.5) * Math.PI / 8;
        let found = false;
        for (let r = 118; r <= 122 && !found; r++) {
          found = same(px.at(Math.round(320 + r * Math.cos(a)), Math.round(200 - r * Math.sin(a))), WHITE);
        }
        if (found) count++;
      }
      return count;
    };
    let ring = 0;
    for (const ringDeadline = Date.now() + 10000; ring < 16 && Date.now() < ringDeadline;) {
      await sleep(250);
      px = await canvasPixels(page);
      ring = ringDirections();
    }
    check(ring === 16, `the trail of radius 120 around the Sun (${ring} of 16 directions)`);
    let marker = null;
    for (let y = 60; y < 340 && !marker; y++) {
      for (let x = 180; x < 460 && !marker; x++) if (same(px.at(x, y), CYAN)) marker = [x, y];
    }
    const markerDistance = marker ? Math.hypot(marker[0] - 320, marker[1] - 200) : 0;
    check(marker !== null && markerDistance > 114 && markerDistance < 126,
          `the cyan marker on the orbit (${marker ? marker.join(', ') : 'none'})`);
    check(same(px.at(317, 200), YELLOW), 'the Sun ring still yellow');
    await screenshot(page, '2-orbit.png');

    // The page answers while the loop runs, and follows a resize.
    const latencies = [];
    for (let i = 0; i < 10; i++) {
      const t = Date.now();
      await page.evaluate(() => 1);
      latencies.push(Date.now() - t);
    }
    figures.maxLatencyMs = Math.max(...latencies);
    check(figures.maxLatencyMs < 250, `the page answers while the orbit runs (at most ${figures.maxLatencyMs} ms)`);
    await page.setViewport({width: 700, height: 500, deviceScaleFactor: 1});
    await sleep(200);
    const small = await canvasBox(page);
    await page.setViewport({width: 1400, height: 900, deviceScaleFactor: 1});
    await sleep(200);
    const large = await canvasBox(page);
    check(small.width === 640 && large.width === 1280, `a resize changes the whole scale (${small.width}, ${large.width})`);

    // Speed: the native headless loop and the page, one after the other.
    const nativeRates = [], pageRates = [];
    for (let i = 0; i < 3; i++) {
      nativeRates.push(nativeRate(2));
      pageRates.push(await pageRate(page, 2));
    }
    figures.nativePasses = median(nativeRates);
    figures.pagePasses = median(pageRates.map((r) => r.passes));
    figures.paints = median(pageRates.map((r) => r.paints));
    figures.frames = median(pageRates.map((r) => r.frames));
    await page.close();

    /*** ORBWIDE ***/
    page = await openPage(browser, base + 'ORBWIDE.html', foreign);
    await page.goto(base + 'ORBWIDE.html?pace=0');
    await waitForRow(page, 1, '実行します (y/n)?', 'ORBWIDE asks the first question');
    for (const answer of ['y', '1', '0', '1', '1']) await typeLine(page, answer);
    // A whole number of days ends in a blank, which may leave older digits
    // behind it (the days stand still once the step is below half their
    // last place: at 2097152 for 1/8 day steps, 524288 for 1/32).
    await waitForRow(page, 25, /^ *[0-9. ]+days accel:1\/ [0-9.]+ SER +Unit of time 1\/ 8 day$/,
                     'ORBWIDE steps 1/8 day');

    // The pace control beside the console: 100 passes a second, then as
    // fast as it can again.
    await page.select('#pace', '100');
    await sleep(300);
    const paced = await pageRate(page, 2);
    figures.pacedPasses = paced.passes;
    check(Math.abs(paced.passes - 100) <= 10, `the pace control holds 100 passes a second (${paced.passes.toFixed(1)})`);
    check(paced.frames >= 20, `paced, the marker still moves at frame rate (${paced.frames.toFixed(1)} frames/s)`);
    await page.select('#pace', '0');
    await sleep(300);
    const unpaced = await pageRate(page, 1);
    check(unpaced.passes > 100000, `unpaced again (${Math.round(unpaced.passes)} passes/s)`);
    await page.close();

    // A page address with ?pace=N starts with that pace.
    page = await openPage(browser, base + 'ORBWIDE.html?pace=2000', foreign);
    await page.goto(base + 'ORBWIDE.html?pace=2000');
    await waitForRow(page, 1, '実行します (y/n)?', 'ORBWIDE?pace=2000 asks the first question');
    check((await page.$eval('#pace', (e) => e.value)) === '2000', 'the control shows the pace of the address');
    for (const answer of ['y', '1', '0', '1', '1']) await typeLine(page, answer);
    await sleep(300);
    const fromAddress = await pageRate(page, 2);
    check(Math.abs(fromAddress.passes - 2000) <= 100, `the address's pace holds (${fromAddress.passes.toFixed(0)} passes/s)`);
    await page.close();

    /*** An input method, CTRL+C, another run ***/
    page = await openPage(browser, base + 'ORBFINE.html', foreign);
    await page.goto(base + 'ORBFINE.html');
    await waitForRow(page, 1, '実行します (y/n)?', 'a fresh page asks the first question');
    const cdp = await page.createCDPSession();
    await cdp.send('Input.imeSetComposition', {text: 'はい', selectionStart: 2, selectionEnd: 2});
    await sleep(200);
    await screenshot(page, '3-composing.png');
    await cdp.send('Input.insertText', {text: 'はい'});
    await waitForRow(page, 1, '実行します (y/n)? はい', 'the composition committed reaches the entry');
    px = await canvasPixels(page);
    check(px.count(144, 0, 175, 15, WHITE) > 30, 'はい drawn in columns 19 to 22');
    await screenshot(page, '4-composed.png');
    await page.keyboard.press('Enter');
    await waitForRow(page, 2, 'Stop by How minites 1~10 ?', 'はい is no "n": the minutes question');
    await page.keyboard.type('1');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    await waitForRow(page, 2, 'Stop by How minites 1~10 ? 1*Break*', 'CTRL+C shows *Break* after the 1');
    await waitForRow(page, 3, '何かキーを押してください', 'then the key wait');
    await screenshot(page, '5-break.png');
    await sleep(800);  // past the key wait's pause
    await page.keyboard.press('x');
    await page.waitForFunction(() => window.orbitStats.ended, {timeout: 10000});
    const noteShown = await page.evaluate(() => {
      const n = document.getElementById('note');
      return !n.hidden && getComputedStyle(n).visibility !== 'hidden' ? n.textContent : null;
    });
    check(noteShown === 'press a key to run again', 'the end shows "press a key to run again"');
    rows = await textRows(page);
    check(rows[1] === 'Stop by How minites 1~10 ? 1*Break*', 'the last screen stays');
    await screenshot(page, '6-run-again.png');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.orbitStats.runs === 2 && !window.orbitStats.ended,
                               {timeout: 10000});
    await waitForRow(page, 1, '実行します (y/n)?', 'a key runs the program again');
    await typeLine(page, 'n');
    await page.waitForFunction(() => window.orbitStats.ended, {timeout: 10000});
    check((await textRows(page))[0] === '実行します (y/n)? n', '"n" ends the run, its screen left');
    await page.close();
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(profile, {recursive: true, force: true});
  }

  check(foreign.length === 0, 'nothing fetched from elsewhere' + (foreign.length ? ': ' + foreign.join(' ') : ''));
  // All a page can fetch: its own thread's build and its worker's.
  const weight = (name) => ['.html', '.js', '.wasm', '-worker.js', '-worker.wasm'].reduce(
      (sum, ext) => sum + fs.statSync(path.join(siteDir, name + ext)).size, 0);
  figures.fineWeight = weight('ORBFINE');
  figures.wideWeight = weight('ORBWIDE');
  check(figures.fineWeight <= 3e6 && figures.wideWeight <= 3e6, 'each page weighs at most 3 MB');

  // The figures against their targets. A figure far from its target is a
  // fault (a frozen page, a loop that does not yield); one near it is
  // said, as measured on this machine.
  const ratio = figures.pagePasses / figures.nativePasses;
  const met = (ok) => (ok ? 'met' : 'MISSED');
  console.log('\nfigures:');
  console.log(`  page load to the first question: ${figures.firstQuestionMs.toFixed(0)} ms ` +
              `(target at most 1000 ms: ${met(figures.firstQuestionMs <= 1000)})`);
  console.log(`  frames a second while the orbit runs: ${figures.paints.toFixed(1)} painted, ` +
              `${figures.frames.toFixed(1)} shown by the browser (target 50 to 60: ` +
              `${met(figures.frames >= 50 && figures.paints <= 61)})`);
  console.log(`  passes a second: page ${figures.pagePasses.toFixed(0)}, native headless ` +
              `${figures.nativePasses.toFixed(0)} (orbit_pass_rate): ${(ratio * 100).toFixed(0)}% ` +
              `(target at least 50%: ${met(ratio >= 0.5)})`);
  console.log(`  page weight: ORBFINE ${figures.fineWeight} bytes, ORBWIDE ${figures.wideWeight} bytes ` +
              '(target at most 3 MB)');
  check(figures.firstQuestionMs <= 5000, 'the first question within 5 s');
  check(figures.frames >= 20 && figures.paints <= 62, 'the loop paints and yields at about the frame rate');
  check(ratio >= 0.25, 'the page runs at least a quarter of the native speed');

  if (failures) {
    console.log(`\n${failures} check(s) failed`);
    process.exit(1);
  }
  console.log('\nall browser checks passed; screenshots in ' + shotDir);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
