#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and starts the simulator:
#   ./run.sh            starts ORBFINE
#   ./run.sh ORBWIDE    starts ORBWIDE
#   ./run.sh web        builds both for the browser and serves them on
#                       http://127.0.0.1:8080/
source "$(dirname "$0")/scripts/common.sh"
program="${1:-ORBFINE}"
case "$program" in
  ORBFINE|ORBWIDE) ;;
  web) exec "$ROOT/scripts/web.sh" --serve ;;
  *) echo "usage: $0 [ORBFINE|ORBWIDE|web]" >&2; exit 2 ;;
esac
install_missing
build --target "$program"
exec "$BUILD/$program"
