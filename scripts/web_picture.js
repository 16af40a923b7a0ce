// SPDX-License-Identifier: MIT
// The README's picture of the page: Debian's Chromium, headless, driven by
// puppeteer-core, shows ORBFINE.html as scripts/serve_site.py serves it
// (as ./run.sh web does); the Earth-like launch is typed in and the orbit
// runs a few revolutions at the pace its address sets, then the window of
// 1400 x 900 pixels is saved.
//
//   node scripts/web_picture.js SITE_DIR PICTURE.png     (scripts/readme_pictures.sh)
'use strict';

const fs = require('fs');
const {startServer, launchBrowser} = require('../tests/web/harness');

const [siteDir, picture] = process.argv.slice(2);
if (!siteDir || !picture) {
  console.error('usage: node web_picture.js SITE_DIR PICTURE.png');
  process.exit(2);
}

// A pace at which a revolution (about 11 600 passes) takes half a second.
const kPace = 20000;

// Whether text row `r` (from 1) of the page matches the expression `src`;
// run in the page.
function rowMatches(r, src) {
  const rows = document.getElementById('text').textContent.split('\n');
  return new RegExp(src).test(rows[r - 1] || '');
}

async function main() {
  const {server, port} = await startServer(siteDir);
  const {browser, profile} = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 1400, height: 900, deviceScaleFactor: 1});
    await page.goto(`http://127.0.0.1:${port}/ORBFINE.html?pace=${kPace}`);
    await page.waitForFunction(rowMatches, {timeout: 20000, polling: 50}, 1, '実行します \\(y/n\\)\\?');
    for (const answer of ['y', '1', '0', '1', '1']) {
      await page.keyboard.type(answer);
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction(rowMatches, {timeout: 20000, polling: 50}, 25, 'days accel:1/');
    await new Promise((r) => setTimeout(r, 2000));  // some revolutions
    await page.screenshot({path: picture});
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
