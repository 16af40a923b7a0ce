// SPDX-License-Identifier: MIT
// What the browser tests share: the pages served by
// scripts/serve_site.py as ./run.sh web serves them (cross-origin
// isolated, unless asked not to), Debian's Chromium headless through
// puppeteer-core, and the pixels of a screenshot.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

/*** The static server ***/

// Serves `dir` on a free port of 127.0.0.1; `isolated: false` as a plain
// static server does, without the headers that let a page run its
// program in a worker.
function startServer(dir, {isolated = true} = {}) {
  return new Promise((resolve, reject) => {
    const script = path.join(__dirname, '..', '..', 'scripts', 'serve_site.py');
    const server = childProcess.spawn('python3', ['-u', script, ...(isolated ? [] : ['--not-isolated']), dir],
                                      {stdio: ['ignore', 'pipe', 'pipe']});
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = /port (\d+)/.exec(seen);
      if (m) resolve({server, port: Number(m[1])});
    });
    server.stderr.resume();  // the request log
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error('the static server ended: ' + code)));
    setTimeout(() => reject(new Error('the static server did not start')), 10000);
  });
}

/*** The browser ***/

// Chromium with a profile of its own (removed by the caller), listening
// for DevTools on a free port (Lighthouse connects there).
async function launchBrowser(extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'orbit-chromium-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--remote-debugging-port=0',
                '--user-data-dir=' + profile, ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: CHROMIUM, headless: true, args,
                                          ignoreDefaultArgs: ['--enable-automation']});
  return {browser, profile};
}

/*** Pixels of a PNG (8 bits, RGB or RGBA, not interlaced) ***/

function decodePng(buffer) {
  let offset = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('latin1', offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unexpected PNG layout');
      channels = {2: 3, 6: 4}[body[9]];
      if (!channels) throw new Error('unexpected PNG colour type ' + body[9]);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + i] = v & 0xFF;
    }
  }
  return {width, height, at: (x, y) => {
    const i = y * stride + x * channels;
    return [pixels[i], pixels[i + 1], pixels[i + 2]];
  }};
}

module.exports = {startServer, launchBrowser, decodePng, CHROMIUM};
