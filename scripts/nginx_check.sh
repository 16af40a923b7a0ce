#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tries packaging/nginx-site.conf as the README gives it: the pages
# built (scripts/web.sh), copied as the README copies them into a folder of
# their own, served by nginx on a loopback port with the sample site, each
# file's headers and type read with curl, and ORBFINE.html opened in
# headless Chromium, where its program must run in a worker of its own and
# reach the orbit.
#   scripts/nginx_check.sh          PORT=N for another port than 18080
source "$(dirname "$0")/common.sh"
PACKAGES=(nginx curl)
install_missing
install_web_missing "${WEB_TEST_PACKAGES[@]}"
build_web

port="${PORT:-18080}"
work="$(mktemp -d)"
# nginx reads the files as its own user (nobody when started as root).
chmod 755 "$work"
nginx_pid=""
cleanup() {
  [ -z "$nginx_pid" ] || kill "$nginx_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The README's copy, into $work/orbit in place of /var/www/orbit.
site="$work/orbit"
mkdir -p "$site"
(cd "$ROOT" && cp build-web/index.html build-web/ORB*.html build-web/ORB*.js build-web/ORB*.wasm \
  build-web/ORB*.webmanifest build-web/service_worker.js build-web/icon* \
  build-web/*.txt "$site/")

# The sample site as it is, but for its port and folder, in a server of
# this script's own (Debian's /etc/nginx/nginx.conf is not used).
sed -e "s|listen 8080;|listen 127.0.0.1:${port};|" -e '/listen \[::\]/d' \
  -e "s|root /var/www/orbit;|root ${site};|" "$ROOT/packaging/nginx-site.conf" > "$work/site.conf"
cat > "$work/nginx.conf" << END
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  include $work/site.conf;
}
END
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:${port}/" && break; sleep 0.1; done

status=0
check() {  # FILE TYPE
  local headers
  headers="$(curl -sI "http://127.0.0.1:${port}/$1" | tr -d '\r')"
  if grep -qix "content-type: $2" <<< "$headers" &&
     grep -qix 'cross-origin-opener-policy: same-origin' <<< "$headers" &&
     grep -qix 'cross-origin-embedder-policy: require-corp' <<< "$headers"; then
    echo "pass  /$1: $2, both headers"
  else
    echo "FAIL  /$1: wanted $2 and both headers, got:"
    sed 's/^/        /' <<< "$headers"
    status=1
  fi
}
check "" text/html
check ORBFINE.html text/html
check ORBFINE.js application/javascript
check ORBFINE.wasm application/wasm
check ORBFINE-worker.wasm application/wasm
check ORBWIDE.webmanifest application/manifest+json
check service_worker.js application/javascript

ROOT="$ROOT" NODE_PATH="$WEB_BUILD/node/node_modules" node - "http://127.0.0.1:${port}/ORBFINE.html" << 'END' || status=1
const {launchBrowser} = require(process.env.ROOT + '/tests/web/harness');
(async () => {
  const {browser} = await launchBrowser();
  let ok = false;
  try {
    const page = await browser.newPage();
    await page.goto(process.argv[2]);
    const row = (r, src) => new RegExp(src).test(
        document.getElementById('text').textContent.split('\n')[r - 1] || '');
    await page.waitForFunction(row, {timeout: 20000}, 1, '実行します');
    for (const answer of ['y', '1', '0', '1', '1']) {
      await page.keyboard.type(answer);
      await page.keyboard.press('Enter');
    }
    await page.waitForFunction(() => window.orbitStats && window.orbitStats.passes > 1000, {timeout: 20000});
    const s = await page.evaluate(() => ({isolated: window.crossOriginIsolated,
                                          thread: window.orbitStats.thread,
                                          passes: window.orbitStats.passes}));
    ok = s.isolated && s.thread === 'worker';
    console.log(`${ok ? 'pass' : 'FAIL'}  ORBFINE.html: crossOriginIsolated ${s.isolated}, ` +
                `the program on the ${s.thread} thread, ${s.passes} passes`);
  } finally {
    await browser.close();
  }
  process.exit(ok ? 0 : 1);
})().catch((e) => { console.log('FAIL  ORBFINE.html: ' + e.message); process.exit(1); });
END
[ "$status" -eq 0 ] && echo "nginx-site.conf: every check passed" || echo "nginx-site.conf: a check FAILED"
exit "$status"
