// SPDX-License-Identifier: MIT
// The page's passes a second, for the benchmark: ORBFINE.html in headless
// Chromium (puppeteer-core, as scripts/web_test.sh drives it), served
// cross-origin isolated by scripts/serve_site.py (the program in its
// worker), launched 0, 1, 1 with stop questions 10 minutes
// apart, as fast as it can (?pace=0 and the pace control at 0).
//
//   node bench/page_rate.js SITE_DIR
//
// Once the loop runs it prints "ready" and then takes commands, one a line,
// on standard input:
//
//   measure SECONDS   the page runs unpaced for SECONDS, then rests at a
//                     pace of one pass a second; prints
//                     "passes_per_second R"
//   quit              ends
//
// so that the benchmark can time the native loop while the page rests and
// the page while the benchmark waits, one after the other in one run. Any
// failure prints "unavailable WHY" and ends with status 1.
'use strict';

const fs = require('fs');
const readline = require('readline');

const siteDir = process.argv[2];
if (!siteDir) {
  console.log('unavailable usage: node page_rate.js SITE_DIR');
  process.exit(1);
}

let harness;
try {
  harness = require('../tests/web/harness');
} catch (err) {
  console.log('unavailable no puppeteer-core (scripts/web.sh installs it into build-web/node)');
  process.exit(1);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function passesNow(page) {
  return page.evaluate(() => ({passes: window.orbitStats.passes, ms: performance.now()}));
}

// The page's own count of passes (as of its last turn) against the page's
// own clock, over `seconds`.
async function measure(page, seconds) {
  await page.select('#pace', '0');
  await sleep(300);  // into its stride again
  const a = await passesNow(page);
  await sleep(seconds * 1000);
  const b = await passesNow(page);
  await page.select('#pace', '1');
  return (b.passes - a.passes) / ((b.ms - a.ms) / 1000);
}

async function main() {
  const {server, port} = await harness.startServer(siteDir);
  let browser = null;
  let profile = null;
  const finish = async (status) => {
    if (browser) await browser.close().catch(() => {});
    server.kill();
    if (profile) fs.rmSync(profile, {recursive: true, force: true});
    process.exit(status);
  };
  try {
    ({browser, profile} = await harness.launchBrowser());
    const page = await browser.newPage();
    await page.setViewport({width: 1400, height: 900, deviceScaleFactor: 1});
    const url = `http://127.0.0.1:${port}/ORBFINE.html?pace=0`;
    await page.goto(url);
    await page.waitForFunction(() => window.orbitStats && window.orbitStats.firstQuestionMs !== null,
                               {timeout: 20000});
    // The site is served cross-origin isolated, as ./run.sh web serves it:
    // the program runs in its worker.
    const thread = await page.evaluate(() => window.orbitStats.thread);
    if (thread !== 'worker') throw new Error('the program runs on the ' + thread + " thread, not in its worker");
    await page.select('#pace', '0');
    for (const answer of ['y', '10', '0', '1', '1']) {
      await page.keyboard.type(answer);
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction(
        () => /Unit of time/.test(document.getElementById('text').textContent.split('\n')[24] || ''),
        {timeout: 10000, polling: 50});
    await page.select('#pace', '1');
  } catch (err) {
    console.log('unavailable ' + String(err.message || err).split('\n')[0]);
    await finish(1);
    return;
  }
  const page = (await browser.pages()).find((p) => p.url().includes('ORBFINE'));
  console.log('ready');
  const lines = readline.createInterface({input: process.stdin});
  for await (const line of lines) {
    const [command, value] = line.trim().split(/\s+/);
    if (command === 'measure') {
      try {
        console.log('passes_per_second ' + (await measure(page, Number(value) || 1)).toFixed(0));
      } catch (err) {
        console.log('unavailable ' + String(err.message || err).split('\n')[0]);
        await finish(1);
        return;
      }
    } else if (command === 'quit') {
      break;
    }
  }
  await finish(0);
}

main().catch((err) => {
  console.log('unavailable ' + String(err.message || err).split('\n')[0]);
  process.exit(1);
});
