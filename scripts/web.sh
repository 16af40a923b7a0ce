#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds both programs for the browser into build-web/ (installing what is
# missing): ORBFINE.html and ORBWIDE.html, each with its .js and .wasm,
# and index.html linking both. They are static files for any web server.
#   scripts/web.sh           build
#   scripts/web.sh --serve   build, then serve build-web/ on
#                            http://127.0.0.1:8080/ (PORT=N for another port),
#                            cross-origin isolated, so that the pages run
#                            their programs in workers of their own
source "$(dirname "$0")/common.sh"
install_web_missing
build_web
if [ "${1:-}" = "--serve" ]; then
  port="${PORT:-8080}"
  echo "ORBFINE and ORBWIDE at http://127.0.0.1:${port}/ (CTRL+C stops the server)"
  exec python3 "$ROOT/scripts/serve_site.py" --port "$port" "$WEB_BUILD"
fi
