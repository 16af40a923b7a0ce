// SPDX-License-Identifier: MIT
// The README's picture of the page on a phone: ORBFINE.html in headless
// Chromium at 390 x 844 CSS pixels (two device pixels each), touch on, a
// launch typed from a link (angle 30, speed 0.9, distance 1, as in the
// other pictures) and left running a few seconds.
//
//   node scripts/web_phone_picture.js SITE_DIR OUT.png
'use strict';

const fs = require('fs');
const path = require('path');
const {startServer, launchBrowser} = require('../tests/web/harness');

const [siteDir, out] = process.argv.slice(2);
if (!siteDir || !out) {
  console.error('usage: node web_phone_picture.js SITE_DIR OUT.png');
  process.exit(2);
}

async function main() {
  const {server, port} = await startServer(siteDir);
  const {browser, profile} = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
    await page.goto(`http://127.0.0.1:${port}/ORBFINE.html?answers=y,1,30,0.9,1&pace=2000`);
    await page.waitForFunction(() => window.orbitStats && window.orbitStats.passes > 4000, {timeout: 30000});
    await page.screenshot({path: out});
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  console.log('made ' + path.relative(process.cwd(), out));
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
